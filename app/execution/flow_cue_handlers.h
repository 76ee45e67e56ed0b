#pragma once

#include "app/execution/cue_action_handler.h"

namespace corvane {

// Starts another audio cue of the list through the host's dispatch; a missing, self or
// non-audio target is ignored. Does not move the needle or apply the target's delay.
class GotoCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

// The waiting is the cell's progress bar; the host's auto-next rules run at its end.
class WaitCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

// Moves one sound (on the companion when it plays there) or the master to the cue's volume
// over its fade-out seconds.
class VolumeCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

}  // namespace corvane
