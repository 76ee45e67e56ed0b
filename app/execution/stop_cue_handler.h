#pragma once

#include <optional>
#include <string>

#include "app/execution/cue_action_handler.h"

namespace corvane {

class PlumaCueHandler;
class ServoCueHandler;

// Stops what a stop cell targets (sounds, motor and servo cues, lamp scenes) or everything.
// Holds the dispatcher's motor and servo handlers, whose runs it must end.
class StopCueHandler final : public CueActionHandler {
 public:
  StopCueHandler(PlumaCueHandler& pluma, ServoCueHandler& servo) : _pluma(pluma), _servo(servo) {}

  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;

  // Stops the cue's targets with overrideFade when given, else the cue's fade-out; completes
  // when every awaited step is done. Audio stops are not waited for.
  Task<void> performStop(SimpleCue cue, CueExecutionHost& host, std::optional<double> overrideFade = std::nullopt);

 private:
  Task<void> stopTarget(std::string id, double fade, CueExecutionHost& host);
  Task<void> stopEverything(double fade, CueExecutionHost& host);

  PlumaCueHandler& _pluma;
  ServoCueHandler& _servo;
};

}  // namespace corvane
