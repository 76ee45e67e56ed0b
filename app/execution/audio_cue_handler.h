#pragma once

#include "app/execution/cue_action_handler.h"

namespace corvane {

// Starts a sound: on the sound mirror's companion when the cue is marked for it and the
// companion takes it, else locally through the show guardian's guarded play. Completes as
// soon as the start is under way; how the start went shows later as a notice, a log line and
// the cue's error mark.
class AudioCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

}  // namespace corvane
