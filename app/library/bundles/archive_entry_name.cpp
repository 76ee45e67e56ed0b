#include "app/library/bundles/archive_entry_name.h"

#include "base/utf8.h"

namespace corvane::archive {

namespace {
bool refuse(std::string* reason, const char* why) {
  if (reason) *reason = why;
  return false;
}
}  // namespace

std::optional<std::string> safeEntryName(std::string_view name, std::string* reason) {
  if (name.empty()) return refuse(reason, "empty name"), std::nullopt;
  if (!utf8::isValid(name)) return refuse(reason, "malformed UTF-8"), std::nullopt;
  std::string out;
  out.reserve(name.size());
  std::size_t partStart = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    const bool end = i == name.size();
    const char c = end ? '/' : name[i];
    if (!end) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) return refuse(reason, "control character"), std::nullopt;
      if (c == ':') return refuse(reason, "drive letter or colon"), std::nullopt;
    }
    if (c == '/' || c == '\\') {
      std::string_view part = name.substr(partStart, i - partStart);
      if (part.empty()) {
        return refuse(reason, partStart == 0 ? "rooted name" : "empty part"), std::nullopt;
      }
      if (part == "." || part == "..") return refuse(reason, "dot part"), std::nullopt;
      if (!out.empty()) out += '/';
      out += part;
      partStart = i + 1;
    }
  }
  return out;
}

std::optional<std::filesystem::path> entryPathInside(const std::filesystem::path& destination,
                                                     std::string_view name, std::string* reason) {
  std::optional<std::string> safe = safeEntryName(name, reason);
  if (!safe) return std::nullopt;
  const std::filesystem::path relative(*safe);
  if (relative.is_absolute() || relative.has_root_path()) {
    return refuse(reason, "rooted name"), std::nullopt;
  }
  const std::filesystem::path base = destination.lexically_normal();
  const std::filesystem::path joined = (base / relative).lexically_normal();
  // Inside means: the base's parts are a prefix of the joined path's parts, and more follow.
  auto b = base.begin();
  auto j = joined.begin();
  for (; b != base.end(); ++b, ++j) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator of the base
    if (j == joined.end() || *b != *j) return refuse(reason, "outside its destination"), std::nullopt;
  }
  if (j == joined.end()) return refuse(reason, "names its destination"), std::nullopt;
  return joined;
}

std::string_view entryFileName(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace corvane::archive
