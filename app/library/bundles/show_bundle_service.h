#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/loop.h"
#include "base/task.h"
#include "app/library/bundles/zip_archive_reader.h"
#include "app/models/show.h"

namespace corvane {

class ICorvaneStorageService;

struct ShowImportOutcome {
  Json showJson;
  std::map<std::string, std::string> playlistIdMap;  // bundle id -> new id
  std::map<std::string, std::string> playlistNames;  // new id -> name
};

struct ShowBundleExport {
  std::string path;
  // "<playlist id>: <cue path>" of every sound that was not found and is not in the bundle.
  std::vector<std::string> missingMedia;
};

// Show bundles: a whole show with its playlists and their sounds in one zip
// ("show_manifest.json", "playlists/<id>/..."). The export streams the playlists' files
// straight into the zip (no staging copy); the import reads within the zip limits, checks
// every name, and on failure removes every playlist folder it made.
class ShowBundleService {
 public:
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

  ShowBundleService(Loop& loop, ICorvaneStorageService& storage, std::filesystem::path temporaryFolder, ZipLimits limits = {});

  // Fails by throwing (std::runtime_error with the reason).
  Task<ShowBundleExport> exportShowBundle(Progress onProgress, std::map<std::string, std::string> playlistNames,
                                          std::string playlistsFolder, Show show);
  Task<ShowImportOutcome> importShowBundle(Progress onProgress, std::string playlistsFolder, std::string bundlePath);

  static std::string uniqueFileName(const std::string& name, std::set<std::string>& used);
  static std::string safeFileName(std::string_view text);
  static std::optional<std::filesystem::path> findExportAudioSource(const std::filesystem::path& source, const std::string& path);
  static std::optional<std::filesystem::path> findImportedAudio(const std::string& path, const std::filesystem::path& mediaFolder,
                                                                const std::filesystem::path& folder);

 private:
  Loop& _loop;
  ICorvaneStorageService& _storage;
  std::filesystem::path _temporaryFolder;
  ZipLimits _limits;
};

}  // namespace corvane
