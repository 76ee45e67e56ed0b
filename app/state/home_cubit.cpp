/*
 * Keeps the GO/STOP bookkeeping by publishing changed copies of one HomeState. canGo only reads;
 * markGoAction restarts the interval it measures. A successful tryStartGoLogic must be followed by
 * finishGoLogic, or later attempts are refused.
 */
#include "app/state/home_cubit.h"

namespace corvane {

HomeCubit::HomeCubit(Loop& loop) : StateHolder<HomeState>(HomeState()), _loop(loop) {}

bool HomeCubit::canGo(double minIntervalSeconds) const {
  const auto& last = state().lastGoActionAt();
  if (!last) return true;
  const double elapsedSeconds = static_cast<double>(_loop.now() - *last) / 1000.0;
  // Written so that NaN compares false and refuses.
  return minIntervalSeconds <= elapsedSeconds;
}

void HomeCubit::markGoAction() {
  publish(state().copyWith({.lastGoActionAt = std::optional<Millis>(_loop.now())}));
}

bool HomeCubit::tryMarkStopAll(bool force) {
  const Millis now = _loop.now();
  const auto& last = state().lastStopAllTimestamp();
  // At 199 ms the request is refused, at 200 ms it passes. A refusal leaves the timestamp alone,
  // so a burst of requests cannot extend the window; a forced stop does restart it.
  if (!force && last && now - *last < kStopAllDedupMs) return false;
  publish(state().copyWith({.lastStopAllTimestamp = now}));
  return true;
}

bool HomeCubit::tryStartGoLogic() {
  if (state().goLogicRunning()) return false;
  publish(state().copyWith({.goLogicRunning = true}));
  return true;
}

void HomeCubit::finishGoLogic() {
  // Without a running GO this publishes nothing, so an extra call has no effect.
  if (state().goLogicRunning()) publish(state().copyWith({.goLogicRunning = false}));
}

void HomeCubit::activatePauseCell(std::vector<std::string> pausedTargetIds) {
  publish(state().copyWith({.isPauseCellActive = true, .pausedTargetIds = std::move(pausedTargetIds)}));
}

void HomeCubit::clearPauseCell() {
  if (!state().isPauseCellActive() && state().pausedTargetIds().empty()) return;
  publish(state().copyWith({.isPauseCellActive = false, .pausedTargetIds = std::vector<std::string>{}}));
}

void HomeCubit::bumpDelayEpoch() {
  // Counting upwards keeps values held by earlier delayed starts from matching again.
  publish(state().copyWith({.delayEpoch = state().delayEpoch() + 1}));
}

}  // namespace corvane
