#include "platform/audio/audio_path_resolver.h"

#include <filesystem>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;

namespace {

AudioPathResolver::Resolved refuse(std::string why) { return {{}, std::move(why)}; }

bool hasParentStep(const fs::path& p) {
  for (const auto& part : p) {
    if (part == "..") return true;
  }
  return false;
}

// The checks every opened path passes: it names an existing regular file (a folder, a
// FIFO or a device would stall or confuse the decoder).
AudioPathResolver::Resolved existingFile(const fs::path& p, const std::string& shown) {
  std::error_code ec;
  const auto status = fs::status(p, ec);
  if (ec || !fs::exists(status)) return refuse("File not found: " + shown);
  if (!fs::is_regular_file(status)) return refuse("Not a sound file: " + shown);
  return {p.string(), {}};
}

}  // namespace

AudioPathResolver::Resolved AudioPathResolver::resolve(const AudioSource& source) const {
  const std::string& raw = source.path;
  if (raw.empty()) return refuse("No sound given");
  if (raw.find('\0') != std::string::npos) return refuse("Invalid sound path");

  if (source.kind == AudioSource::Kind::File) {
    const fs::path p(raw);
    if (!p.is_absolute()) return refuse("Sound path is not absolute: " + raw);
    if (hasParentStep(p)) return refuse("Sound path may not contain '..': " + raw);
    return existingFile(p.lexically_normal(), raw);
  }

  // An asset key: relative, forward slashes, no drive, no steps out of the folder.
  std::string key = raw;
  if (key.rfind("assets/", 0) == 0) key.erase(0, 7);
  if (key.empty() || key.front() == '/' || key.find('\\') != std::string::npos ||
      (key.size() >= 2 && key[1] == ':')) {
    return refuse("Invalid asset key: " + raw);
  }
  const fs::path rel(key);
  if (rel.is_absolute() || rel.has_root_name() || hasParentStep(rel)) return refuse("Invalid asset key: " + raw);
  if (_assets.empty()) return refuse("No assets folder for " + raw);

  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::path(_assets), ec);
  if (ec) return refuse("Assets folder unavailable for " + raw);
  const fs::path full = fs::weakly_canonical(root / rel, ec);
  if (ec) return refuse("Asset not found: " + raw);
  // A link inside the folder may not lead out of it.
  const auto inside = full.lexically_relative(root);
  if (inside.empty() || hasParentStep(inside) || inside.is_absolute()) return refuse("Invalid asset key: " + raw);
  auto found = existingFile(full, raw);
  if (!found.ok()) return refuse("Asset not found: " + raw);
  return found;
}

}  // namespace corvane
