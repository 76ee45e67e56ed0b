#pragma once

#include <optional>
#include <vector>

#include "app/execution/cue_action_handler.h"

namespace corvane {

class StopCueHandler;

// Stops its targets like a stop cell, then starts the next visible cell (or the instant
// chain that starts there). A cell marked finish-loop stops nothing: it lets a looping sound
// end its current pass and starts the next cell when it does.
class StopPlayCueHandler final : public CueActionHandler {
 public:
  explicit StopPlayCueHandler(StopCueHandler& stop) : _stop(stop) {}

  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;

  // The first index from start (clamped to 0..size) whose cue is neither hidden nor an act
  // divider.
  static std::optional<int> nextVisibleIndex(const std::vector<SimpleCue>& cues, int start);

 private:
  Task<CueActionResult> finishLoop(SimpleCue cue, int index, CueExecutionHost& host);

  StopCueHandler& _stop;
};

}  // namespace corvane
