#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/simple_cue.h"
#include "app/storage/playlist_index.h"

namespace corvane {

// The cue list on screen, its needle and the known playlists. An immutable value compared
// field by field (cues by identity, in order).
class PlaylistState {
 public:
  // Fields not given keep their value, except errorMessage, which is cleared unless given:
  // every change of the list drops a pending error.
  struct Changes {
    std::optional<std::vector<SimpleCue>> cues{};
    std::optional<int> currentIndex{};
    std::optional<std::string> activePlaylistId{};
    std::optional<PlaylistNames> playlistIndex{};
    std::optional<bool> isLoading{};
    std::optional<std::string> errorMessage{};
  };

  // No cues, needle 1, playlist "default" as the only known one ("Default").
  PlaylistState();
  PlaylistState(std::vector<SimpleCue> cues, int currentIndex, std::string activePlaylistId,
                PlaylistNames playlistIndex, bool isLoading, std::optional<std::string> errorMessage);

  const std::vector<SimpleCue>& cues() const { return _cues; }
  // 1-based.
  int currentIndex() const { return _currentIndex; }
  const std::string& activePlaylistId() const { return _activePlaylistId; }
  const PlaylistNames& playlistIndex() const { return _playlistIndex; }
  bool isLoading() const { return _isLoading; }
  const std::optional<std::string>& errorMessage() const { return _errorMessage; }

  PlaylistState copyWith(Changes changes) const;

  // The playlist index compares in order: a reordered list of playlists is a change the
  // screen must show.
  friend bool operator==(const PlaylistState& a, const PlaylistState& b);

 private:
  std::vector<SimpleCue> _cues;
  int _currentIndex;
  std::string _activePlaylistId;
  PlaylistNames _playlistIndex;
  bool _isLoading;
  std::optional<std::string> _errorMessage;
};

}  // namespace corvane
