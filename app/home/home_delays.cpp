// Delayed starts: the start timer, the one-second countdown the views show beside the cell,
// and the warning flashes before the start, all in one map of keyed timers so that STOP can
// cancel them together and a late timer can tell that it no longer counts.
#include <algorithm>
#include <cmath>

#include "base/async.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"

namespace corvane {

namespace {

int wholeSecondsUp(std::int64_t ms) {
  return static_cast<int>((ms + 999) / 1000);
}

}  // namespace

void CorvaneHomePageState::armKeyedTimer(const std::string& key, Millis delay, std::function<void()> fn) {
  if (auto it = _f.keyedTimers.find(key); it != _f.keyedTimers.end()) it->second.cancel();
  _f.keyedTimers[key] = afterAlive(delay, [this, key, fn = std::move(fn)] {
    _f.keyedTimers.erase(key);
    fn();
  });
}

void CorvaneHomePageState::scheduleDelayedStart(const std::string& cueId, std::int64_t delayMs,
                                                ExecuteWithDelayOptions options) {
  const std::int64_t epoch = delayEpoch();
  const std::string group = home_rules::delayGroupKey(++_f.delaySequence, cueId);
  const std::int64_t token = ++_f.timerTokens[group];

  armKeyedTimer(group + ":main", delayMs, [this, group, cueId, epoch, token, options] {
    onDelayedStartDue(group, cueId, epoch, token, options);
  });

  if (delayMs >= 1000) {
    const int n = wholeSecondsUp(delayMs);
    _f.delayCountdowns[group] = DelayCountdown{cueId, n};
    refreshCountdown(cueId);
    for (int i = 1; i <= n; ++i) {
      armKeyedTimer(group + ":countdown:" + std::to_string(i), static_cast<Millis>(i) * 1000,
                    [this, group, cueId, epoch, token, remaining = n - i] {
                      onCountdownTick(group, cueId, epoch, token, remaining);
                    });
    }
  }
  if (delayMs > 3000) {
    scheduleDelayFlashes(cueId, epoch, 3, token, group, delayMs - 3000);
  } else if (delayMs > 1000) {
    scheduleDelayFlashes(cueId, epoch, wholeSecondsUp(delayMs), token, group, 0);
  }
}

void CorvaneHomePageState::scheduleDelayFlashes(const std::string& cueId, std::int64_t epoch, int count,
                                                std::int64_t token, const std::string& groupKey, Millis startAfterMs) {
  for (int n = count; n >= 1; --n) {
    const Millis at = static_cast<Millis>(count - n) * 1000 + startAfterMs;
    armKeyedTimer(groupKey + ":flash:" + std::to_string(n), at, [this, cueId, groupKey, epoch, token] {
      if (delayTargetIndex(cueId, groupKey, epoch, token)) showCommandFlash(HomeCommandFlashType::go);
    });
  }
}

std::optional<int> CorvaneHomePageState::delayTargetIndex(const std::string& cueId, const std::string& tokenKey,
                                                          std::int64_t epoch, std::int64_t token) const {
  if (delayEpoch() != epoch) return std::nullopt;
  const auto it = _f.timerTokens.find(tokenKey);
  if (it == _f.timerTokens.end() || it->second != token) return std::nullopt;
  return indexOfCue(cueId);
}

void CorvaneHomePageState::onDelayedStartDue(const std::string& groupKey, const std::string& cueId, std::int64_t epoch,
                                             std::int64_t token, ExecuteWithDelayOptions options) {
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
  spawn(discarding(std::move(running)));
}

void CorvaneHomePageState::onCountdownTick(const std::string& groupKey, const std::string& cueId, std::int64_t epoch,
                                           std::int64_t token, int remaining) {
  if (!delayTargetIndex(cueId, groupKey, epoch, token)) {
    cancelDelayGroup(groupKey, cueId);
    return;
  }
  if (auto it = _f.delayCountdowns.find(groupKey); it != _f.delayCountdowns.end()) it->second.remaining = remaining;
  refreshCountdown(cueId);
}

// With two delayed starts of one cue pending, the countdown shows the sooner one; when that
// one has started it goes on with what the other has left.
void CorvaneHomePageState::refreshCountdown(const std::string& cueId) {
  std::optional<int> soonest;
  for (const auto& [group, countdown] : _f.delayCountdowns) {
    if (countdown.cueId != cueId || countdown.remaining < 1) continue;
    if (!soonest || countdown.remaining < *soonest) soonest = countdown.remaining;
  }
  if (soonest) {
    countdownNotifierFor(cueId)->set(soonest);
  } else {
    clearCountdown(cueId);
  }
}

std::shared_ptr<CountdownNotifier> CorvaneHomePageState::countdownNotifierFor(const std::string& cueId) {
  auto& slot = _f.countdownNotifiers[cueId];
  if (!slot) slot = std::make_shared<CountdownNotifier>(std::nullopt);
  return slot;
}

void CorvaneHomePageState::clearCountdown(const std::string& cueId) {
  if (const auto it = _f.countdownNotifiers.find(cueId); it != _f.countdownNotifiers.end()) {
    it->second->set(std::nullopt);
  }
}

bool CorvaneHomePageState::hasPendingDelayTimers(const std::string& cueId) const {
  const std::string marker = home_rules::delayCueMarker(cueId);
  return std::any_of(_f.keyedTimers.begin(), _f.keyedTimers.end(),
                     [&](const auto& entry) { return entry.first.find(marker) != std::string::npos; });
}

void CorvaneHomePageState::cancelDelayGroup(const std::string& groupKey, const std::string& cueId) {
  const std::string prefix = groupKey + ":";
  for (auto it = _f.keyedTimers.lower_bound(prefix); it != _f.keyedTimers.end() && it->first.starts_with(prefix);) {
    it->second.cancel();
    it = _f.keyedTimers.erase(it);
  }
  _f.timerTokens.erase(groupKey);
  _f.delayCountdowns.erase(groupKey);
  refreshCountdown(cueId);
}

void CorvaneHomePageState::cancelAllDelayTimers() {
  for (auto& [key, timer] : _f.keyedTimers) timer.cancel();
  _f.keyedTimers.clear();
  // A callback already on its way finds another token and does nothing.
  for (auto& [key, token] : _f.timerTokens) ++token;
  _f.delayCountdowns.clear();
  for (auto& [id, countdown] : _f.countdownNotifiers) countdown->set(std::nullopt);
  logI("DELAY", "CANCELLED_ALL");
}

}  // namespace corvane
