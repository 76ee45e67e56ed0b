/*
 * Answers each event by copying the state, changing the flags it concerns and publishing the copy.
 */
#include "app/state/cue_execution_bloc.h"

namespace corvane {

CueExecutionBloc::CueExecutionBloc() : Bloc<CueExecutionState>(CueExecutionState{}) {
  on<PauseCellResumed>([this](const PauseCellResumed&) {
    // The flag and the paused ids are reset in one publish, so observers never see an inactive
    // pause cell with ids left.
    CueExecutionState next = state();
    next.isPauseCellActive = false;
    next.pausedTargetIds.clear();
    publish(std::move(next));
  });
  on<VisionModeStarted>([this](const VisionModeStarted&) {
    CueExecutionState next = state();
    next.isVisionModeActive = true;
    publish(std::move(next));
  });
  on<VisionModeEnded>([this](const VisionModeEnded&) {
    CueExecutionState next = state();
    next.isVisionModeActive = false;
    publish(std::move(next));
  });
}

}  // namespace corvane
