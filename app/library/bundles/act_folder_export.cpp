/*
 * Writes an act as a folder holding act.json and its sounds, and can pack that folder into a zip.
 * exportActZip makes a temporary work folder, lets exportActFolder fill a subfolder, lists the
 * files found there and hands that list to the zip writer. The two report failure differently: the
 * folder export returns nothing, the zip export throws.
 */
#include "app/library/bundles/act_folder_export.h"

#include <cctype>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/background.h"
#include "app/library/bundles/archive_entry_name.h"

namespace corvane {

namespace fs = std::filesystem;

Json ActFolderExport::actToJson(const std::vector<SimpleCue>& cues) {
  Json act = Json::object();
  act["version"] = 2;
  act["type"] = "corvane_act";
  act["cues"] = SimpleCue::listToJson(cues);
  return act;
}

Task<std::optional<std::string>> ActFolderExport::exportActFolder(Loop& loop, std::vector<SimpleCue> cues, fs::path targetFolder,
                                                                  fs::path playlistFolder) {
  // The cues are moved into the work, which owns them while it runs.
  Task<std::optional<std::string>> writing = runInBackground(loop, [cues = std::move(cues), targetFolder, playlistFolder] {
    std::optional<std::string> none;
    try {
      fs::create_directories(targetFolder);
      const fs::path actFile = targetFolder / "act.json";
      if (!atomic_file::write(actFile.string(), json::dump(actToJson(cues)))) return none;
      for (const SimpleCue& cue : cues) {
        if (cue.path().empty()) continue;
        // The cue paths name the user's own files, whatever their names hold.
        for (const std::string& name : archive::storedFileNames(cue.path())) {
          // The possible stored names are tried in turn; the first that is a regular file is
          // copied and ends the search for this cue.
          const fs::path source = playlistFolder / "media" / name;
          std::error_code ec;
          if (name.empty() || !fs::is_regular_file(source, ec)) continue;
          fs::create_directories(targetFolder / "media");
          // Overwriting lets two cues share a sound and lets an export be repeated into the same
          // folder.
          fs::copy_file(source, targetFolder / "media" / name, fs::copy_options::overwrite_existing);
          break;
        }
      }
      return std::optional<std::string>(actFile.string());
    } catch (const std::exception&) {
      return none;
    }
  });
  std::optional<std::string> written = co_await std::move(writing);
  co_return written;
}

// Replaces first and trims after: " Act 1: Intro? " becomes "Act 1_ Intro_.corvane_act.zip". A
// blank title leaves just the suffix.
std::string ActFolderExport::actZipName(std::string_view title) {
  std::string name(title);
  for (char& c : name) {
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  std::size_t b = 0, e = name.size();
  while (b < e && std::isspace(static_cast<unsigned char>(name[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(name[e - 1]))) --e;
  return name.substr(b, e - b) + ".corvane_act.zip";
}

Task<std::string> ActFolderExport::exportActZip(Loop& loop, std::vector<SimpleCue> cues, std::string title, fs::path playlistFolder,
                                                fs::path temporaryFolder, fs::path& workFolder, BackgroundZipWriter::Progress onProgress) {
  // mkdtemp replaces the six X in place, so the buffer must be writable and holds the real folder
  // name afterwards.
  std::string pattern = (temporaryFolder / "corvane_act_export_XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  // Set before the later steps that may throw, so the caller can still remove the folder. The
  // variable behind this reference must live until the task ends.
  workFolder = pattern;
  const fs::path actFolder = workFolder / "act";
  Task<std::optional<std::string>> folderWriting = exportActFolder(loop, std::move(cues), actFolder, playlistFolder);
  std::optional<std::string> actFile = co_await std::move(folderWriting);
  if (!actFile) throw std::runtime_error("the act folder could not be written");
  std::vector<BackgroundZipEntry> entries;
  std::error_code ec;
  // Lists the disk rather than the cues, so a sound used by two cues is packed once.
  for (auto it = fs::recursive_directory_iterator(actFolder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const auto size = it->file_size(ec);
    const std::string entry = archive::portableEntryPath(it->path().lexically_relative(actFolder).generic_string());
    entries.push_back({entry, it->path().string(), std::nullopt, static_cast<std::int64_t>(size)});
  }
  const std::string zipPath = (workFolder / actZipName(title)).string();
  Task<void> zipping = BackgroundZipWriter::write(loop, std::move(entries), zipPath, std::move(onProgress));
  co_await std::move(zipping);
  co_return zipPath;
}

}  // namespace corvane
