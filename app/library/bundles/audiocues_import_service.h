#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "app/library/bundles/zip_archive_reader.h"
#include "app/models/simple_cue.h"

namespace corvane {

struct AudioCuesImportResult {
  bool ok = false;
  std::string message;
  std::optional<std::string> showTitle;
  std::vector<SimpleCue> cues;
  int totalOriginal = 0;
  int totalImported = 0;
  int skipped = 0;
  std::vector<std::string> warnings;
  std::vector<Json> originalCells;
};

struct AudioCuesZipExtraction {
  std::string cuesPath;
  std::optional<std::string> audioDirectory;
};

// Turns an AudioCues backup (a JSON file with "cueList", or a zip holding one beside its
// sounds) into the cues of one playlist. Stateless; nothing here throws. The conversion is
// synchronous: callers run it off the interface thread.
class AudioCuesImportService {
 public:
  static bool isAudioCuesJson(const std::filesystem::path& path);

  // Unpacks into a fresh folder "audiocues_zip_<nowMs>" under tempRoot: the cue file as
  // "cues.txt" and each sound, under the file-name part of its entry name, into "audio".
  // Nothing when the archive holds no cue file, is unreadable, passes a limit or a write fails.
  static std::optional<AudioCuesZipExtraction> extractZip(const std::filesystem::path& zipPath,
                                                          const std::filesystem::path& tempRoot, std::int64_t nowMs,
                                                          const ZipLimits& limits = {});

  // Converts the file; ids are "cue_ac_<nowMs>_<cell index>".
  static AudioCuesImportResult convertFile(const std::filesystem::path& path, std::int64_t nowMs);
  // The same for text already read, named after fileName when it has no "showTitle".
  static AudioCuesImportResult convertText(std::string_view text, std::string_view fileName, std::int64_t nowMs);

  // The debug report of an import (after the caller's changes to the result), as JSON, and
  // written to "<playlists>/<id>/debug/audiocues_import_<local time, ':' as '-'>.json";
  // the file's path, or nothing when writing failed.
  static Json debugReport(const std::string& playlistId, const AudioCuesImportResult& result, const std::string& timestamp);
  static std::optional<std::string> writeDebugReport(const std::string& playlistId, const std::filesystem::path& playlistsFolder,
                                                     const AudioCuesImportResult& result, std::int64_t wallMs);

  // The summary lines from the internal tag lines ("TAG::title::detail").
  static std::vector<std::string> summaryLines(const std::vector<std::string>& tagLines);
};

}  // namespace corvane
