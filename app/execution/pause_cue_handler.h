#pragma once

#include "app/execution/cue_action_handler.h"

namespace corvane {

// Pauses sounds (on the companion where it plays them) and arms the pause cell: the host's
// next GO resumes what was paused.
class PauseCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

}  // namespace corvane
