/*
 * Forwards the playlist operations to the storage service and hands back its results; exceptions
 * pass through to whoever awaits. Where stageDevEnabled is true, both saves first await
 * keepStageDevBackup, which reads the stored cues and gives them to StageDevBackup with the
 * playlist's folder. That order matters: started after the save, the backup would read the new
 * list instead of the old one.
 */
#include "app/state/playlist_repository_impl.h"

#include "app/library/stage_dev_backup.h"
#include "base/main_loop.h"
#include "app/storage/corvane_storage_service.h"

namespace corvane {

Task<std::optional<std::vector<SimpleCue>>> PlaylistRepositoryImpl::loadPlaylist(std::string id) {
  Task<std::optional<std::vector<SimpleCue>>> loading = _storage.loadPlaylist(std::move(id));
  co_return co_await std::move(loading);
}

namespace {

// The playlist as it stood before stage development is kept once, before the first save.
// Only the builds with stage development call it.
[[maybe_unused]] Task<void> keepStageDevBackup(ICorvaneStorageService& storage, std::string id) {
  // `id` is copied, not moved, because the folder lookup below needs it again.
  Task<std::optional<std::vector<SimpleCue>>> loading = storage.loadPlaylist(id);
  std::optional<std::vector<SimpleCue>> stored = co_await std::move(loading);
  Task<std::string> locating = storage.playlistDirectory(id);
  std::string folder = co_await std::move(locating);
  // A playlist with nothing stored is passed on as an empty list, so the backup step still runs.
  std::vector<SimpleCue> current = stored ? std::move(*stored) : std::vector<SimpleCue>{};
  // This function runs before every save and remembers no earlier run, so keeping just one copy
  // rests on ensure.
  Task<void> keeping = StageDevBackup::ensure(mainLoop(), std::move(folder), std::move(current));
  co_await std::move(keeping);
}

}  // namespace

Task<void> PlaylistRepositoryImpl::savePlaylist(std::string id, std::vector<SimpleCue> cues) {
  if constexpr (stageDevEnabled) {
    // An exception from the backup leaves here, and the save below is then never started.
    Task<void> keeping = keepStageDevBackup(_storage, id);
    co_await std::move(keeping);
  }
  Task<void> saving = _storage.savePlaylist(std::move(id), std::move(cues));
  co_await std::move(saving);
}

Task<std::optional<LoadedPlaylist>> PlaylistRepositoryImpl::openPlaylist(std::string id) {
  Task<std::optional<LoadedPlaylist>> opening = _storage.openPlaylist(std::move(id));
  co_return co_await std::move(opening);
}

Task<void> PlaylistRepositoryImpl::saveEditedPlaylist(std::string id, std::vector<SimpleCue> cues,
                                                      PlaylistRevision basedOn) {
  // The backup comes before the storage service sees `basedOn`, so it can be made even when the
  // save itself then fails.
  if constexpr (stageDevEnabled) {
    Task<void> keeping = keepStageDevBackup(_storage, id);
    co_await std::move(keeping);
  }
  // `basedOn` is passed on unexamined. The task carries no value, so only an exception can tell
  // the caller that the save failed.
  Task<void> saving = _storage.saveEditedPlaylist(std::move(id), std::move(cues), basedOn);
  co_await std::move(saving);
}

Task<std::string> PlaylistRepositoryImpl::keepRefusedList(std::string id, std::vector<SimpleCue> cues) {
  Task<std::string> keeping = _storage.keepRefusedList(std::move(id), std::move(cues));
  co_return co_await std::move(keeping);
}

Task<std::string> PlaylistRepositoryImpl::playlistDirectory(std::string id) {
  Task<std::string> folder = _storage.playlistDirectory(std::move(id));
  co_return co_await std::move(folder);
}

Task<std::string> PlaylistRepositoryImpl::playlistsDirectory() {
  Task<std::string> folder = _storage.playlistsDirectory();
  co_return co_await std::move(folder);
}

Task<std::optional<PlaylistIndex>> PlaylistRepositoryImpl::loadPlaylistIndex() {
  Task<PlaylistIndex> loading = _storage.loadPlaylistIndex();
  // The storage service returns a plain index, so the optional given back here always holds a
  // value; a failure arrives as an exception, not as none.
  PlaylistIndex index = co_await std::move(loading);
  co_return index;
}

Task<void> PlaylistRepositoryImpl::savePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists) {
  Task<void> saving = _storage.savePlaylistIndex(std::move(activeId), std::move(playlists));
  co_await std::move(saving);
}

Task<std::string> PlaylistRepositoryImpl::resolveAudioPath(std::string path) {
  // No id is given: the storage service uses the playlist it holds as active when this call is
  // made, whichever list the caller has in mind.
  Task<std::string> resolving = _storage.resolveAudioPathForActivePlaylist(std::move(path));
  co_return co_await std::move(resolving);
}

}  // namespace corvane
