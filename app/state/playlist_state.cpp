/*
 * Builds the starting playlist state, derives changed copies and compares two states. The needle
 * is stored as given, with no check against the number of cues, so whoever builds a state must
 * keep the two in step.
 */
#include "app/state/playlist_state.h"

#include <algorithm>

namespace corvane {

PlaylistState::PlaylistState()
    : PlaylistState({}, 1, PlaylistIndex::kDefaultId,
                    PlaylistNames{{PlaylistIndex::kDefaultId, PlaylistIndex::kDefaultName}}, false, std::nullopt) {}

PlaylistState::PlaylistState(std::vector<SimpleCue> cues, int currentIndex, std::string activePlaylistId,
                             PlaylistNames playlistIndex, bool isLoading, std::optional<std::string> errorMessage)
    : _cues(std::move(cues)),
      _currentIndex(currentIndex),
      _activePlaylistId(std::move(activePlaylistId)),
      _playlistIndex(std::move(playlistIndex)),
      _isLoading(isLoading),
      _errorMessage(std::move(errorMessage)) {}

PlaylistState PlaylistState::copyWith(Changes c) const {
  // A given empty list counts as given and removes all cues. On a state with needle 1 and an
  // error, giving only currentIndex 3 yields needle 3, the same cues and no error.
  return PlaylistState(c.cues ? std::move(*c.cues) : _cues, c.currentIndex.value_or(_currentIndex),
                       c.activePlaylistId ? std::move(*c.activePlaylistId) : _activePlaylistId,
                       c.playlistIndex ? std::move(*c.playlistIndex) : _playlistIndex, c.isLoading.value_or(_isLoading),
                       std::move(c.errorMessage));
}

bool operator==(const PlaylistState& a, const PlaylistState& b) {
  // The sizes are compared before std::equal, which takes no end for the second range and would
  // read past a shorter one.
  return a._cues == b._cues && a._currentIndex == b._currentIndex && a._activePlaylistId == b._activePlaylistId &&
         a._playlistIndex.size() == b._playlistIndex.size() &&
         std::equal(a._playlistIndex.begin(), a._playlistIndex.end(), b._playlistIndex.begin()) &&
         a._isLoading == b._isLoading && a._errorMessage == b._errorMessage;
}

}  // namespace corvane
