// CorvaneStorageService: loading a playlist with its fallbacks and light-copy restore,
// seeding the built-in playlist, and saving with the empty marker and the light copy.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/atomic_file.h"
#include "base/background.h"
#include "app/foundation/debug_print.h"
#include "app/models/date_time.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/cue_path_forms.h"
#include "app/storage/playlist_file_format.h"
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

// One read of a playlist file, its fallbacks and its empty marker, as they stood together.
struct CorvaneStorageService::PlaylistSnapshot {
  // Whether Playlists/<id> was there: without it the library holds no such playlist.
  bool folderExists = false;
  bool existed = false;
  bool markerExists = false;
  PlaylistRead read;
};

PlaylistRevision CorvaneStorageService::revisionOf(const std::string& id) const {
  const auto it = _revisions.find(id);
  return it == _revisions.end() ? PlaylistRevision{} : it->second;
}

Task<bool> CorvaneStorageService::seedDefault(ReadMarkPtr mark) {
  Task<bool> seeding = writePlaylist(PlaylistIndex::kDefaultId, defaultPlaylistCues(), mark);
  const bool seeded = co_await std::move(seeding);
  if (seeded) preferences().setBool(kDefaultInitializedKey, true);
  co_return seeded;
}

Task<std::optional<std::vector<SimpleCue>>> CorvaneStorageService::loadPlaylist(std::string id) {
  Task<std::optional<LoadedPlaylist>> opening = openPlaylist(std::move(id));
  std::optional<LoadedPlaylist> loaded = co_await std::move(opening);
  if (!loaded) co_return std::nullopt;
  co_return std::move(loaded->cues);
}

Task<std::optional<LoadedPlaylist>> CorvaneStorageService::openPlaylist(std::string id) {
  storage_layout::requireSafeId(id);
  Task<std::string> resolving = baseDirectory();
  const std::string base = co_await std::move(resolving);
  // Only the path: a read makes no folder (a trashed or merged playlist must stay gone).
  const std::string file = storage_layout::playlistFile(base, id);
  const std::string folder = fs::path(file).parent_path().string();
  const std::string marker = storage_layout::emptyMarker(base, id);

  auto loaded = [](std::vector<SimpleCue> cues, PlaylistRevision revision, bool savedEmpty) {
    return std::optional<LoadedPlaylist>(LoadedPlaylist{std::move(cues), revision, savedEmpty});
  };
  for (int attempt = 1;; ++attempt) {
    // Each attempt goes after every change of the playlist asked for before it, a save that
    // waits for its turn and an operation of several steps included: it reads what they left.
    PlaylistRevision revision;
    {
      Task<TurnHold> passing = _turns->take({TurnKey::playlist(id)});
      TurnHold passed = co_await std::move(passing);
      // What those changes left is what the list is read at: a later change by another writer
      // moves the revision on before it touches the file.
      revision = revisionOf(id);
    }
    // Past the last attempt the answer is given as it stands, still without writing over
    // anything newer: only a stream of saves that never pauses gets here.
    const bool mayRetry = attempt < kLoadAttempts;
    ReadMarkPtr mark = markRead(file);
    Task<std::shared_ptr<PlaylistSnapshot>> reading = readPlaylistInQueue(file, marker, base, 0);
    std::shared_ptr<PlaylistSnapshot> snap = co_await std::move(reading);
    bool gaveWay = false;
    while (snap->read.source == Source::bak || snap->read.source == Source::tmp) {
      const int source = static_cast<int>(snap->read.source);
      try {
        Task<WriteBack> repair = repairFromFallback(mark, source, snap->read.text);
        WriteBack outcome = co_await std::move(repair);
        gaveWay = outcome == WriteBack::gaveWay;
        break;
      } catch (const std::exception&) {
        // A fallback that cannot be put back counts as unusable; the next one is tried, unless
        // a save came in meanwhile: the next read skips the main file, which that save wrote.
      }
      if (changedSince(*mark)) {
        gaveWay = true;
        break;
      }
      mark = markRead(file);
      Task<std::shared_ptr<PlaylistSnapshot>> next =
          readPlaylistInQueue(file, marker, base, static_cast<std::size_t>(source) + 1);
      snap = co_await std::move(next);
    }
    if (gaveWay && mayRetry) continue;
    if (!snap->folderExists) {
      // Gone (trashed, merged) or never made: there is nothing to restore a light copy into,
      // and a read brings nothing back. Only the built-in playlist is made on its first read.
      if (id == PlaylistIndex::kDefaultId && !_gone.contains(id)) {
        Task<bool> seeding = seedDefault(mark);
        const bool seeded = co_await std::move(seeding);
        if (seeded && !(changedSince(*mark) && mayRetry)) {
          co_return loaded(defaultPlaylistCues(), revision, false);
        }
        if (mayRetry) continue;
      }
      if (changedSince(*mark) && mayRetry) continue;
      co_return std::nullopt;
    }
    PlaylistRead read = std::move(snap->read);
    read.text.clear();
    const bool savedEmpty = read.usable() && read.empty() && snap->markerExists;

    if (!read.usable() || (read.empty() && !snap->markerExists)) {
      // Nothing readable, or an empty list that was never saved as empty (damage): the light
      // copy may still hold the playlist.
      Task<Restored> restoring = restoreFromLightCopy(mark, id);
      Restored restored = co_await std::move(restoring);
      if (restored.gaveWay && mayRetry) continue;
      if (restored.cues) {
        if (changedSince(*mark) && mayRetry) continue;
        co_return loaded(std::move(*restored.cues), revision, false);
      }
    }
    if (!read.usable()) {
      if (id == PlaylistIndex::kDefaultId && !snap->existed && !_gone.contains(id)) {
        Task<bool> seeding = seedDefault(mark);
        const bool seeded = co_await std::move(seeding);
        if (seeded) {
          if (changedSince(*mark) && mayRetry) continue;
          co_return loaded(defaultPlaylistCues(), revision, false);
        }
        if (mayRetry) continue;
      }
      if (changedSince(*mark) && mayRetry) continue;
      co_return std::nullopt;
    }
    if (id == PlaylistIndex::kDefaultId) preferences().setBool(kDefaultInitializedKey, true);

    // The read resolved the sound paths already: what is left makes no file test.
    Built built = playlist_loaders::cuesOf(std::move(read), folder, base);
    // A save asked for while this load ran makes its answer stale, a format error included.
    if (changedSince(*mark) && mayRetry) continue;
    if (!built) throw PlaylistFormatError(built.failure().message);
    co_return loaded(std::move(built).value(), revision, savedEmpty);
  }
}

Task<std::shared_ptr<CorvaneStorageService::PlaylistSnapshot>> CorvaneStorageService::readPlaylistInQueue(
    std::string file, std::string marker, std::string base, std::size_t from) {
  // In the file's write queue, so that the file and its empty marker, which a save changes in
  // one job, are seen as one save left them.
  auto snap = std::make_shared<PlaylistSnapshot>();
  // The cues' sound paths are resolved during the read, their file tests beside it.
  auto job = [snap, chain = FileChain::of(file), marker, from,
              dirs = playlist_loaders::CueDirs{fs::path(file).parent_path().string(), std::move(base)}] {
    std::error_code ec;
    snap->folderExists = fs::is_directory(dirs.playlistDir, ec);
    snap->existed = exists(chain.main);
    snap->markerExists = exists(marker);
    snap->read = playlist_loaders::readPlaylist(chain, from, &dirs);
  };
  Task<void> reading = readInWriteQueue(std::move(file), std::move(job));
  co_await std::move(reading);
  co_return snap;
}

Task<CorvaneStorageService::Restored> CorvaneStorageService::restoreFromLightCopy(ReadMarkPtr mark, std::string id) {
  Restored out;
  const std::string file = mark->path;
  const fs::path folder = fs::path(file).parent_path();
  const std::string backups = (folder.parent_path().parent_path() / storage_layout::kBackupsFolderName).string();
  const std::string base = folder.parent_path().parent_path().string();
  if (!exists(backups)) co_return out;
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
    // What the playlist file holds is unreadable (or an empty list never saved as empty); it
    // is set aside rather than kept as the .bak, which a later save would overwrite.
    auto damaged = std::make_shared<std::string>();
    auto job = [file, text = std::move(*read.cuesText), wallMs = _loop.wallNow(), damaged] {
      *damaged = setAsideDamaged(file, wallMs);
      std::string error;
      if (!atomic_file::write(file, text, &error)) throw StorageError(error);
    };
    bool written = true;
    try {
      Task<bool> writing = runInWriteQueueIfUnchanged(mark, std::move(job));
      const bool queued = co_await std::move(writing);
      if (!queued) {
        // The playlist was saved since it was read: that save stands, and the load reads again.
        out.gaveWay = true;
        out.cues = std::move(read.cues);
        co_return out;
      }
    } catch (const std::exception&) {
      written = false;
    }
    if (!damaged->empty()) reportSetAside(*damaged, candidate);
    if (written) {
      if (debugPrintEnabled()) {
        debugPrint("[S3.3] Restaurado de AutoBackup: " + candidate + " (" + std::to_string(read.cues->size()) +
                   " cues)");
      }
      out.cues = std::move(read.cues);
      co_return out;
    }
  }
  if (debugPrintEnabled()) debugPrint("[S3.3] ⚠️ NENHUMA RECUPERAÇÃO POSSÍVEL — preservando estado atual");
  co_return out;
}

Task<void> CorvaneStorageService::savePlaylist(std::string id, std::vector<SimpleCue> cues) {
  Task<void> saving = savePlaylistInItsTurn(std::move(id), std::move(cues), std::nullopt);
  co_await std::move(saving);
}

Task<void> CorvaneStorageService::saveEditedPlaylist(std::string id, std::vector<SimpleCue> cues,
                                                     PlaylistRevision basedOn) {
  Task<void> saving = savePlaylistInItsTurn(std::move(id), std::move(cues), basedOn);
  co_await std::move(saving);
}

Task<void> CorvaneStorageService::savePlaylistInItsTurn(std::string id, std::vector<SimpleCue> cues,
                                                        std::optional<PlaylistRevision> basedOn) {
  storage_layout::requireSafeId(id);
  Task<std::string> resolving = baseDirectory();
  const std::string base = co_await std::move(resolving);
  announceChange(storage_layout::playlistFile(base, id));
  // In the playlist's turn: a save asked for while an operation of several steps holds the
  // playlist goes after it, in the order asked.
  Task<TurnHold> waiting = _turns->take({TurnKey::playlist(id)});
  TurnHold turn = co_await std::move(waiting);
  // An edited list read before the operation that went first changed the playlist would take
  // its change back (an act moved out would come back): refused, the operation's change stands.
  if (basedOn && !(revisionOf(id) == *basedOn)) throw PlaylistChangedElsewhereError(kChangedElsewhereMessage + id);
  // An edit of a list that was read needs its playlist still there: written, a playlist that
  // was trashed or merged meanwhile would come back.
  Task<bool> saving = writePlaylist(std::move(id), std::move(cues), nullptr, basedOn.has_value());
  co_await std::move(saving);
}

Task<std::string> CorvaneStorageService::keepRefusedList(std::string id, std::vector<SimpleCue> cues) {
  storage_layout::requireSafeId(id);
  Task<std::string> resolving = baseDirectory();
  const std::string base = co_await std::move(resolving);
  const DateTime now = DateTime::fromMicrosecondsSinceEpoch(_loop.wallNow() * 1000, true);
  // "20231114T221320.123Z": UTC, so that the copies of one playlist sort by their time.
  std::string stamp = now.toIso8601String();
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  const std::string first = (fs::path(storage_layout::backupsFolder(base)) / (id + "_refused_" + stamp)).string();
  const std::string playlistFolder = storage_layout::playlistFolder(base, id);
  auto list = std::make_shared<CueList>(std::move(cues));
  auto kept = std::make_shared<std::string>();
  auto job = [first, id, playlistFolder, base, list, kept, savedAt = DateTime::now().toIso8601String()] {
    std::shared_ptr<CueList> cuesKept = list;
    std::string path = first + ".json";
    for (int n = 2; exists(path); ++n) path = first + "-" + std::to_string(n) + ".json";
    const std::string text = playlist_format::listText(*cuesKept, playlistFolder, base);
    std::string error;
    if (!atomic_file::write(path, playlist_format::lightCopyText(id, savedAt, text), &error)) {
      throw StorageError(error);
    }
    *kept = std::move(path);
  };
  Task<void> writing = runInWriteQueue(first, std::move(job));
  co_await std::move(writing);
  co_return *kept;
}

Task<void> CorvaneStorageService::savePlaylist(const TurnHold& held, std::string id, std::vector<SimpleCue> cues) {
  StorageTurns::require(held, {TurnKey::playlist(id)});
  noteChangedElsewhere(id);
  Task<bool> saving = writePlaylist(std::move(id), std::move(cues), nullptr);
  co_await std::move(saving);
}

Task<bool> CorvaneStorageService::writePlaylist(std::string id, std::vector<SimpleCue> cues,
                                                ReadMarkPtr unlessChangedSince, bool onlyWhileHeld) {
  storage_layout::requireSafeId(id);
  Task<std::string> resolving = baseDirectory();
  const std::string base = co_await std::move(resolving);
  // The folder is made by the write itself, on the pool.
  const std::string folder = storage_layout::playlistFolder(base, id);
  const std::string file = (fs::path(folder) / storage_layout::kPlaylistFileName).string();

  // Everything from here to the queued write runs without suspending, so two saves of one
  // playlist reach the write queue in the order they were called. The text is built in the
  // queued job, on the pool: the cues are immutable values, and a long list takes tens of
  // milliseconds to write out, which the loop spends on GO and STOP instead.
  const bool empty = cues.empty();
  const std::string marker = storage_layout::emptyMarker(base, id);
  // What the playlist file got, for the light copy: the same bytes, never written out twice.
  auto written = std::make_shared<std::string>();

  // The marker and the playlist file change in one job of the playlist file's queue: a save
  // of the empty list and a save of cues that overlap can then never leave an empty file
  // without its marker (which a load would take as damage and undo).
  auto list = std::make_shared<CueList>(std::move(cues));
  auto job = [id, places = playlist_format::PlaylistPlaces{file, marker, folder, base}, list, written,
              onlyWhileHeld]() mutable {
    // What the job holds goes on the worker: a closure dropped on the loop would free a long
    // list and its text there.
    std::shared_ptr<CueList> stored = std::move(list);
    std::shared_ptr<std::string> text = std::move(written);
    std::error_code ec;
    if (onlyWhileHeld && !fs::is_directory(places.playlistFolder, ec)) throw PlaylistGoneError(kGoneMessage + id);
    struct Files {
      void writeMarker(const std::string& path, const std::string& bytes) {
        std::string error;
        if (!atomic_file::write(path, bytes, &error)) throw StorageError(error);
      }
      void writeList(const std::string& path, const std::string& bytes) {
        // The old file itself becomes the .bak: a long list is not read back, written out and
        // flushed a second time on every save.
        std::string error;
        if (!atomic_file::write(path, {bytes}, atomic_file::Previous::link, &error)) throw StorageError(error);
      }
      void removeMarker(const std::string& path) {
        std::error_code ec;
        fs::remove(path, ec);
      }
    } files;
    playlist_format::writePlaylistFile(files, id, places, *stored, *text);
    CueList().swap(*stored);
  };
  if (unlessChangedSince) {
    // The mark is of this very file: the load that seeds asked for the same playlist.
    Task<bool> writing = runInWriteQueueIfUnchanged(unlessChangedSince, std::move(job));
    const bool queued = co_await std::move(writing);
    if (!queued) co_return false;
  } else {
    Task<void> writing = runInWriteQueue(file, std::move(job));
    co_await std::move(writing);
  }

  Task<void> marking = markChanged();
  co_await std::move(marking);

  if (!empty) {
    std::string head = playlist_format::lightCopyHead(id, DateTime::now().toIso8601String());
    // Written from the bytes the playlist file got, without joining them into a second
    // copy. The light copy is the last resort of a restore: its .bak is the old copy itself,
    // not a second full copy written and flushed on every save.
    const std::string lightCopy = storage_layout::playlistLightCopy(base, id);
    auto copyJob = [lightCopy, head = std::move(head), written = std::move(written)]() mutable {
      // The last owner of the text: freed on the worker, not on the loop.
      const std::shared_ptr<std::string> text = std::move(written);
      std::string error;
      if (!atomic_file::write(lightCopy, {head, *text, playlist_format::kLightCopyTail}, atomic_file::Previous::link,
                              &error)) {
        throw StorageError(error);
      }
    };
    try {
      Task<void> copying = runInWriteQueue(lightCopy, std::move(copyJob));
      co_await std::move(copying);
    } catch (const std::exception& e) {
      // The light copy only helps a later restore; losing it never fails the save.
      if (debugPrintEnabled()) debugPrint(std::string("[AutoBackup] Falha ao salvar backup leve: ") + e.what());
    }
  }
  _gone.erase(id);
  co_return true;
}

}  // namespace corvane
