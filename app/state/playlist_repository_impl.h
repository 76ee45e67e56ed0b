#pragma once

#include "app/state/i_playlist_repository.h"

namespace corvane {

class ICorvaneStorageService;

// The playlist repository over the storage service: every operation is the storage
// operation of the same meaning, with nothing added. The storage service must outlive it.
class PlaylistRepositoryImpl final : public IPlaylistRepository {
 public:
  explicit PlaylistRepositoryImpl(ICorvaneStorageService& storage) : _storage(storage) {}

  Task<std::optional<std::vector<SimpleCue>>> loadPlaylist(std::string id) override;
  Task<void> savePlaylist(std::string id, std::vector<SimpleCue> cues) override;
  Task<std::optional<LoadedPlaylist>> openPlaylist(std::string id) override;
  Task<void> saveEditedPlaylist(std::string id, std::vector<SimpleCue> cues, PlaylistRevision basedOn) override;
  Task<std::string> keepRefusedList(std::string id, std::vector<SimpleCue> cues) override;
  Task<std::string> playlistDirectory(std::string id) override;
  Task<std::string> playlistsDirectory() override;
  Task<std::optional<PlaylistIndex>> loadPlaylistIndex() override;
  Task<void> savePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists) override;
  Task<std::string> resolveAudioPath(std::string path) override;

 private:
  ICorvaneStorageService& _storage;
};

}  // namespace corvane
