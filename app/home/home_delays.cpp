// Delayed starts: the start timer, the one-second countdown the views show beside the cell,
// and the warning flashes before the start, all keyed timers of one group (the timers part)
// so that STOP can cancel them together and a late timer can tell that it no longer counts.
#include <string>

#include "base/async.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"

namespace corvane {

namespace {

// Turns one delay into a set of timers under a group key: the start itself, the countdown ticks
// and the flashes. scheduleDelayedStart opens the group and hands its key, its token and the
// current epoch to each callback, which passes them to delayTargetIndex before acting. The due
// start closes its group and then runs the cue or its instant chain, while a tick that finds its
// target gone closes the group early.
int wholeSecondsUp(std::int64_t ms) {
  // Adding 999 before the integer division rounds up: 2000 gives 2 and 2001 gives 3.
  return static_cast<int>((ms + 999) / 1000);
}

}  // namespace

void CorvaneHomePageState::scheduleDelayedStart(const std::string& cueId, std::int64_t delayMs,
                                                ExecuteWithDelayOptions options) {
  // Taken now and compared when a timer fires, so a change of epoch in between disowns the timers
  // armed below.
  const std::int64_t epoch = delayEpoch();
  const TimerToken slot = _timers.openDelayGroup(cueId);
  const std::string group = slot.key;
  const std::int64_t token = slot.value;

  _timers.arm(group + ":main", delayMs, [this, group, cueId, epoch, token, options] {
    onDelayedStartDue(group, cueId, epoch, token, options);
  });

  if (delayMs >= 1000) {
    const int n = wholeSecondsUp(delayMs);
    _timers.startCountdown(group, cueId, n);
    // For 2500 ms, n is 3: the countdown starts at 3 and ticks are armed at 1000, 2000 and 3000 ms
    // with 2, 1 and 0 remaining. The start is due at 2500 ms, ahead of the last tick.
    for (int i = 1; i <= n; ++i) {
      _timers.arm(group + ":countdown:" + std::to_string(i), static_cast<Millis>(i) * 1000,
                  [this, group, cueId, epoch, token, remaining = n - i] {
                    onCountdownTick(group, cueId, epoch, token, remaining);
                  });
    }
  }
  // At most three flashes, one second apart. A 5000 ms delay flashes at 2000, 3000 and 4000 ms; a
  // 2500 ms delay flashes at 0, 1000 and 2000 ms. A delay of 1000 ms or less has none.
  if (delayMs > 3000) {
    scheduleDelayFlashes(cueId, epoch, 3, token, group, delayMs - 3000);
  } else if (delayMs > 1000) {
    scheduleDelayFlashes(cueId, epoch, wholeSecondsUp(delayMs), token, group, 0);
  }
}

void CorvaneHomePageState::scheduleDelayFlashes(const std::string& cueId, std::int64_t epoch, int count,
                                                std::int64_t token, const std::string& groupKey, Millis startAfterMs) {
  for (int n = count; n >= 1; --n) {
    // n falls while the time rises, and it also makes each flash's timer key distinct within the
    // group.
    const Millis at = static_cast<Millis>(count - n) * 1000 + startAfterMs;
    _timers.arm(groupKey + ":flash:" + std::to_string(n), at, [this, cueId, groupKey, epoch, token] {
      if (delayTargetIndex(cueId, groupKey, epoch, token)) showCommandFlash(HomeCommandFlashType::go);
    });
  }
}

std::optional<int> CorvaneHomePageState::delayTargetIndex(const std::string& cueId, const std::string& tokenKey,
                                                          std::int64_t epoch, std::int64_t token) const {
  // An empty result means the epoch changed, the token no longer holds or the cue has left the
  // list; callers treat the three alike.
  if (delayEpoch() != epoch || !_timers.tokenHolds(tokenKey, token)) return std::nullopt;
  return indexOfCue(cueId);
}

void CorvaneHomePageState::onDelayedStartDue(const std::string& groupKey, const std::string& cueId, std::int64_t epoch,
                                             std::int64_t token, ExecuteWithDelayOptions options) {
  // Resolved before the group is closed, because the check asks whether the group's token still
  // holds. The group is closed even when nothing will start.
  const auto index = delayTargetIndex(cueId, groupKey, epoch, token);
  cancelDelayGroup(groupKey, cueId);
  if (!_mounted || !index) return;
  // Looked up by id when due: a cue moved meanwhile starts at its new place.
  if (options.fireInstantChainOnDelayExpiry) {
    fireCueRange(*index, home_rules::findInstantChainEnd(_doc.cues(), *index), true, options.fadeInOverride);
    return;
  }
  Task<std::optional<CueActionResult>> running = executeCue(
      *index,
      {.advanceNeedleAfterDispatch = options.advanceNeedleAfterDispatch, .fadeInOverride = options.fadeInOverride});
  // The start runs as its own task and its result is dropped, so this callback does not wait for
  // the cue.
  spawn(discarding(std::move(running)));
}

void CorvaneHomePageState::onCountdownTick(const std::string& groupKey, const std::string& cueId, std::int64_t epoch,
                                           std::int64_t token, int remaining) {
  // Only the presence of the index matters here. Closing the group means that a cue removed during
  // its delay loses its countdown at the next tick.
  if (!delayTargetIndex(cueId, groupKey, epoch, token)) {
    cancelDelayGroup(groupKey, cueId);
    return;
  }
  _timers.tickCountdown(groupKey, cueId, remaining);
}

std::shared_ptr<CountdownNotifier> CorvaneHomePageState::countdownNotifierFor(const std::string& cueId) {
  return _timers.countdownNotifierFor(cueId);
}

bool CorvaneHomePageState::hasPendingDelayTimers(const std::string& cueId) const {
  return _timers.hasPendingDelayTimers(cueId);
}

void CorvaneHomePageState::cancelDelayGroup(const std::string& groupKey, const std::string& cueId) {
  _timers.closeDelayGroup(groupKey, cueId);
}

void CorvaneHomePageState::cancelAllDelayTimers() {
  _timers.cancelAll();
  logI("DELAY", "CANCELLED_ALL");
}

}  // namespace corvane
