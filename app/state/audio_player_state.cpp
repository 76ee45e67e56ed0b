/*
 * Builds changed copies of the playback value and compares two of them. idsWith and idsWithout
 * prepare the list that a caller hands to copyWith, and idsWith keeps it free of repeats, which
 * the equality relies on.
 */
#include "app/state/audio_player_state.h"

#include <algorithm>

namespace corvane {

bool AudioPlayerState::isActive(const std::string& cueId) const {
  return std::find(_activeAudioIds.begin(), _activeAudioIds.end(), cueId) != _activeAudioIds.end();
}

AudioPlayerState AudioPlayerState::copyWith(Changes c) const {
  AudioPlayerState next = *this;
  if (c.masterVolume) next._masterVolume = *c.masterVolume;
  if (c.isMuted) next._isMuted = *c.isMuted;
  if (c.activeAudioIds) next._activeAudioIds = std::move(*c.activeAudioIds);
  // One dereference yields the inner optional, which may itself be empty and then clears the
  // field.
  if (c.lastError) next._lastError = std::move(*c.lastError);
  if (c.lastCompletedId) next._lastCompletedId = std::move(*c.lastCompletedId);
  return next;
}

std::vector<std::string> AudioPlayerState::idsWith(const std::string& cueId) const {
  auto ids = _activeAudioIds;
  // A cue already listed keeps its place: adding a to {a, b} changes nothing, adding c gives {a,
  // b, c}.
  if (!isActive(cueId)) ids.push_back(cueId);
  return ids;
}

std::vector<std::string> AudioPlayerState::idsWithout(const std::string& cueId) const {
  auto ids = _activeAudioIds;
  // An id that is not listed leaves the copy unchanged.
  ids.erase(std::remove(ids.begin(), ids.end(), cueId), ids.end());
  return ids;
}

bool operator==(const AudioPlayerState& a, const AudioPlayerState& b) {
  // {a} and {a, b} already differ here by size; {a, b} and {b, a} go on to compare equal.
  if (a._masterVolume != b._masterVolume || a._isMuted != b._isMuted || a._lastError != b._lastError ||
      a._lastCompletedId != b._lastCompletedId || a._activeAudioIds.size() != b._activeAudioIds.size()) {
    return false;
  }
  // Ids never repeat, so equal sizes and inclusion one way make the sets equal.
  return std::all_of(a._activeAudioIds.begin(), a._activeAudioIds.end(),
                     [&](const std::string& id) { return b.isActive(id); });
}

}  // namespace corvane
