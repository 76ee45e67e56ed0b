#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/loop.h"
#include "base/state_holder.h"
#include "app/execution/cue_action_result.h"
#include "app/execution/physical_cue_execution_state.h"

namespace corvane {

// Where a module cue's last command stands. Immutable; statuses have no value equality: the
// tracker tells them apart by identity (the shared pointer), which is what keeps an old expiry
// from clearing a newer status.
struct PhysicalCueExecutionStatus {
  std::string cueId;
  std::string title;
  int cellNumber = 0;  // index in the running list plus 1
  PhysicalCueExecutionState state = PhysicalCueExecutionState::agendada;
  std::string detail;
  std::int64_t updatedAtWallMs = 0;  // local time of the status, as Unix milliseconds

  // "#<n> \"<title>\" → <label> (<detail>) @ HH:MM:SS" in local time.
  std::string toString() const;
};

using PhysicalCueStatusPtr = std::shared_ptr<const PhysicalCueExecutionStatus>;

// Holds the physical cue status the operator sees, remembers the statuses still scheduled,
// clears a not-sent status by itself after 8 s, and turns every scheduled status into a
// cancelled one on STOP. Listeners hear every change of the value. Loop thread only.
class PhysicalCueStatusTracker {
 public:
  static constexpr Millis kNotSentExpiryMs = 8000;

  explicit PhysicalCueStatusTracker(Loop& loop);
  ~PhysicalCueStatusTracker();
  PhysicalCueStatusTracker(const PhysicalCueStatusTracker&) = delete;
  PhysicalCueStatusTracker& operator=(const PhysicalCueStatusTracker&) = delete;

  const PhysicalCueStatusPtr& value() const { return _value; }
  Subscription listen(std::function<void(const PhysicalCueStatusPtr&)> fn) { return _listeners.add(std::move(fn)); }

  void update(PhysicalCueStatusPtr status);
  // Convenience: a new status stamped with the loop's wall clock.
  void update(std::string cueId, std::string title, int cellNumber, PhysicalCueExecutionState state,
              std::string detail);
  void cancelAll();
  void reset();
  void dispose();

  // Scheduled statuses, in the order they were first scheduled.
  const std::vector<std::pair<std::string, PhysicalCueStatusPtr>>& pending() const { return _pending; }
  bool expiryArmed() const { return _expiry.isActive(); }

 private:
  void setValue(PhysicalCueStatusPtr status);

  Loop& _loop;
  PhysicalCueStatusPtr _value;
  std::vector<std::pair<std::string, PhysicalCueStatusPtr>> _pending;
  Timer _expiry;
  Listeners<PhysicalCueStatusPtr> _listeners;
  bool _disposed = false;
};

// The state of a finished module cue: not confirmed when a STOP came during the confirmation;
// for a failure, from keywords of its text; else confirmed.
PhysicalCueExecutionState physicalStateForResult(const CueActionResult& result, bool stoppedDuringConfirmation);

}  // namespace corvane
