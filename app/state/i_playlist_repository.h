#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/task.h"
#include "app/models/simple_cue.h"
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
  // The playlist's folder, created if missing.
  virtual Task<std::string> playlistDirectory(std::string id) = 0;
  // The Playlists folder of the data folder, created if missing.
  virtual Task<std::string> playlistsDirectory() = 0;
  // A sound path resolved for the active playlist.
  virtual Task<std::string> resolveAudioPath(std::string path) = 0;
};

}  // namespace corvane
