#pragma once

#include "app/execution/cue_action_handler.h"

namespace corvane {

// Cell kinds that act on nothing themselves: each writes its log line and completes at once.

// Act dividers are passed over; the host moves the needle on.
class ActDividerCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

// The turn to the next playlist of the active show is the host's.
class TurnPageCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

// Key-command cells send no key in this build; they count as completed.
class KeyCommandCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

// Reads a vision cell's settings and hands the opening of its camera-gesture screen back to
// the host. Values of the wrong JSON kind count as missing.
class VisionCueHandler final : public CueActionHandler {
 public:
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
};

}  // namespace corvane
