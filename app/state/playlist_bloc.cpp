/*
 * Applies cue and needle events to the list in memory and publishes a new state for each accepted
 * one; the handlers neither load nor save. List positions count from 0, while the needle,
 * currentIndex, counts from 1 and is 1 for an empty list.
 */
#include "app/state/playlist_bloc.h"

#include <algorithm>

#include "app/state/i_playlist_repository.h"

namespace corvane {

namespace {

int cueCount(const PlaylistState& s) {
  return static_cast<int>(s.cues().size());
}

}  // namespace

PlaylistBloc::PlaylistBloc(std::shared_ptr<IPlaylistRepository> repository)
    : Bloc<PlaylistState>(PlaylistState()), _repository(std::move(repository)) {
  on<CueAdded>([this](const CueAdded& e) { onCueAdded(e); });
  on<CueRemoved>([this](const CueRemoved& e) { onCueRemoved(e); });
  on<CueUpdated>([this](const CueUpdated& e) { onCueUpdated(e); });
  on<CuesBulkSet>([this](const CuesBulkSet& e) { publish(state().copyWith({.cues = e.cues})); });
  on<CuesReordered>([this](const CuesReordered& e) { onCuesReordered(e); });
  on<CurrentIndexChanged>([this](const CurrentIndexChanged& e) { onCurrentIndexChanged(e); });
  on<PlaylistIndexUpdated>([this](const PlaylistIndexUpdated& e) {
    publish(state().copyWith({.activePlaylistId = e.activeId, .playlistIndex = e.playlistIndex}));
  });
}

void PlaylistBloc::onCueAdded(const CueAdded& e) {
  auto cues = state().cues();
  // A position outside the list means append: with 3 cues, both -1 and 7 insert at 3.
  const int at = (e.index < 0 || e.index > cueCount(state())) ? cueCount(state()) : e.index;
  cues.insert(cues.begin() + at, e.cue);
  publish(state().copyWith({.cues = std::move(cues)}));
}

void PlaylistBloc::onCueRemoved(const CueRemoved& e) {
  const int count = cueCount(state());
  if (e.index < 0 || e.index >= count) return;
  auto cues = state().cues();
  cues.erase(cues.begin() + e.index);
  int needle = state().currentIndex();
  // The needle stays on the cell it pointed at when that cell is still there.
  if (e.index < needle - 1) {
    // Needle 3 points at position 2; removing position 0 moves that cell to position 1, so the
    // needle becomes 2.
    needle -= 1;
  } else {
    // Removing the pointed cell puts the needle on the next one, or on the new last cell when
    // there is no next.
    needle = std::min(needle, static_cast<int>(cues.size()));
  }
  // The minimum above gives 0 for an empty list, which is below the needle's range.
  if (cues.empty()) needle = 1;
  publish(state().copyWith({.cues = std::move(cues), .currentIndex = needle}));
}

void PlaylistBloc::onCueUpdated(const CueUpdated& e) {
  if (e.index < 0 || e.index >= cueCount(state())) return;
  auto cues = state().cues();
  cues[static_cast<std::size_t>(e.index)] = e.cue;
  publish(state().copyWith({.cues = std::move(cues)}));
}

void PlaylistBloc::onCuesReordered(const CuesReordered& e) {
  const int count = cueCount(state());
  // newIndex names a gap in the list before the removal, so the count itself is valid and means
  // the end.
  if (e.oldIndex < 0 || e.oldIndex >= count || e.newIndex < 0 || e.newIndex > count) return;
  auto cues = state().cues();
  SimpleCue moved = cues[static_cast<std::size_t>(e.oldIndex)];
  cues.erase(cues.begin() + e.oldIndex);
  // Taking the cue out shifts later gaps down by one. In {a, b, c, d}, moving 0 to 3 inserts at 2
  // and gives {b, c, a, d}.
  const int target = e.oldIndex < e.newIndex ? e.newIndex - 1 : e.newIndex;
  cues.insert(cues.begin() + target, std::move(moved));
  publish(state().copyWith({.cues = std::move(cues)}));
}

void PlaylistBloc::onCurrentIndexChanged(const CurrentIndexChanged& e) {
  // At least 1, because std::clamp needs an upper bound no lower than its lower one, even with no
  // cues.
  const int last = std::max(1, cueCount(state()));
  publish(state().copyWith({.currentIndex = std::clamp(e.index, 1, last)}));
}

}  // namespace corvane
