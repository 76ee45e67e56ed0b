#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/loop.h"
#include "base/task.h"
#include "app/library/bundles/background_zip_writer.h"
#include "app/models/simple_cue.h"

namespace corvane {

// An act written out to share: "act.json" (version 2, type "corvane_act", the act's cues,
// divider first) and a "media" folder with the sounds its cues play; and that folder packed
// as "<title>.corvane_act.zip". Nothing reads an act file back in.
class ActFolderExport {
 public:
  static Json actToJson(const std::vector<SimpleCue>& cues);

  // Writes the act folder; the path of "act.json", or nothing on any failure (files already
  // written stay). A cue whose sound is missing from the playlist's media is left out quietly.
  static Task<std::optional<std::string>> exportActFolder(Loop& loop, std::vector<SimpleCue> cues, std::filesystem::path targetFolder,
                                                          std::filesystem::path playlistFolder);

  // "<title with < > : \" / \\ | ? * made _ , trimmed>.corvane_act.zip"
  static std::string actZipName(std::string_view title);

  // The act folder inside a fresh "corvane_act_export_" folder of temporaryFolder, packed into
  // a zip there; the zip's path. The caller shares the file and then removes the folder
  // (returned in workFolder). Fails by throwing.
  static Task<std::string> exportActZip(Loop& loop, std::vector<SimpleCue> cues, std::string title,
                                        std::filesystem::path playlistFolder, std::filesystem::path temporaryFolder,
                                        std::filesystem::path& workFolder, BackgroundZipWriter::Progress onProgress = {});
};

}  // namespace corvane
