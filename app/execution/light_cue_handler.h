#pragma once

#include "app/execution/cue_action_handler.h"

namespace corvane {

// Runs a light cue's scene on the registered smart lamp and reports whether the lamp took
// it. Completes when the scene is over. The dispatcher refuses light cues in the delivered
// build, so this runs only in a flavour that allows them.
class LightCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

}  // namespace corvane
