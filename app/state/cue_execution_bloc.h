#pragma once

#include <string>
#include <vector>

#include "base/state_holder.h"

namespace corvane {

// Execution flags shared through the view tree: a pause cell and vision mode.
struct CueExecutionState {
  bool isPauseCellActive = false;
  std::vector<std::string> pausedTargetIds;
  bool isVisionModeActive = false;
  bool operator==(const CueExecutionState&) const = default;
};

struct PauseCellResumed {
  bool operator==(const PauseCellResumed&) const = default;
};
struct VisionModeStarted {
  bool operator==(const VisionModeStarted&) const = default;
};
struct VisionModeEnded {
  bool operator==(const VisionModeEnded&) const = default;
};

// The application root provides one to the view tree; the home screen keeps its own pause
// cell in HomeCubit, so in practice this one stays in its initial state. Loop thread only.
class CueExecutionBloc final : public Bloc<CueExecutionState> {
 public:
  CueExecutionBloc();
};

}  // namespace corvane
