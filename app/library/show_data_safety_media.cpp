// ShowDataSafetyService: the strict reader of a playlist file, the audio check, and the
// copying of audio files into a playlist's staging folder under content-checked names.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/library/file_steps.h"
#include "app/library/library_file_system.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_library_errors.h"
#include "app/storage/cue_path_forms.h"
#include "base/json.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Both folders sit directly under a playlist's folder. Bytes are written to the staging one, while
// the cues that come back already name the media one.
constexpr const char* kStaging = ".staging";
constexpr const char* kMedia = "media";

std::string join(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

// Shared by validateAudio and stageMedia, so a cue that one lets pass without a file is also let
// pass by the other. Cues that aren't audio, have an empty path or use a packaged path need none.
bool needsFile(const SimpleCue& cue) {
  return cue.type() == CueType::audio && !cue.path().empty() &&
         cue_paths::formOf(cue.path()) != cue_paths::Form::packaged;
}

// Picks a name under which this content can lie in the target playlist without hiding other
// content. Media is looked at before staging, and the first folder holding a file of that name
// decides; if neither does, the name stays as it is.
std::string mediaName(LibraryFileSystem& files, const std::string& targetFolder, const std::string& name,
                      const std::string& sha) {
  for (const char* where : {kMedia, kStaging}) {
    const std::string path = join(join(targetFolder, where), name);
    if (files.kindOf(path) != EntryKind::file) continue;
    auto bytes = files.readFile(path);
    // A file that gives no bytes counts as different content, so its name is not reused.
    if (bytes && file_steps::sha256Hex(*bytes) == sha) return name;
    // With "intro.mp3" taken by other audio, the result is "intro_<sha>.mp3". The hash in the name
    // ties it to the content, so the new name is not looked up again.
    const fs::path plain(name);
    return plain.stem().string() + "_" + sha + plain.extension().string();
  }
  return name;
}

// All or nothing: one bad entry fails the whole playlist, so a caller never gets a shortened list
// that it might save back.
std::vector<SimpleCue> parseStrict(const std::string& id, const std::string& text) {
  try {
    std::string syntax;
    const auto root = json::parse(text, &syntax);
    if (!root) throw ShowLibraryFormatError("JSON ilegível: " + syntax);
    // Points into root, which has to outlive the loop below. It stays null for a scalar root or a
    // "cues" that is missing or not an array, and that ends in the format error.
    const Json* list = nullptr;
    if (root->is_array()) {
      list = &*root;
    } else if (root->is_object()) {
      const auto it = root->find("cues");
      if (it != root->end() && it->is_array()) list = &*it;
    }
    if (!list) throw ShowLibraryFormatError("Formato de playlist inválido");
    std::vector<SimpleCue> cues;
    cues.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& entry = (*list)[i];
      if (!entry.is_object()) throw ShowLibraryFormatError("o item " + std::to_string(i) + " não é um objeto");
      const auto type = entry.find("type");
      // Skipped before fromJson sees it, so such an entry neither fails the read nor appears in
      // the result; the list can be shorter than the array.
      if (type != entry.end() && type->is_string() && type->get_ref<const std::string&>() == "play") continue;
      auto cue = SimpleCue::fromJson(entry);
      if (!cue) throw ShowLibraryFormatError(cue.failure().message);
      cues.push_back(std::move(cue).value());
    }
    return cues;
  } catch (const std::exception& e) {
    // Standard exceptions from the parsing above leave as one error type that carries the
    // playlist's id.
    throw ShowLibraryFormatError("Playlist " + id + " corrompida: " + e.what());
  }
}

}  // namespace

Task<std::vector<SimpleCue>> ShowDataSafetyService::readPlaylistCues(std::string playlistId) {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string file = layout.playlistFile(playlistId);
  const std::string legacy = layout.legacyPlaylistFile(playlistId);
  std::function<std::vector<SimpleCue>(LibraryFileSystem&)> job = [playlistId, file, legacy](LibraryFileSystem& files) {
    auto text = files.readFile(file);
    // The older single file is tried only when the first read gives no text. A current file that
    // is there but corrupt fails in parseStrict instead of falling back to older cues.
    if (!text) text = files.readFile(legacy);
    if (!text) throw ShowLibraryStateError("Playlist " + playlistId + " ausente.");
    return parseStrict(playlistId, *text);
  };
  Task<std::vector<SimpleCue>> reading = _files.background(std::move(job));
  std::vector<SimpleCue> cues = co_await std::move(reading);
  co_return cues;
}

// Paths resolve against the playlist's own folder. The first cue without a regular file ends the
// check with an error; contents are not read.
Task<void> ShowDataSafetyService::validateAudio(std::string playlistId, std::vector<SimpleCue> cues) {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string folder = layout.playlistFolder(playlistId);
  const std::string data = layout.dataFolder();
  std::function<void(LibraryFileSystem&)> job = [playlistId, cues, folder, data](LibraryFileSystem& files) {
    for (const auto& cue : cues) {
      if (!needsFile(cue)) continue;
      const std::string resolved = cue_paths::resolveOnDemand(cue.path(), folder, data);
      if (files.kindOf(resolved) != EntryKind::file) {
        throw ShowLibraryStateError("Áudio ausente na playlist " + playlistId + ": " + cue.path());
      }
    }
  };
  Task<void> checking = _files.background(std::move(job));
  co_await std::move(checking);
}

// Answers by the same rule stageMedia uses, but reserves nothing: the name fits the folders as
// they are when the job runs.
Task<std::string> ShowDataSafetyService::mediaNameFor(std::string targetFolder, std::string sourceName,
                                                      std::string sha256) {
  std::function<std::string(LibraryFileSystem&)> job = [targetFolder, sourceName, sha256](LibraryFileSystem& files) {
    return mediaName(files, targetFolder, sourceName, sha256);
  };
  Task<std::string> naming = _files.background(std::move(job));
  std::string name = co_await std::move(naming);
  co_return name;
}

// Sources resolve against the source playlist, names are chosen against the target. Each cue gives
// one cue, in the same order. A missing file throws midway and leaves earlier copies in staging,
// which clearStaging removes.
Task<std::vector<SimpleCue>> ShowDataSafetyService::stageMedia(std::vector<SimpleCue> cues,
                                                               std::string targetPlaylistId,
                                                               std::string sourcePlaylistId) {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string target = layout.playlistFolder(targetPlaylistId);
  const std::string source = layout.playlistFolder(sourcePlaylistId);
  const std::string data = layout.dataFolder();
  std::function<std::vector<SimpleCue>(LibraryFileSystem&)> job = [cues, target, source,
                                                                   data](LibraryFileSystem& files) {
    const std::string staging = join(target, kStaging);
    const std::string media = join(target, kMedia);
    file_steps::makeFolders(files, staging);
    std::vector<SimpleCue> out;
    out.reserve(cues.size());
    for (const auto& cue : cues) {
      if (!needsFile(cue)) {
        out.push_back(cue);
        continue;
      }
      const std::string resolved = cue_paths::resolveOnDemand(cue.path(), source, data);
      const std::string name = fs::path(resolved).filename().string();
      std::optional<std::string> bytes;
      // A path ending in a separator has an empty file name, and "." or ".." would make the joined
      // target a folder instead of a file inside it.
      if (!name.empty() && name != "." && name != ".." && files.kindOf(resolved) == EntryKind::file) {
        bytes = files.readFile(resolved);
      }
      if (!bytes) throw ShowLibraryStateError("Áudio ausente: " + resolved);
      // Earlier cues of this loop count too, since mediaName also looks in staging. Two cues on
      // one "a.mp3" share a single copy; a different "a.mp3" from another folder becomes
      // "a_<sha>.mp3".
      const std::string stored = mediaName(files, target, name, file_steps::sha256Hex(*bytes));
      // The same content under that name in media already serves this cue: nothing to copy.
      if (files.kindOf(join(media, stored)) == EntryKind::missing &&
          files.kindOf(join(staging, stored)) == EntryKind::missing) {
        files.writeFile(join(staging, stored), *bytes);
      }
      SimpleCue::Changes changes;
      // Relative to the playlist's folder and always with "/", whatever the platform's separator.
      // The file itself may still be in staging at this point.
      changes.path = std::string(kMedia) + "/" + stored;
      changes.hasError = false;
      out.push_back(cue.copyWith(changes));
    }
    return out;
  };
  Task<std::vector<SimpleCue>> staging = _files.background(std::move(job));
  std::vector<SimpleCue> staged = co_await std::move(staging);
  co_return staged;
}

// Media is left alone. Run between stageMedia and the write that takes the files over, this would
// leave the staged cues naming media files that never arrive.
Task<void> ShowDataSafetyService::clearStaging(std::string playlistId) {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string staging = join(layout.playlistFolder(playlistId), kStaging);
  // What a failed or interrupted operation left here belongs to nothing; the next write of
  // the playlist would otherwise take it into media.
  std::function<void(LibraryFileSystem&)> job = [staging](LibraryFileSystem& files) {
    file_steps::removeTree(files, staging);
  };
  Task<void> clearing = _files.background(std::move(job));
  co_await std::move(clearing);
}

}  // namespace corvane
