#pragma once

#include <string>
#include <vector>

#include "base/loop.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "app/state/home_state.h"

namespace corvane {

// The GO/STOP bookkeeping of one home screen, driven by direct calls rather than events.
// Every interval is measured on the loop's monotonic clock. The test-and-set calls read and
// publish in one step, so two GO or STOP requests can never both pass. Loop thread only;
// made, used and closed by the home screen alone.
class HomeCubit final : public StateHolder<HomeState> {
 public:
  static constexpr Millis kStopAllDedupMs = 200;

  explicit HomeCubit(Loop& loop);

  // True before the first GO, else when at least `minIntervalSeconds` have passed since it
  // (whole milliseconds); false for an interval that is not a number. Publishes nothing.
  bool canGo(double minIntervalSeconds) const;
  void markGoAction();
  // False, changing nothing, when `force` is off and the last stop-all is less than 200 ms
  // ago; otherwise records this one and answers true. Panic passes `force`.
  bool tryMarkStopAll(bool force);
  // False when a GO is already being executed; otherwise marks one as running.
  bool tryStartGoLogic();
  void finishGoLogic();
  void activatePauseCell(std::vector<std::string> pausedTargetIds);
  void clearPauseCell();
  void bumpDelayEpoch();

 private:
  Loop& _loop;
};

}  // namespace corvane
