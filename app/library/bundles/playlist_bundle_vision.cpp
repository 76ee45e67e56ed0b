// The pose library's part of a playlist bundle: "vision/audio/..." with the sounds poses
// play, "vision/poses.json" and "vision/groups.json". The library is touched on the loop's
// thread only; sounds are unpacked on the worker pool.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "base/background.h"
#include "base/json.h"
#include "base/utf8.h"
#include "app/library/bundles/archive_entry_name.h"
#include "app/library/bundles/bundle_vision.h"
#include "app/library/bundles/playlist_bundle_service.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;

std::string fileNameOf(const std::string& path) { return std::string(archive::entryFileName(path)); }

// Checks the encoding before the parse and the shape after it, and reports each failure by
// throwing. restoreVisionData reads both lists through it and turns such an error into one
// warning, so a broken list does not stop the other.
Json strictArray(const std::string& text, const char* what) {
  if (!utf8::isValid(text)) throw std::runtime_error(std::string(what) + " is not UTF-8");
  std::string error;
  std::optional<Json> root = json::parse(text, &error);
  if (!root) throw std::runtime_error(error);
  if (!root->is_array()) throw std::runtime_error(std::string(what) + " is not a list");
  return *root;
}

// Where an unpacked pose sound goes: "<ms>_import_<stem><ext>" in the folder, never over a
// file already there. `fileName` is one plain part (archive::entryFilePart); a stem too long
// for the prefix is cut at a character.
std::optional<fs::path> poseAudioTarget(const fs::path& folder, const std::string& fileName, std::int64_t ms) {
  const fs::path name(fileName);
  std::string stem = name.stem().string();
  const std::string ext = name.extension().string(), prefix = std::to_string(ms) + "_import_";
  // Bytes left for the stem in a 255-byte file name; the 4 is the longest counter the loop below
  // adds, "_999". With a 13-digit `ms` the prefix takes 21 and ".mp3" 4, so 255 - 29 leaves 226.
  // The min keeps the unsigned subtraction from wrapping when the extension is very long.
  const std::size_t room = 255 - std::min<std::size_t>(255, prefix.size() + ext.size() + 4);
  if (stem.size() > room) {
    // stem[cut] is the first byte to go. While it is a UTF-8 continuation byte the cut would split
    // a character, so it moves back to the lead byte and the whole character goes.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    const fs::path target = folder / (prefix + stem + (n > 1 ? "_" + std::to_string(n) : "") + ext);
    if (!fs::exists(target, ec)) return target;
  }
  return std::nullopt;
}

struct PoseAudioFiles {
  // Kept in unpacking order with duplicates, which a map would lose: restoreVisionData searches
  // from the back for an exact name and from the front for a similar one.
  std::vector<std::pair<std::string, std::string>> files;  // entry name or "vision/audio/<name>" -> file
};

PoseAudioFiles extractPoseAudio(ZipArchiveReader& reader, const fs::path& folder, std::int64_t ms) {
  PoseAudioFiles out;
  std::vector<fs::path> written;
  for (const ZipEntryInfo& entry : reader.entries()) {
    if (entry.isDirectory || entry.name.rfind("vision/audio/", 0) != 0 || fileNameOf(entry.name).empty()) continue;
    const std::optional<std::string> part = archive::entryFilePart(entry.name);
    // A refused name ends the whole unpacking, and with it restoreVisionData, before any pose has
    // been added.
    if (!part) throw ZipReadError("refused entry name " + entry.name);
    const std::string& name = *part;
    std::optional<fs::path> target = poseAudioTarget(folder, name, ms);
    if (!target) throw ZipReadError("refused entry name " + entry.name);
    ExtractOptions options;
    // Syncing is put off to the one syncExtracted call after the loop, which is why the targets
    // are collected in `written`.
    options.syncNow = false;
    reader.extractTo(entry, *target, {}, options);
    written.push_back(*target);
    out.files.emplace_back(entry.name, target->string());
    // A pose may name the entry as stored or by its plain file name, so both spellings lead to the
    // same file.
    out.files.emplace_back("vision/audio/" + name, target->string());
  }
  ZipArchiveReader::syncExtracted(written);
  return out;
}

}  // namespace

bool PlaylistBundleService::hasVisionData() const {
  if (!_vision.library) return false;
  try {
    _vision.library->loadOnce();
    return !_vision.library->poseIds().empty();
  } catch (const std::exception&) {
    return false;
  }
}

int PlaylistBundleService::exportVisionData(std::vector<BackgroundZipEntry>& entries, std::vector<std::string>& warnings) const {
  if (!_vision.library) return 0;
  BundlePoseLibrary& library = *_vision.library;
  library.loadOnce();
  const std::vector<BundlePoseLibrary::Pose> poses = library.poses();
  const std::vector<Json> groups = library.groups();
  if (poses.empty() && groups.empty()) return 0;
  std::map<std::string, std::string> included;  // audio path -> entry path
  std::set<std::string> names;
  int count = 0;
  for (const BundlePoseLibrary::Pose& pose : poses) {
    if (!pose.playedAudio || pose.playedAudio->empty()) continue;
    const std::string& path = *pose.playedAudio;
    if (included.count(path)) continue;
    std::error_code ec;
    const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
    if (ec || !fs::is_regular_file(path, ec)) {
      warnings.push_back("Áudio Vision não encontrado: " + fileNameOf(path));
      continue;
    }
    // Under a name every reader takes as it is; the pose is pointed at that name.
    const fs::path file(archive::portableFileName(fs::path(path).filename().string()));
    std::string name = file.string();
    // Sounds from different folders can share a file name. The first keeps "a.mp3"; the second,
    // with count at 1, becomes "a_v1.mp3", and n goes on rising while that name is taken too.
    for (int n = count; names.count(name); ++n) name = file.stem().string() + "_v" + std::to_string(n) + file.extension().string();
    names.insert(name);
    const std::string entry = "vision/audio/" + name;
    entries.push_back({entry, path, std::nullopt, static_cast<std::int64_t>(size)});
    included.emplace(path, entry);
    ++count;
  }
  Json poseList = Json::array();
  for (const BundlePoseLibrary::Pose& pose : poses) {
    Json j = pose.json;
    if (pose.playedAudio) {
      auto found = included.find(*pose.playedAudio);
      // A pose whose sound was not packed goes out with its path unchanged.
      if (found != included.end()) j["action"]["audioPath"] = found->second;
    }
    poseList.push_back(std::move(j));
  }
  Json groupList = Json::array();
  for (const Json& group : groups) groupList.push_back(group);
  std::string posesText = json::dump(poseList), groupsText = json::dump(groupList);
  // The sizes are read before the texts are moved into their entries, since a moved-from string
  // has no dependable length.
  const auto posesSize = static_cast<std::int64_t>(posesText.size()), groupsSize = static_cast<std::int64_t>(groupsText.size());
  entries.push_back({"vision/poses.json", std::nullopt, std::move(posesText), posesSize});
  entries.push_back({"vision/groups.json", std::nullopt, std::move(groupsText), groupsSize});
  return count;
}

Task<PlaylistBundleService::VisionRestore> PlaylistBundleService::restoreVisionData(std::shared_ptr<ZipArchiveReader> reader) {
  VisionRestore out;
  std::vector<std::string>& warnings = out.warnings;
  const ZipEntryInfo* posesEntry = reader->find("vision/poses.json");
  const ZipEntryInfo* groupsEntry = reader->find("vision/groups.json");
  if (!_vision.library || (!posesEntry && !groupsEntry)) co_return out;
  BundlePoseLibrary& library = *_vision.library;
  library.loadOnce();
  const fs::path folder(library.audioFolder());
  if (folder.empty()) throw std::runtime_error("no folder for pose sounds");
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::int64_t ms = _loop.wallNow();
  // The lambda shares ownership of the reader and copies the folder and the time, so the worker
  // relies on no local of this function.
  Task<PoseAudioFiles> unpacking = runInBackground(_loop, [reader, folder, ms] { return extractPoseAudio(*reader, folder, ms); });
  const PoseAudioFiles audio = co_await std::move(unpacking);
  int corrections = 0;
  // Maps a bundle's pose id to the id the pose got here. It is filled while poses are added and
  // read by the groups part, which therefore has to run second.
  std::map<std::string, std::string> newIds;
  if (posesEntry) {
    try {
      const Json list = strictArray(reader->readSmall(*posesEntry), "vision/poses.json");
      std::set<std::string> held;
      for (const std::string& id : library.poseIds()) held.insert(id);
      int imported = 0;
      // Taken by value because the sound path and the id are rewritten. The contains() tests come
      // before each [] because [] on a non-const Json adds a missing key as null.
      for (Json element : list) {
        if (element.is_object() && element.contains("action") && element["action"].is_object() &&
            element["action"].contains("audioPath") && element["action"]["audioPath"].is_string()) {
          Json& audioPath = element["action"]["audioPath"];
          const std::string path = audioPath.get<std::string>();
          // Of two entries of one name the later was unpacked last: it wins.
          auto remembered = std::find_if(audio.files.rbegin(), audio.files.rend(), [&](const auto& f) { return f.first == path; });
          if (remembered != audio.files.rend()) {
            audioPath = remembered->second;
          } else if (!path.empty() && !fs::exists(path, ec)) {
            // No packed sound has this name and the path does not exist on this machine either.
            // The first sound whose unpacked name contains the stem stands in: "sounds/bell.wav"
            // is met by "5000_import_bell.mp3". A path that does exist is left as it is.
            const std::string stem = fs::path(fileNameOf(path)).stem().string();
            auto similar = std::find_if(audio.files.begin(), audio.files.end(),
                                        [&](const auto& f) { return fileNameOf(f.second).find(stem) != std::string::npos; });
            if (similar == audio.files.end()) {
              warnings.push_back("Áudio Vision não restaurado: " + fileNameOf(path));
            } else {
              audioPath = similar->second;
              ++corrections;
            }
          }
        }
        std::string id;
        if (element.is_object() && element.contains("id") && element["id"].is_string()) id = element["id"].get<std::string>();
        std::string newId = id;
        // An id held by the library or by an earlier pose of this bundle is replaced. `imported`
        // keeps ids made in the same millisecond apart: at time 5000 with two poses added, the new
        // id is "5000_imp_2".
        if (held.count(id)) newId = std::to_string(_loop.wallNow()) + "_imp_" + std::to_string(imported);
        newIds[id] = newId;
        // This inner try keeps one refused pose from ending the list; the outer one handles a list
        // that cannot be read or parsed.
        try {
          if (element.is_object()) element["id"] = newId;
          if (!library.addPose(element)) throw std::runtime_error("the pose library could not be saved");
          // A bundle naming one id twice would have its second pose replace the first.
          held.insert(newId);
          ++imported;
        } catch (const std::exception& e) {
          warnings.push_back(std::string("Pose ignorada (erro de formato): ") + e.what());
          ++corrections;
        }
      }
    } catch (const std::exception& e) {
      warnings.push_back(std::string("Erro ao processar poses: ") + e.what());
    }
  }
  if (groupsEntry) {
    try {
      const Json list = strictArray(reader->readSmall(*groupsEntry), "vision/groups.json");
      std::set<std::string> heldNames;
      for (const std::string& name : library.groupNames()) heldNames.insert(name);
      for (const Json& element : list) {
        // A malformed group ends the list: groups already created stay, and later ones are not
        // read.
        if (!element.is_object()) throw std::runtime_error("a group is not an object");
        std::string name = "Grupo";
        if (element.contains("name") && !element["name"].is_null()) {
          if (!element["name"].is_string()) throw std::runtime_error("a group name is not a text");
          name = element["name"].get<std::string>();
        }
        // Nothing is merged into an existing group: a bundle's "Coro" becomes "Coro (importado)"
        // when the library held that name before this part began.
        if (heldNames.count(name)) name += " (importado)";
        const std::string groupId = library.createGroup(name);
        // The group has been created by now, so one without a pose list stays as an empty group.
        if (!element.contains("poseIds")) continue;
        if (!element["poseIds"].is_array()) throw std::runtime_error("poseIds is not a list");
        for (const Json& poseId : element["poseIds"]) {
          if (!poseId.is_string()) throw std::runtime_error("a pose id is not a text");
          std::string id = poseId.get<std::string>();
          // An id that the bundle's poses do not mention passes unchanged and can still name a
          // pose the library has. The check below drops ids of poses that were refused above.
          if (auto mapped = newIds.find(id); mapped != newIds.end()) id = mapped->second;
          const std::vector<std::string> now = library.poseIds();
          if (std::find(now.begin(), now.end(), id) != now.end()) {
            library.addPoseToGroup(id, groupId);
          }
        }
      }
    } catch (const std::exception& e) {
      warnings.push_back(std::string("Erro ao processar grupos Vision: ") + e.what());
    }
  }
  out.corrections = corrections;
  co_return out;
}

}  // namespace corvane
