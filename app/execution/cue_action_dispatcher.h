#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/loop.h"
#include "app/execution/cue_action_handler.h"
#include "app/models/cue_type.h"

namespace corvane {

class CueExecutionHost;
class PlumaCueHandler;
class ServoCueHandler;

// The single entry through which the screen that runs the show executes one cue: checks the
// index, logs, clears the cue's progress bar, refuses the kinds that cannot run in this build
// flavour and hands the cue to the handler of its kind. Owns its handlers; the motor and servo
// handlers are shared with the stop handler so that a stop ends what they run. Not guarded
// against re-entry: a go-to or a stop-and-play chain dispatches while the first dispatch
// waits. Loop thread only.
class CueActionDispatcher {
 public:
  // buildFlavor: "prod" in the delivered build, where light cues are refused.
  explicit CueActionDispatcher(Loop& loop, std::string_view buildFlavor = "prod");
  ~CueActionDispatcher();
  CueActionDispatcher(const CueActionDispatcher&) = delete;
  CueActionDispatcher& operator=(const CueActionDispatcher&) = delete;

  // index: the 0-based position in host.cues(); cue may be a copy of that entry with a
  // changed fade-in. An exception of a handler reaches the caller unchanged.
  Task<CueActionResult> dispatch(SimpleCue cue, int index, CueExecutionHost& host);

  // Stops the servo and motor activity together; completes when both are done.
  Task<void> stopAllModules(CueExecutionHost& host);

  PlumaCueHandler& plumaHandler() { return *_plumaHandler; }
  ServoCueHandler& servoHandler() { return *_servoHandler; }
  bool hasHandler(CueType type) const {
    return type == CueType::pluma || type == CueType::servo || _handlers.contains(type);
  }

 private:
  bool _isProd;
  std::unique_ptr<PlumaCueHandler> _plumaHandler;
  std::unique_ptr<ServoCueHandler> _servoHandler;
  std::map<CueType, std::unique_ptr<CueActionHandler>> _handlers;
};

}  // namespace corvane
