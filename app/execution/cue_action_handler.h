#pragma once

#include "base/task.h"
#include "app/execution/cue_action_result.h"
#include "app/models/simple_cue.h"

namespace corvane {

class CueExecutionHost;

// Performs one kind of cue. A handler returns as soon as the work is started and reports
// expected conditions as results or log lines, never as exceptions.
class CueActionHandler {
 public:
  virtual ~CueActionHandler() = default;
  // index: the cue's 0-based position in host.cues().
  virtual Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) = 0;
};

}  // namespace corvane
