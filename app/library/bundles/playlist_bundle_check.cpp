/*
 * Judges a zip by the names in its directory. verifyBundle asks for a JSON file at the root and
 * sums up how many media and vision entries lie beside it, while detectBundleKind picks one of
 * three kinds from marker names. Both catch what the reader throws, so a broken archive comes back
 * as a failure or as nothing instead of an exception.
 */
#include "app/library/bundles/playlist_bundle_check.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "app/library/bundles/archive_entry_name.h"

namespace corvane {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

BundleResult verifyBundle(const std::filesystem::path& zipPath, const ZipLimits& limits) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(zipPath, ec)) return BundleResult::failure("File not found.");
  try {
    std::unique_ptr<ZipArchiveReader> reader = ZipArchiveReader::open(zipPath, limits);
    bool playlist = false;
    bool manifest = false;
    int media = 0;
    int vision = 0;
    for (const ZipEntryInfo& entry : reader->entries()) {
      // Checked before folders are skipped, so a refused folder name fails the archive too.
      if (auto reason = archive::unreadableEntryName(entry.name)) throw ZipReadError("refused entry name (" + *reason + ")");
      if (entry.isDirectory) continue;
      const std::string& name = entry.name;
      // Another JSON name counts only at the root: "evening.json" does, "data/evening.json" does
      // not.
      if (name == "playlist.json" || (endsWith(name, ".json") && name.find('/') == std::string::npos)) playlist = true;
      if (name == "manifest.json") manifest = true;
      if (startsWith(name, "media/")) ++media;
      if (startsWith(name, "vision/")) ++vision;
    }
    if (!playlist) return BundleResult::failure("ZIP does not contain a valid playlist file.");
    BundleResult ok;
    ok.success = true;
    // A missing manifest means the older format, not a failure. With a manifest, 12 sounds and no
    // vision entries the text is "Bundle v2 verificado — 12 áudios, sem Vision".
    ok.msg = std::string(manifest ? "Bundle v2 verificado" : "Bundle legado (v1) detectado") + " — " +
             std::to_string(media) + " áudios, " +
             (vision == 0 ? std::string("sem Vision") : std::to_string(vision) + " itens Vision");
    return ok;
  } catch (const std::exception& e) {
    return BundleResult::failure(std::string("Invalid or corrupted ZIP file: ") + e.what());
  }
}

std::optional<std::string> detectBundleKind(const std::filesystem::path& zipPath, const ZipLimits& limits) {
  try {
    std::unique_ptr<ZipArchiveReader> reader = ZipArchiveReader::open(zipPath, limits);
    bool show = false, playlist = false, text = false;
    for (const ZipEntryInfo& entry : reader->entries()) {
      if (entry.isDirectory) continue;
      const std::string& name = entry.name;
      if (name == "show_manifest.json") show = true;
      if (name == "playlist.json" || name == "manifest.json") playlist = true;
      const std::string low = lower(name);
      // The two playlist names are left out so that they count only as playlist markers. The
      // extension is compared in lower case, so "Cues.TXT" qualifies.
      if (name.find('/') == std::string::npos && name != "manifest.json" && name != "playlist.json" &&
          (endsWith(low, ".txt") || endsWith(low, ".json"))) {
        text = true;
      }
    }
    // The order is the priority: a show manifest outranks playlist markers, and a loose text or
    // JSON file decides only when neither is present.
    if (show) return "show";
    if (playlist) return "playlist";
    if (text) return "audiocues_zip";
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace corvane
