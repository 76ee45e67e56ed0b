/*
 * Lets a remote read and drive the home screen: commands go to the page state, and a snapshot
 * carries the playlist back. The list and the selection share one filter, so a cell kept out of
 * the snapshot cannot be selected by its id either. Commands check that the page state is alive
 * before asking whether it is mounted, since that question reads through the reference. A snapshot
 * needs only the living state.
 */
#include "app/home/home_remote_control.h"

#include <algorithm>

#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"

namespace corvane {

bool remoteCueIsExecutable(const SimpleCue& cue) {
  if (home_rules::isHidden(cue)) return false;
  switch (cue.type()) {
    case CueType::actDivider:
    case CueType::unknown:
    case CueType::vision:
    case CueType::pluma:
    case CueType::servo:
    case CueType::keyCommand:
    case CueType::light:
      return false;
    // Kinds not named above are allowed, so a new CueType reaches the remotes unless it is added
    // to the list.
    default:
      return true;
  }
}

RemotePlaylistSnapshot buildRemoteSnapshot(const std::vector<SimpleCue>& cues, int needle, bool isPlaying) {
  RemotePlaylistSnapshot snapshot;
  for (const SimpleCue& cue : cues) {
    if (remoteCueIsExecutable(cue)) snapshot.cues.push_back({cue.id(), cue.title(), cue.subtitle()});
  }
  // Needle 3 looks at cues[2]; needle 0 or one beyond the list leaves currentCueId unset.
  const int index = needle - 1;
  if (index >= 0 && index < static_cast<int>(cues.size()) && remoteCueIsExecutable(cues[static_cast<std::size_t>(index)])) {
    snapshot.currentCueId = cues[static_cast<std::size_t>(index)].id();
  }
  snapshot.isPlaying = isPlaying;
  return snapshot;
}

HomeRemoteShowControl::HomeRemoteShowControl(CorvaneHomePageState& home, std::function<void()> panicStop)
    : _home(home), _panicStop(std::move(panicStop)), _alive(home.lifetime()) {}

bool HomeRemoteShowControl::shown() const { return _alive.alive() && _home.mounted(); }

Task<bool> HomeRemoteShowControl::go() {
  if (!shown()) co_return false;
  Task<bool> going = _home.go();
  const bool done = co_await std::move(going);
  co_return done;
}

Task<bool> HomeRemoteShowControl::stop() {
  if (!shown()) co_return false;
  if (_panicStop) {
    _panicStop();
  } else {
    Task<void> stopping = _home.stopAll(true, 0.0);
    co_await std::move(stopping);
  }
  co_return true;
}

Task<bool> HomeRemoteShowControl::selectCue(std::string cueId) {
  if (!shown()) co_return false;
  const std::vector<SimpleCue>& cues = _home.cues();
  const auto it = std::find_if(cues.begin(), cues.end(),
                               [&](const SimpleCue& c) { return c.id() == cueId && remoteCueIsExecutable(c); });
  if (it == cues.end()) co_return false;
  // The needle counts in the full list, filtered cells included, so it can differ from the cell's
  // place in the snapshot.
  _home.moveNeedleTo(static_cast<int>(it - cues.begin()) + 1, true);
  co_return true;
}

std::optional<RemotePlaylistSnapshot> HomeRemoteShowControl::snapshot() {
  // After the home screen went, the remotes still get the lists as they were.
  if (!_alive.alive()) return std::nullopt;
  return buildRemoteSnapshot(_home.cues(), _home.transport().needle(), !_home.activeAudioCueIds().empty());
}

}  // namespace corvane
