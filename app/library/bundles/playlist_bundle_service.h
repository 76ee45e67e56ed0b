#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/loop.h"
#include "base/task.h"
#include "app/library/bundles/background_zip_writer.h"
#include "app/library/bundles/bundle_result.h"
#include "app/library/bundles/bundle_vision.h"
#include "app/library/bundles/zip_archive_reader.h"

namespace corvane {

class ICorvaneStorageService;

// Playlist bundles: one zip with a playlist's cue list, the sounds its audio cues play and a
// manifest with the SHA-256 of every sound. Export writes it through the background zip
// writer; import reads it within the zip limits, checks every name and every hash, and
// writes a new playlist. Reading, hashing and unpacking run on the worker pool.
// The pose library's part ("vision/...") is written and restored through the BundleVision
// the caller hands in; without one a bundle carries none and its "vision/" part is skipped.
class PlaylistBundleService {
 public:
  using Progress = std::function<void(std::int64_t done, std::int64_t total, const std::string& label)>;
  // Unpacking sounds: bytes and entries done of their totals, on the loop's thread, after
  // every entry and every 8 MB.
  using ByteProgress = std::function<void(std::int64_t bytesDone, std::int64_t bytesTotal, int entriesDone, int entriesTotal)>;

  PlaylistBundleService(Loop& loop, ICorvaneStorageService& storage, std::filesystem::path temporaryFolder,
                        ZipLimits limits = {}, BundleVision vision = {});

  // Writes "<safe name>.corvane.zip" in the temporary folder. Sounds that were not found are
  // left out and named in the result's warnings (and the manifest's).
  Task<BundleResult> exportBundle(Progress onProgress, std::string playlistId, std::string playlistName,
                                  std::string playlistsDirectory);

  // A new playlist "pl_<ms>" from a bundle, made the storage's active playlist. A failure
  // removes the partial playlist folder and gives back the previous active playlist.
  Task<BundleResult> importBundle(Progress onProgress, std::string playlistsDirectory, std::string zipPath,
                                  ByteProgress onBytes = {});

  BundleResult verifyBundle(const std::filesystem::path& zipPath) const;

  // Appends the vision entries (pose sounds, then poses and groups) and their warnings;
  // gives the number of pose sounds. Throws when the pose library cannot be read: entries
  // added before stay.
  int exportVisionData(std::vector<BackgroundZipEntry>& entries, std::vector<std::string>& warnings) const;
  // Whether the pose library holds a pose; false when it cannot be read.
  bool hasVisionData() const;
  struct VisionRestore {
    int corrections = 0;
    std::vector<std::string> warnings;
  };
  // Adds the bundle's poses, groups and pose sounds to the pose library. Throws only when
  // the part fails as a whole.
  Task<VisionRestore> restoreVisionData(std::shared_ptr<ZipArchiveReader> reader);

  static std::string safeFileName(std::string_view name);
  // The file a cue path points to after extraction: the file extracted under exactly that
  // name, else the first whose file name matches, else mediaFolder/<file name>.
  static std::string resolveImportedAudioPath(const std::string& cuePath,
                                              const std::vector<std::pair<std::string, std::string>>& extracted,
                                              const std::string& mediaFolder);

 private:
  Loop& _loop;
  ICorvaneStorageService& _storage;
  std::filesystem::path _temporaryFolder;
  ZipLimits _limits;
  BundleVision _vision;
};

}  // namespace corvane
