// CorvaneStorageService: the playlist index, its fallbacks, its repair against the playlist
// folders, its light copy and its save.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "base/background.h"
#include "app/foundation/debug_print.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/playlist_loaders.h"
#include "app/storage/safe_paths.h"
#include "app/storage/storage_layout.h"

namespace corvane {

namespace fs = std::filesystem;
using playlist_loaders::FileChain;
using playlist_loaders::IndexRead;
using playlist_loaders::Source;

namespace {

// The folders of `Playlists` that hold a playlist file, by name. Sorted, so that "the first
// playlist found" is the same on every machine whatever order the file system lists in.
std::vector<std::string> playlistFolders(const std::string& playlists) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(playlists, ec);
  if (ec) throw StorageError("cannot list " + playlists + ": " + ec.message());
  for (const auto& entry : it) {
    std::error_code entryError;
    if (!entry.is_directory(entryError)) continue;
    if (!fs::is_regular_file(entry.path() / storage_layout::kPlaylistFileName, entryError)) continue;
    out.push_back(entry.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The display name of a folder the index does not know: runs of '_' and '-' become one
// space, the ends are trimmed, and nothing left gives "Playlist".
std::string nameFromId(const std::string& id) {
  std::string out;
  bool inRun = false;
  for (char c : id) {
    if (c == '_' || c == '-') {
      if (!inRun) out += ' ';
      inRun = true;
    } else {
      out += c;
      inRun = false;
    }
  }
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  out.erase(out.begin(), std::find_if(out.begin(), out.end(), notSpace));
  out.erase(std::find_if(out.rbegin(), out.rend(), notSpace).base(), out.end());
  return out.empty() ? std::string("Playlist") : out;
}

}  // namespace

Task<PlaylistIndex> CorvaneStorageService::loadPlaylistIndex() {
  Task<std::string> indexFile = playlistIndexFile();
  std::string path = co_await std::move(indexFile);
  const FileChain chain = FileChain::of(path);
  for (int attempt = 1;; ++attempt) {
    // Past the last attempt the index is given as it stands, without writing it.
    const bool mayRetry = attempt < kLoadAttempts;
    ReadMarkPtr mark;
    IndexRead read;
    bool gaveWay = false;
    for (std::size_t from = 0; from < 3;) {
      // In the index's write queue, so that the read follows every save asked for before it.
      mark = markRead(path);
      auto result = std::make_shared<IndexRead>();
      auto work = [chain, from, result] { *result = playlist_loaders::readIndex(chain, from); };
      Task<void> reading = readInWriteQueue(path, std::move(work));
      co_await std::move(reading);
      read = std::move(*result);
      if (read.source == Source::main || read.source == Source::none) break;
      bool repaired = true;
      try {
        Task<WriteBack> repair = repairFromFallback(mark, static_cast<int>(read.source), read.text);
        WriteBack outcome = co_await std::move(repair);
        gaveWay = outcome == WriteBack::gaveWay;
      } catch (const std::exception&) {
        // A fallback that cannot be put back counts as unusable; the next one is tried, unless
        // a save came in meanwhile: the next read skips the main file, which that save wrote.
        repaired = false;
        gaveWay = changedSince(*mark);
      }
      if (gaveWay || repaired) break;
      from = static_cast<std::size_t>(read.source) + 1;
      read = IndexRead{};
    }
    if (gaveWay && mayRetry) continue;
    Task<std::optional<PlaylistIndex>> repairing = repairIndex(read.index, mark);
    std::optional<PlaylistIndex> repaired = co_await std::move(repairing);
    if (!repaired) {
      if (mayRetry) continue;
      co_return std::move(read.index);
    }
    // A save of the index asked for while this load ran makes its answer stale.
    if (changedSince(*mark) && mayRetry) continue;
    co_return std::move(*repaired);
  }
}

Task<std::optional<PlaylistIndex>> CorvaneStorageService::repairIndex(PlaylistIndex loaded, ReadMarkPtr read) {
  PlaylistNames playlists = loaded.playlists;
  std::string activeId = loaded.activeId;
  try {
    Task<std::string> directory = playlistsDirectory();
    std::string folder = co_await std::move(directory);
    auto list = [folder] { return playlistFolders(folder); };
    Task<std::vector<std::string>> listing = runInBackground(_loop, std::move(list));
    std::vector<std::string> names = co_await std::move(listing);

    PlaylistNames found;
    for (const auto& id : names) {
      // A folder whose name could not be an id (made by hand, holding ':' or '\') is not a
      // playlist this service could ever open.
      if (!safe_paths::isSafeName(id)) continue;
      const std::string* known = playlists.find(id);
      found.set(id, known ? *known : nameFromId(id));
    }

    const bool onlyDefault = playlists.size() == 1 && playlists.contains(PlaylistIndex::kDefaultId);
    if (onlyDefault && !found.contains(PlaylistIndex::kDefaultId)) {
      if (found.empty()) {
        Task<std::optional<PlaylistIndex>> copy = readIndexLightCopy();
        if (auto restored = co_await std::move(copy)) co_return std::move(*restored);
      } else {
        playlists = found;
      }
    } else {
      for (const auto& [id, name] : found) {
        if (!playlists.contains(id)) playlists.set(id, name);
      }
    }

    if (!playlists.contains(activeId)) {
      activeId = playlists.empty() ? std::string(PlaylistIndex::kDefaultId) : playlists.begin()->first;
    }

    if (!found.empty()) {
      bool save = activeId != loaded.activeId;
      for (const auto& [id, name] : found) save = save || !loaded.playlists.contains(id);
      if (save) {
        // Only over the index this load read: a save of the index queued meanwhile is newer
        // than anything this repair could write, and its active id stands.
        if (changedSince(*read)) co_return std::nullopt;
        _activePlaylistId = activeId;
        Task<bool> saving = writePlaylistIndex(activeId, playlists, read);
        const bool saved = co_await std::move(saving);
        if (!saved) co_return std::nullopt;
      }
    }
  } catch (const std::exception& e) {
    // The index as it stands is still the best answer; the repair runs again on the next load.
    if (debugPrintEnabled()) debugPrint(std::string("📁 [Storage] Reparo do índice de playlists falhou: ") + e.what());
  }
  PlaylistIndex out;
  out.activeId = std::move(activeId);
  out.playlists = std::move(playlists);
  co_return out;
}

Task<std::optional<PlaylistIndex>> CorvaneStorageService::readIndexLightCopy() {
  try {
    Task<std::string> resolving = baseDirectory();
    std::string base = co_await std::move(resolving);
    std::string path = storage_layout::indexLightCopy(base);
    auto read = [path]() -> std::pair<std::optional<PlaylistIndex>, std::string> {
      auto text = atomic_file::readFile(path);
      if (!text) return {};
      std::string error;
      auto index = playlist_index_json::decodeLightCopy(*text, &error);
      return {std::move(index), std::move(error)};
    };
    Task<std::pair<std::optional<PlaylistIndex>, std::string>> reading = runInBackground(_loop, std::move(read));
    auto [index, error] = co_await std::move(reading);
    if (!error.empty() && debugPrintEnabled()) debugPrint("[AutoBackup] Falha ao restaurar índice leve: " + error);
    co_return std::move(index);
  } catch (const std::exception& e) {
    if (debugPrintEnabled()) debugPrint(std::string("[AutoBackup] Falha ao restaurar índice leve: ") + e.what());
  }
  co_return std::nullopt;
}

Task<void> CorvaneStorageService::savePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists) {
  Task<std::string> resolving = baseDirectory();
  const std::string base = co_await std::move(resolving);
  announceChange(storage_layout::indexFile(base));
  Task<TurnHold> waiting = _turns->take({TurnKey::playlistIndex()});
  TurnHold turn = co_await std::move(waiting);
  Task<bool> saving = writePlaylistIndex(std::move(activeId), std::move(playlists), nullptr);
  co_await std::move(saving);
}

Task<PlaylistNames> CorvaneStorageService::saveActiveIdInIndex(std::optional<std::string> activeId,
                                                               PlaylistNames fallback) {
  Task<std::string> resolving = baseDirectory();
  const std::string base = co_await std::move(resolving);
  const std::string path = storage_layout::indexFile(base);
  announceChange(path);
  Task<TurnHold> waiting = _turns->take({TurnKey::playlistIndex()});
  TurnHold turn = co_await std::move(waiting);
  // The names as the index holds them in this turn, after every operation that changed them
  // before (an import's new playlist, a rename): names read earlier would take those back.
  auto read = std::make_shared<IndexRead>();
  auto work = [chain = FileChain::of(path), read] { *read = playlist_loaders::readIndex(chain, 0); };
  Task<void> reading = readInWriteQueue(path, std::move(work));
  co_await std::move(reading);
  PlaylistNames names = read->source == Source::none ? std::move(fallback) : std::move(read->index.playlists);
  Task<bool> saving = writePlaylistIndex(std::move(activeId), names, nullptr);
  co_await std::move(saving);
  co_return names;
}

Task<void> CorvaneStorageService::savePlaylistIndex(const TurnHold& held, std::optional<std::string> activeId,
                                                    PlaylistNames playlists) {
  StorageTurns::require(held, {TurnKey::playlistIndex()});
  Task<bool> saving = writePlaylistIndex(std::move(activeId), std::move(playlists), nullptr);
  co_await std::move(saving);
}

Task<bool> CorvaneStorageService::writePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists,
                                                     ReadMarkPtr unlessChangedSince) {
  if (activeId) storage_layout::requireSafeId(*activeId);
  for (const auto& [id, name] : playlists) storage_layout::requireSafeId(id);
  const std::string text = playlist_index_json::encode(activeId, playlists);
  Task<std::string> resolving = baseDirectory();
  std::string base = co_await std::move(resolving);
  const std::string file = storage_layout::indexFile(base);
  if (unlessChangedSince) {
    auto work = [file, text] {
      std::string error;
      if (!atomic_file::write(file, text, &error)) throw StorageError(error);
    };
    // The mark is of this very file: the load that repairs read the same index.
    Task<bool> writing = runInWriteQueueIfUnchanged(unlessChangedSince, std::move(work));
    const bool queued = co_await std::move(writing);
    if (!queued) co_return false;
  } else {
    Task<void> writing = writeAtomic(file, text);
    co_await std::move(writing);
  }
  Task<void> marking = markChanged();
  co_await std::move(marking);
  try {
    Task<void> copying = writeAtomic(storage_layout::indexLightCopy(base), text);
    co_await std::move(copying);
  } catch (const std::exception& e) {
    // The light copy only helps a later repair; losing it never fails the save.
    if (debugPrintEnabled()) {
      debugPrint(std::string("[AutoBackup] Falha ao salvar ") + storage_layout::kIndexLightCopyName + ": " + e.what());
    }
  }
  co_return true;
}

}  // namespace corvane
