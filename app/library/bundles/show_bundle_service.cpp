/*
 * Packs a show and its playlists into one zip and unpacks such a zip into new playlists. Export
 * puts the manifest first, then stages each playlist in the background as a list of entries, with
 * cue paths rewritten to the media folder, and hands the whole list to the zip writer. Import
 * reads the manifest, gives each playlist a new id and folder, extracts its entries, points its
 * cues at the extracted sounds and saves them through the storage service. If a step of the import
 * throws a standard exception, the folders made so far are removed and the previously active
 * playlist is restored.
 */
#include "app/library/bundles/show_bundle_service.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/background.h"
#include "base/utf8.h"
#include "app/library/bundles/archive_entry_name.h"
#include "app/library/bundles/background_zip_writer.h"
#include "app/models/cue_automation.h"
#include "app/models/simple_cue.h"
#include "app/storage/corvane_storage_service.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
std::string baseName(const std::string& path) { return std::string(archive::entryFileName(path)); }

// Accepts a bare list or an object with a "cues" list; an object without one counts as an empty
// list. Any other JSON gives nothing, which export answers by copying the text unchanged and
// import by saving no cues.
std::optional<Json> cueArray(const Json& root) {
  if (root.is_array()) return root;
  if (root.is_object()) return root.contains("cues") && root["cues"].is_array() ? root["cues"] : Json::array();
  return std::nullopt;
}

// A playlist id used as one folder name.
void requireSafeId(const std::string& id) {
  // The id becomes part of both a disk path and the entry prefix, so a name that is not plain ends
  // the export before that playlist's folder is read.
  if (!archive::isPlainName(id)) {
    throw std::runtime_error("unsafe playlist id: " + id);
  }
}

// What staging yields: entries in the order they will be written, and one "id: path" text for each
// cue whose sound was not found.
struct StagedShow {
  std::vector<BackgroundZipEntry> entries;
  std::vector<std::string> missing;
};

// The entries of one playlist: its files as they are, its cue list rewritten so every
// sound it plays is in its media folder.
void stagePlaylist(const fs::path& source, const std::string& id, StagedShow& out) {
  const std::string prefix = "playlists/" + id + "/";
  // The folder's files under names every reader takes as they are; two names made alike
  // by that get a counter.
  std::map<std::string, fs::path> stagedFrom;             // entry -> the file it holds
  std::map<std::string, std::set<std::string>> usedIn;  // folder of the entry -> its file names
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // The name the folder gives the file, never where a link leads: a sound linked from
    // elsewhere travels as a file of its own under its link's name.
    const std::string relative = it->path().lexically_relative(source).generic_string();
    // The cue list is left out of the walk because a rewritten one is added under the same name at
    // the end.
    if (relative.empty() || relative == "playlist.json") continue;
    std::string entry = archive::portableEntryPath(relative);
    // Splits off the folder with its slash, so names need to be unique only within one folder:
    // "media/kick.wav" gives "media/" and "kick.wav", while "notes.txt" gives an empty folder.
    const std::size_t slash = entry.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : entry.substr(0, slash + 1);
    const std::string name = ShowBundleService::uniqueFileName(entry.substr(folder.size()), usedIn[folder]);
    entry = folder + name;
    // A name can turn into "playlist.json" only once made portable; it would then clash with the
    // generated cue list.
    if (entry == "playlist.json") continue;
    const auto size = it->file_size(ec);
    // An entry carries either a source path, as here, or its text in memory, as the generated
    // lists do. Staging itself reads no media content.
    out.entries.push_back({prefix + entry, it->path().string(), std::nullopt, static_cast<std::int64_t>(size)});
    stagedFrom.emplace(entry, it->path());
  }
  if (ec) throw std::runtime_error("cannot list " + source.string() + ": " + ec.message());
  std::optional<std::string> text = atomic_file::readFile((source / "playlist.json").string());
  // A folder without a cue list still travels with the files staged so far.
  if (!text) return;
  std::optional<Json> root = json::parse(*text);
  std::optional<Json> cues = root ? cueArray(*root) : std::nullopt;
  if (!cues) {
    // Measured before the move: the braces below are evaluated left to right, so a size taken
    // there after the text would be that of a moved-from string.
    const auto size = static_cast<std::int64_t>(text->size());
    out.entries.push_back({prefix + "playlist.json", std::nullopt, std::move(*text), size});
    return;
  }
  // Names given to cues, kept apart from usedIn so that a cue can take the name of a file the walk
  // already staged, provided it is the same file.
  std::set<std::string> used;
  Json rewritten = Json::array();
  for (Json cue : *cues) {
    if (!cue.is_object()) {
      rewritten.push_back(cue);
      continue;
    }
    const bool audio = cue.contains("type") && cue["type"] == "audio";
    const std::string path = cue.contains("path") && cue["path"].is_string() ? cue["path"].get<std::string>() : "";
    // Paths under "assets/" stay as they are, and so does the cue's has_error.
    if (audio && !path.empty() && !startsWith(path, "assets/")) {
      std::optional<fs::path> found = ShowBundleService::findExportAudioSource(source, path);
      const std::string base = archive::portableFileName(found ? found->filename().string() : baseName(path));
      std::string name = ShowBundleService::uniqueFileName(base, used);
      // A name the bundle holds already is this cue's only when it holds this very file;
      // another file of that name would have the cue play the wrong sound.
      for (auto held = stagedFrom.find("media/" + name); found && held != stagedFrom.end() && !fs::equivalent(held->second, *found, ec);
           held = stagedFrom.find("media/" + name)) {
        // Each call also records its result in used, so the loop moves on: with kick.wav and
        // kick-1.wav held by other files, the cue ends up with kick-2.wav.
        name = ShowBundleService::uniqueFileName(base, used);
      }
      cue["path"] = "media/" + name;
      cue["has_error"] = !found;
      if (!found) {
        // A missing sound does not stop the export: the cue is kept, marked with has_error, and
        // reported to the caller.
        out.missing.push_back(id + ": " + path);
      } else if (!stagedFrom.count("media/" + name)) {
        // Reached only when the bundle does not hold the name yet, as with a sound from outside
        // the playlist folder. One staged by the walk needs no second entry.
        const auto size = fs::file_size(*found, ec);
        out.entries.push_back({prefix + "media/" + name, found->string(), std::nullopt, static_cast<std::int64_t>(size)});
        stagedFrom.emplace("media/" + name, *found);
      }
    } else if (!audio) {
      cue["has_error"] = false;
    }
    rewritten.push_back(std::move(cue));
  }
  std::string bytes = json::dump(rewritten);
  const auto size = static_cast<std::int64_t>(bytes.size());
  out.entries.push_back({prefix + "playlist.json", std::nullopt, std::move(bytes), size});
}

// Keeps the opened archive next to its manifest, so the playlists are later extracted from the
// same reader whose entry names were checked.
struct ReadManifest {
  std::shared_ptr<ZipArchiveReader> reader;
  Json manifest;
};

}  // namespace

ShowBundleService::ShowBundleService(Loop& loop, ICorvaneStorageService& storage, fs::path temporaryFolder, ZipLimits limits)
    : _loop(loop), _storage(storage), _temporaryFolder(std::move(temporaryFolder)), _limits(limits) {}

// Returns the name, or the first free numbered form of it, and records it in used. The counter
// goes before the last extension: "a.tar.gz" becomes "a.tar-1.gz". A leading dot does not start an
// extension, so ".cue" becomes ".cue-1". An empty name counts as "audio".
std::string ShowBundleService::uniqueFileName(const std::string& name, std::set<std::string>& used) {
  const std::string base = name.empty() ? "audio" : name;
  std::string candidate = base;
  const std::size_t dot = base.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
  for (int n = 1; used.count(candidate); ++n) candidate = stem + "-" + std::to_string(n) + ext;
  used.insert(candidate);
  return candidate;
}

std::string ShowBundleService::safeFileName(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there, count
    // as below 0x20 and be replaced. "Act 1/2" becomes "Act 1_2".
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return out;
}

// The playlist's own cue paths name the user's files: joined as they are, whatever their
// names hold.
std::optional<fs::path> ShowBundleService::findExportAudioSource(const fs::path& source, const std::string& path) {
  std::error_code ec;
  if (path.empty()) return std::nullopt;
  if (fs::path(path).is_absolute() && fs::is_regular_file(path, ec)) return fs::path(path);
  // Joining an absolute path yields that path itself, so one that no longer exists fails here too
  // and goes on to the search by file name in the media folder.
  if (fs::path inside = source / path; fs::is_regular_file(inside, ec)) return inside;
  for (const std::string& name : archive::storedFileNames(path)) {
    if (fs::path media = source / "media" / name; !name.empty() && fs::is_regular_file(media, ec)) return media;
  }
  return std::nullopt;
}

// A bundle's cue paths come from outside: looked up inside the new playlist only.
std::optional<fs::path> ShowBundleService::findImportedAudio(const std::string& path, const fs::path& mediaFolder, const fs::path& folder) {
  std::error_code ec;
  if (auto inside = archive::resolveArchiveEntry(folder, path); inside && fs::is_regular_file(*inside, ec)) return inside;
  if (auto name = archive::entryFilePart(path); name && fs::is_regular_file(mediaFolder / *name, ec)) return mediaFolder / *name;
  if (fs::path(path).is_absolute() && fs::is_regular_file(path, ec)) return fs::path(path);
  return std::nullopt;
}

// The parameters are taken by value because the coroutine outlives the call expression; its frame
// must own them across each co_await.
Task<ShowBundleExport> ShowBundleService::exportShowBundle(Progress onProgress, std::map<std::string, std::string> playlistNames,
                                                           std::string playlistsFolder, Show show) {
  Json manifest = show.toJson();
  Json names = Json::object();
  for (const std::string& id : show.playlistIds()) {
    auto it = playlistNames.find(id);
    // A playlist without a known name is listed under its id, so the manifest has a name for each
    // one.
    names[id] = it != playlistNames.end() ? it->second : id;
  }
  manifest["playlist_names"] = names;
  StagedShow staged;
  std::string manifestText = json::dump(manifest);
  const auto manifestSize = static_cast<std::int64_t>(manifestText.size());
  staged.entries.push_back({"show_manifest.json", std::nullopt, std::move(manifestText), manifestSize});
  const std::vector<std::string> ids = show.playlistIds();
  const auto n = static_cast<std::int64_t>(ids.size());
  for (std::int64_t i = 0; i < n; ++i) {
    // The total has one step more than there are playlists: three of them report 1, 2 and 3 of 4.
    onProgress(i + 1, n + 1);
    const std::string id = ids[static_cast<std::size_t>(i)];
    requireSafeId(id);
    const fs::path source = fs::path(playlistsFolder) / id;
    // The job works on its own copies and returns its own StagedShow, so the shared list is
    // touched only by this coroutine. Awaiting each job in turn keeps the entries in playlist
    // order.
    Task<StagedShow> staging = runInBackground(_loop, [source, id] {
      StagedShow one;
      std::error_code ec;
      // A playlist without a folder adds no entries, but its id and name stay in the manifest.
      if (fs::is_directory(source, ec)) stagePlaylist(source, id, one);
      return one;
    });
    StagedShow one = co_await std::move(staging);
    for (BackgroundZipEntry& e : one.entries) staged.entries.push_back(std::move(e));
    staged.missing.insert(staged.missing.end(), one.missing.begin(), one.missing.end());
  }
  std::string pattern = (_temporaryFolder / "corvane_show_zip_XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so from here on pattern holds the real folder
  // name. The new folder is unique, which lets the zip keep a plain name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  const std::string zipPath = (fs::path(pattern) / (safeFileName(show.name()) + ".corvane_show.zip")).string();
  Task<void> writing = BackgroundZipWriter::write(_loop, std::move(staged.entries), zipPath, onProgress);
  co_await std::move(writing);
  co_return ShowBundleExport{zipPath, std::move(staged.missing)};
}

Task<ShowImportOutcome> ShowBundleService::importShowBundle(Progress onProgress, std::string playlistsFolder, std::string bundlePath) {
  // Kept for the rollback, since the loop below switches the active playlist for each save.
  const std::string previousActive = _storage.activePlaylistId();
  std::vector<fs::path> created;
  std::string failure;
  try {
    const ZipLimits limits = _limits;
    Task<ReadManifest> opening = runInBackground(_loop, [bundlePath, limits] {
      ReadManifest out;
      out.reader = ZipArchiveReader::open(bundlePath, limits);
      // Every name first, before any folder is made: the archive is refused as a whole.
      for (const ZipEntryInfo& entry : out.reader->entries()) {
        if (archive::unreadableEntryName(entry.name)) throw std::runtime_error("Arquivo inseguro no ZIP: " + entry.name);
      }
      const ZipEntryInfo* entry = out.reader->find("show_manifest.json");
      if (!entry) throw std::runtime_error("Invalid show file: manifest not found.");
      std::string text = out.reader->readSmall(*entry);
      if (!utf8::isValid(text)) throw std::runtime_error("manifest is not UTF-8");
      std::string error;
      std::optional<Json> json = json::parse(text, &error);
      if (!json) throw std::runtime_error(error);
      // The lookups by key that follow need an object.
      if (!json->is_object()) throw std::runtime_error("manifest is not an object");
      out.manifest = std::move(*json);
      return out;
    });
    ReadManifest read = co_await std::move(opening);
    Json manifest = std::move(read.manifest);
    // Names are optional: without a usable object the playlists get numbered names. The id list is
    // treated more strictly: it may be absent, which imports a show without playlists, but a wrong
    // type is refused.
    const Json names = manifest.contains("playlist_names") && manifest["playlist_names"].is_object() ? manifest["playlist_names"] : Json::object();
    std::vector<std::string> ids;
    if (manifest.contains("playlist_ids")) {
      if (!manifest["playlist_ids"].is_array()) throw std::runtime_error("playlist_ids is not a list");
      std::set<std::string> seen;
      for (const Json& id : manifest["playlist_ids"]) {
        if (!id.is_string()) throw std::runtime_error("playlist_ids holds a value that is not a text");
        // Two playlists of one id would share one set of entries and one new folder's fate.
        if (!seen.insert(id.get<std::string>()).second) throw std::runtime_error("repeated playlist id " + id.get<std::string>());
        ids.push_back(id.get<std::string>());
      }
    }
    ShowImportOutcome outcome;
    const auto n = static_cast<std::int64_t>(ids.size());
    for (std::int64_t i = 0; i < n; ++i) {
      onProgress(i + 1, n + 1);
      const std::string& oldId = ids[static_cast<std::size_t>(i)];
      // The position keeps ids apart when the clock reads the same for several playlists: at a
      // reading of 1000 the second one becomes "pl_imported_1000_2".
      const std::string newId = "pl_imported_" + std::to_string(_loop.wallNow()) + "_" + std::to_string(i + 1);
      outcome.playlistIdMap[oldId] = newId;
      const fs::path folder = fs::path(playlistsFolder) / newId;
      fs::create_directories(folder);
      // Recorded as soon as the folder exists, so a failure in any later step removes it.
      created.push_back(folder);
      std::shared_ptr<ZipArchiveReader> reader = read.reader;
      Task<std::optional<std::vector<SimpleCue>>> unpacking = runInBackground(_loop, [reader, oldId, folder] {
        const std::string prefix = "playlists/" + oldId + "/";
        // Entries are written in the archive's order, so of two that land on one file the
        // later wins; the earlier is not unpacked at all.
        std::vector<std::pair<const ZipEntryInfo*, fs::path>> writes;
        std::map<fs::path, std::size_t> last;
        for (const ZipEntryInfo& entry : reader->entries()) {
          // Folder entries can be skipped because each file's parent folders are made just before
          // it is extracted.
          if (entry.isDirectory || !startsWith(entry.name, prefix)) continue;
          // Judged as a whole, as the export wrote it: "a:notes.txt" after the prefix is a
          // file of the playlist's folder, not a drive.
          std::optional<fs::path> target = archive::resolveArchiveEntryUnder(folder, entry.name, prefix);
          if (!target) throw std::runtime_error("Arquivo inseguro no ZIP: " + entry.name.substr(prefix.size()));
          // Holds the index of the latest entry for each target. If entries 0 and 3 land on one
          // file, it ends as 3, and the loop below passes over 0.
          last[*target] = writes.size();
          writes.emplace_back(&entry, std::move(*target));
        }
        // Extraction begins only when all targets of this playlist have been resolved, so a
        // refused name leaves its new folder empty.
        for (std::size_t w = 0; w < writes.size(); ++w) {
          if (last[writes[w].second] != w) continue;
          fs::create_directories(writes[w].second.parent_path());
          reader->extractTo(*writes[w].first, writes[w].second);
        }
        // The cue list, its sounds looked up in the new folder.
        std::optional<std::vector<SimpleCue>> none;
        std::optional<std::string> text = atomic_file::readFile((folder / "playlist.json").string());
        // Without a cue list nothing is saved, yet the playlist keeps its new id, its name and its
        // extracted files.
        if (!text) return none;
        std::optional<Json> root = json::parse(*text);
        std::optional<Json> elements = root ? cueArray(*root) : std::nullopt;
        if (!elements) return none;
        std::vector<SimpleCue> cues;
        for (Json cue : *elements) {
          if (!cue.is_object()) throw std::runtime_error("a cue is not an object");
          // Cues of type "play" are dropped; the others keep their order.
          if (cue.contains("type") && cue["type"] == "play") continue;
          const bool audio = cue.contains("type") && cue["type"] == "audio";
          const std::string path = cue.contains("path") && cue["path"].is_string() ? cue["path"].get<std::string>() : "";
          if (audio && !path.empty() && !startsWith(path, "assets/")) {
            std::optional<fs::path> found = ShowBundleService::findImportedAudio(path, folder / "media", folder);
            // A sound that was not found still gets a full path, the place in the new media folder
            // where it would be, and has_error is set.
            cue["path"] = (found ? *found : folder / "media" / baseName(path)).string();
            cue["has_error"] = !found;
          } else if (!audio) {
            cue["has_error"] = false;
          }
          auto parsed = SimpleCue::fromJson(cue);
          // One cue that cannot be parsed fails the whole import, not just its playlist.
          if (!parsed) throw std::runtime_error(parsed.failure().message);
          cues.push_back(normalizeAutomation(parsed.value()));
        }
        return std::optional<std::vector<SimpleCue>>(std::move(cues));
      });
      std::optional<std::vector<SimpleCue>> cues = co_await std::move(unpacking);
      if (cues) {
        // The save takes no id, so the target must be made active first. Awaiting it keeps the
        // next round from switching the active playlist while it runs.
        _storage.setActivePlaylistId(newId);
        Task<void> saving = _storage.saveActivePlaylist(std::move(*cues));
        co_await std::move(saving);
      }
      auto named = names.find(oldId);
      // The fallback counts from one, so the second playlist becomes "Playlist 2".
      outcome.playlistNames[newId] = named != names.end() && named->is_string() ? named->get<std::string>() : "Playlist " + std::to_string(i + 1);
    }
    // With a single playlist, its non-empty name replaces the name of the show.
    if (ids.size() == 1) {
      auto named = names.find(ids[0]);
      if (named != names.end() && named->is_string() && !named->get<std::string>().empty()) manifest["name"] = named->get<std::string>();
    }
    // The manifest still lists the old playlist ids; playlistIdMap leads from them to the new
    // ones.
    outcome.showJson = std::move(manifest);
    co_return outcome;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  for (const fs::path& folder : created) {
    std::error_code ignored;
    // Errors are ignored so that one folder that cannot be removed neither spares the others nor
    // hides the original failure.
    fs::remove_all(folder, ignored);
  }
  _storage.setActivePlaylistId(previousActive);
  throw std::runtime_error(failure);
}

}  // namespace corvane
