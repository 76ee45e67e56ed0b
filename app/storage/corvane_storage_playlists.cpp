// CorvaneStorageService: loading a playlist with its fallbacks and light-copy restore,
// seeding the built-in playlist, and saving with the empty marker and the light copy.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/core/atomic_file.h"
#include "app/core/background.h"
#include "app/core/debug_print.h"
#include "app/models/date_time.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/cue_path_forms.h"
#include "app/storage/playlist_loaders.h"
#include "app/storage/storage_layout.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace fs = std::filesystem;
using playlist_loaders::FileChain;
using playlist_loaders::PlaylistRead;
using playlist_loaders::Source;

namespace {

constexpr const char* kDefaultInitializedKey = "default_playlist_initialized_v2";

using CueList = std::vector<SimpleCue>;
using Built = Result<CueList, JsonTypeError>;

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isPlaylistText(std::string_view text) {
  return playlist_loaders::isPlaylistText(text);
}

// A light copy's cues, made into cues, with the text to write back into the playlist file.
struct LightCopyRead {
  std::optional<std::string> cuesText;
  std::optional<CueList> cues;
};

LightCopyRead readLightCopy(const std::string& path, const std::string& playlistDir, const std::string& dataDir) {
  LightCopyRead out;
  auto text = atomic_file::readFile(path);
  if (!text) return out;
  auto cues = playlist_loaders::lightCopyCues(*text);
  if (!cues) return out;
  std::string cuesText = json::dump(*cues);
  Built built = playlist_loaders::buildCues(std::move(*cues), playlistDir, dataDir);
  if (!built || built.value().empty()) return out;
  out.cuesText = std::move(cuesText);
  out.cues = std::move(built).value();
  return out;
}

}  // namespace

Task<std::optional<std::vector<SimpleCue>>> CorvaneStorageService::loadPlaylist(std::string id) {
  storage_layout::requireSafeId(id);
  Task<std::string> resolving = baseDirectory();
  const std::string base = co_await std::move(resolving);
  Task<std::string> fileOf = playlistFile(id);
  const std::string file = co_await std::move(fileOf);
  const bool existed = exists(file);
  const std::string folder = fs::path(file).parent_path().string();

  const FileChain chain = FileChain::of(file);
  PlaylistRead read;
  for (std::size_t from = 0; from < 3;) {
    auto work = [chain, from] { return playlist_loaders::readPlaylist(chain, from); };
    Task<PlaylistRead> reading = runInBackground(_loop, std::move(work));
    read = co_await std::move(reading);
    if (read.source == Source::main || read.source == Source::none) break;
    bool repaired = true;
    try {
      Task<void> repair = repairFromFallback(file, static_cast<int>(read.source), read.text, isPlaylistText);
      co_await std::move(repair);
    } catch (const std::exception&) {
      // A fallback that cannot be put back counts as unusable; the next one is tried.
      repaired = false;
    }
    if (repaired) break;
    from = static_cast<std::size_t>(read.source) + 1;
    read = PlaylistRead{};
  }
  read.text.clear();

  if (!read.usable()) {
    Task<std::optional<CueList>> restoring = restoreFromLightCopy(file, id);
    if (auto restored = co_await std::move(restoring)) co_return restored;
    if (id == PlaylistIndex::kDefaultId && !existed) {
      CueList cues = defaultPlaylistCues();
      Task<void> seeding = savePlaylist(id, cues);
      co_await std::move(seeding);
      preferences().setBool(kDefaultInitializedKey, true);
      co_return cues;
    }
    co_return std::nullopt;
  }

  if (read.empty() && !exists(storage_layout::emptyMarker(base, id))) {
    // An empty list that was never saved as empty is damage: the light copy may still hold it.
    Task<std::optional<CueList>> restoring = restoreFromLightCopy(file, id);
    if (auto restored = co_await std::move(restoring)) co_return restored;
  }
  if (id == PlaylistIndex::kDefaultId) preferences().setBool(kDefaultInitializedKey, true);

  auto build = [read = std::move(read), folder, base]() mutable -> Built {
    return playlist_loaders::cuesOf(std::move(read), folder, base);
  };
  Task<Built> building = runInBackground(_loop, std::move(build));
  Built built = co_await std::move(building);
  if (!built) throw PlaylistFormatError(built.failure().message);
  co_return std::move(built).value();
}

Task<std::optional<std::vector<SimpleCue>>> CorvaneStorageService::restoreFromLightCopy(std::string file,
                                                                                        std::string id) {
  const fs::path folder = fs::path(file).parent_path();
  const std::string backups = (folder.parent_path().parent_path() / storage_layout::kBackupsFolderName).string();
  const std::string base = folder.parent_path().parent_path().string();
  if (!exists(backups)) co_return std::nullopt;
  const std::string copy = (fs::path(backups) / (id + "_latest.json")).string();
  for (const std::string& candidate : {copy, copy + ".bak", copy + ".tmp"}) {
    if (!exists(candidate)) continue;
    auto work = [candidate, dir = folder.string(), base] { return readLightCopy(candidate, dir, base); };
    Task<LightCopyRead> reading = runInBackground(_loop, std::move(work));
    LightCopyRead read;
    try {
      read = co_await std::move(reading);
    } catch (const std::exception&) {
      continue;
    }
    if (!read.cues) continue;
    bool written = true;
    try {
      Task<void> writing = writeAtomic(file, std::move(*read.cuesText));
      co_await std::move(writing);
    } catch (const std::exception&) {
      written = false;
    }
    if (written) {
      if (debugPrintEnabled()) {
        debugPrint("[S3.3] Restaurado de AutoBackup: " + candidate + " (" + std::to_string(read.cues->size()) +
                   " cues)");
      }
      co_return std::move(read.cues);
    }
  }
  if (debugPrintEnabled()) debugPrint("[S3.3] ⚠️ NENHUMA RECUPERAÇÃO POSSÍVEL — preservando estado atual");
  co_return std::nullopt;
}

Task<void> CorvaneStorageService::savePlaylist(std::string id, std::vector<SimpleCue> cues) {
  storage_layout::requireSafeId(id);
  Task<std::string> resolving = baseDirectory();
  const std::string base = co_await std::move(resolving);
  Task<std::string> fileOf = playlistFile(id);
  const std::string file = co_await std::move(fileOf);
  const std::string folder = fs::path(file).parent_path().string();

  // Everything from here to the queued write runs without suspending, so two saves of one
  // playlist reach the write queue in the order they were called.
  for (auto& cue : cues) {
    if (cue.type() != CueType::audio || cue.path().empty()) continue;
    std::string stored = cue_paths::storedForm(cue.path(), folder, base);
    if (stored == cue.path()) continue;
    SimpleCue::Changes changes;
    changes.path = std::move(stored);
    cue = cue.copyWith(changes);
  }
  const bool empty = cues.empty();
  std::string text = SimpleCue::dumpList(cues);
  const std::string marker = storage_layout::emptyMarker(base, id);
  std::string markerText;
  if (empty) {
    Json m = Json::object();
    m["playlistId"] = id;
    m["empty"] = true;
    markerText = json::dump(m);
  }

  // The marker and the playlist file change in one job of the playlist file's queue: a save
  // of the empty list and a save of cues that overlap can then never leave an empty file
  // without its marker (which a load would take as damage and undo).
  auto job = [file, text, marker, markerText, empty] {
    std::string error;
    if (empty && !atomic_file::write(marker, markerText, &error)) throw StorageError(error);
    if (!atomic_file::write(file, text, &error)) throw StorageError(error);
    if (!empty) {
      std::error_code ec;
      fs::remove(marker, ec);
    }
  };
  Task<void> writing = runInWriteQueue(file, std::move(job));
  co_await std::move(writing);

  Task<void> marking = markChanged();
  co_await std::move(marking);

  if (!empty) {
    std::string copy = "{\"version\":1,\"playlistId\":";
    copy += json::dump(Json(id));
    copy += ",\"savedAt\":";
    copy += json::dump(Json(DateTime::now().toIso8601String()));
    copy += ",\"cues\":";
    copy += text;
    copy += '}';
    try {
      Task<void> copying = writeAtomic(storage_layout::playlistLightCopy(base, id), std::move(copy));
      co_await std::move(copying);
    } catch (const std::exception& e) {
      // The light copy only helps a later restore; losing it never fails the save.
      if (debugPrintEnabled()) debugPrint(std::string("[AutoBackup] Falha ao salvar backup leve: ") + e.what());
    }
  }
}

}  // namespace corvane
