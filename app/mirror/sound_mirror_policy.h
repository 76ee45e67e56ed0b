#pragma once

#include <functional>
#include <vector>

#include "app/models/simple_cue.h"
#include "base/state_holder.h"

namespace corvane {

class SoundMirrorHost;

// The show screen as the mirror's policy reaches it.
struct SoundMirrorShow {
  // Whether the show screen still exists, and whether it is shown; nothing runs otherwise.
  std::function<bool()> alive;
  std::function<bool()> mounted;
  std::function<const std::vector<SimpleCue>&()> cues;
  // Runs the cell at this index of `cues` as a GO would.
  std::function<void(int index)> dispatchCue;
  // The mirror's state changed: the screen draws it again.
  std::function<void()> refresh;
};

// Sends the mirrored cues the companion does not hold (or holds at another revision).
void syncMirroredSounds(SoundMirrorHost& mirror, const std::vector<SimpleCue>& cues);

// The mirror's policy over a show: a play the companion could not serve runs here once, and
// the cues are synced whenever the companion asks for it and each time a companion comes
// online and has then said what it holds. Sets the host's onPlayFailed and onResyncNeeded;
// the subscription (held as long as the show is attached) follows the host's changes.
Subscription attachSoundMirrorPolicy(SoundMirrorHost& mirror, SoundMirrorShow show);

}  // namespace corvane
