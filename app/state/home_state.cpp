/*
 * Makes a changed copy of the home screen's bookkeeping and leaves the source untouched.
 */
#include "app/state/home_state.h"

namespace corvane {

HomeState HomeState::copyWith(Changes c) const {
  HomeState next = *this;
  if (c.goLogicRunning) next._goLogicRunning = *c.goLogicRunning;
  if (c.isPauseCellActive) next._isPauseCellActive = *c.isPauseCellActive;
  if (c.pausedTargetIds) next._pausedTargetIds = std::move(*c.pausedTargetIds);
  if (c.delayEpoch) next._delayEpoch = *c.delayEpoch;
  if (c.lastGoActionAt) next._lastGoActionAt = *c.lastGoActionAt;
  // This change has a single optional, so copyWith can set the stop-all time but not clear it.
  if (c.lastStopAllTimestamp) next._lastStopAllTimestamp = *c.lastStopAllTimestamp;
  return next;
}

}  // namespace corvane
