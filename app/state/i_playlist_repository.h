#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/task.h"
#include "app/models/simple_cue.h"
#include "app/storage/loaded_playlist.h"
#include "app/storage/playlist_index.h"

namespace corvane {

// The playlists and the playlist index as the state holders and the home screen see them.
// Every failure of the storage underneath reaches the caller unchanged (a StorageError).
// Also serves the home preferences as their index repository. Loop thread only.
class IPlaylistRepository : public IPlaylistIndexRepository {
 public:
  ~IPlaylistRepository() override = default;

  // The playlist's cues, none when nothing could be read.
  virtual Task<std::optional<std::vector<SimpleCue>>> loadPlaylist(std::string id) = 0;
  virtual Task<void> savePlaylist(std::string id, std::vector<SimpleCue> cues) = 0;
  // The playlist read for editing: its cues with the revision they were read at and whether
  // they were saved empty. By default loadPlaylist's cues at the first revision.
  virtual Task<std::optional<LoadedPlaylist>> openPlaylist(std::string id) {
    Task<std::optional<std::vector<SimpleCue>>> loading = loadPlaylist(std::move(id));
    std::optional<std::vector<SimpleCue>> cues = co_await std::move(loading);
    if (!cues) co_return std::nullopt;
    co_return LoadedPlaylist{std::move(*cues), {}, false};
  }
  // The save of an edit of the list read at `basedOn`; refused (PlaylistChangedElsewhereError)
  // when another writer changed the playlist since. By default savePlaylist.
  virtual Task<void> saveEditedPlaylist(std::string id, std::vector<SimpleCue> cues, PlaylistRevision) {
    return savePlaylist(std::move(id), std::move(cues));
  }
  // Keeps a list whose save was refused where a person can take it from; answers where.
  // By default there is no such place, and the list stays with the caller.
  virtual Task<std::string> keepRefusedList(std::string id, std::vector<SimpleCue>) {
    throw std::runtime_error("no place to keep the refused list of " + id);
    co_return std::string();
  }
  // The playlist's folder, created if missing.
  virtual Task<std::string> playlistDirectory(std::string id) = 0;
  // The Playlists folder of the data folder, created if missing.
  virtual Task<std::string> playlistsDirectory() = 0;
  // A sound path resolved for the active playlist.
  virtual Task<std::string> resolveAudioPath(std::string path) = 0;
};

}  // namespace corvane
