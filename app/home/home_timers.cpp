// The home screen's timers and progress values: one map of keyed timers with a token per key,
// so that STOP cancels every delayed start and auto-next at once and a callback already on its
// way can tell it no longer counts; the countdowns and progress bars the cells draw.
#include "app/home/home_timers.h"

#include <algorithm>
#include <optional>

#include "app/home/home_cell_rules.h"

namespace corvane {

HomeTimers::HomeTimers(Loop& loop, std::function<void()> rebuild, std::function<bool()> mounted)
    : _loop(loop), _rebuild(std::move(rebuild)), _mounted(std::move(mounted)) {}

HomeTimers::~HomeTimers() { close(); }

// The maps keep their entries, so the destructor goes over them again after an explicit close; a
// second dispose changes nothing.
void HomeTimers::close() {
  _engineEventRebuildTimer.cancel();
  for (auto& [key, timer] : _keyed) timer.cancel();
  for (auto& [id, run] : _runs) run->_ticker.cancel();
  for (auto& [id, value] : _progress) value->dispose();
  for (auto& [id, value] : _countdowns) value->dispose();
}

// The token turns false once this object is destroyed, which is what lets callbacks capture
// `this`.
Timer HomeTimers::afterAlive(Millis delay, std::function<void()> fn) {
  return _loop.after(delay, [alive = _alive.token(), fn = std::move(fn)] {
    if (alive) fn();
  });
}

// --- keyed timers and their tokens ---

TimerToken HomeTimers::openDelayGroup(const std::string& cueId) {
  // The sequence number gives each delayed start its own group, so two pending starts of one cue
  // keep separate timers, tokens and countdowns.
  std::string key = home_rules::delayGroupKey(++_delaySequence, cueId);
  const std::int64_t token = ++_tokens[key];
  return TimerToken{std::move(key), token};
}

TimerToken HomeTimers::renewAutoNext(const std::string& cueId) {
  std::string key = "auto_next:" + cueId;
  // The key is the same for each auto-next of the cue and only the token moves: after a renewal
  // from 3 to 4, a callback holding 3 fails tokenHolds.
  const std::int64_t token = ++_tokens[key];
  return TimerToken{std::move(key), token};
}

// A missing key answers false, so erasing a group's token is enough to retire its callbacks.
bool HomeTimers::tokenHolds(const std::string& key, std::int64_t token) const {
  const auto it = _tokens.find(key);
  return it != _tokens.end() && it->second == token;
}

void HomeTimers::arm(const std::string& key, Millis delay, std::function<void()> fn) {
  if (auto it = _keyed.find(key); it != _keyed.end()) it->second.cancel();
  _keyed[key] = afterAlive(delay, [this, key, fn = std::move(fn)] {
    // Erased before `fn` runs, so `fn` may arm the same key again without its new timer being
    // removed afterwards.
    _keyed.erase(key);
    fn();
  });
}

bool HomeTimers::hasPendingDelayTimers(const std::string& cueId) const {
  const std::string marker = home_rules::delayCueMarker(cueId);
  return std::any_of(_keyed.begin(), _keyed.end(),
                     [&](const auto& entry) { return entry.first.find(marker) != std::string::npos; });
}

void HomeTimers::closeDelayGroup(const std::string& groupKey, const std::string& cueId) {
  // The colon keeps similar groups apart: for a group "g1" the prefix "g1:" does not match
  // "g12:tick".
  const std::string prefix = groupKey + ":";
  // The map is ordered, so the keys sharing the prefix lie side by side, and the walk ends at the
  // first one without it.
  for (auto it = _keyed.lower_bound(prefix); it != _keyed.end() && it->first.starts_with(prefix);) {
    it->second.cancel();
    it = _keyed.erase(it);
  }
  _tokens.erase(groupKey);
  _delayCountdowns.erase(groupKey);
  // Must follow the erase above, or the closed group would still count towards the soonest
  // countdown.
  refreshCountdown(cueId);
}

// Tokens are incremented, not erased: after an erase, renewAutoNext would start again at 1 and
// could match a late callback that still holds 1.
void HomeTimers::cancelAll() {
  for (auto& [key, timer] : _keyed) timer.cancel();
  _keyed.clear();
  // A callback already on its way finds another token and does nothing.
  for (auto& [key, token] : _tokens) ++token;
  _delayCountdowns.clear();
  for (auto& [id, countdown] : _countdowns) countdown->set(std::nullopt);
}

// --- countdowns ---

void HomeTimers::startCountdown(const std::string& groupKey, const std::string& cueId, int seconds) {
  _delayCountdowns[groupKey] = DelayCountdown{cueId, seconds};
  refreshCountdown(cueId);
}

void HomeTimers::tickCountdown(const std::string& groupKey, const std::string& cueId, int remaining) {
  // A tick for a closed group finds no entry and must not create one, or a finished countdown
  // would come back.
  if (auto it = _delayCountdowns.find(groupKey); it != _delayCountdowns.end()) it->second.remaining = remaining;
  refreshCountdown(cueId);
}

// With two delayed starts of one cue pending, the countdown shows the sooner one; when that
// one has started it goes on with what the other has left.
void HomeTimers::refreshCountdown(const std::string& cueId) {
  // With groups at 5 and 3 seconds the cell shows 3; once the second drops below 1 it is skipped
  // and the cell shows what the first has left.
  std::optional<int> soonest;
  for (const auto& [group, countdown] : _delayCountdowns) {
    if (countdown.cueId != cueId || countdown.remaining < 1) continue;
    if (!soonest || countdown.remaining < *soonest) soonest = countdown.remaining;
  }
  if (soonest) {
    countdownNotifierFor(cueId)->set(soonest);
  } else {
    // Clears through a lookup, so a cue that never had a countdown gets no notifier here.
    clearCountdown(cueId);
  }
}

std::shared_ptr<CountdownNotifier> HomeTimers::countdownNotifierFor(const std::string& cueId) {
  auto& slot = _countdowns[cueId];
  if (!slot) slot = std::make_shared<CountdownNotifier>(std::nullopt);
  return slot;
}

void HomeTimers::clearCountdown(const std::string& cueId) {
  if (const auto it = _countdowns.find(cueId); it != _countdowns.end()) it->second->set(std::nullopt);
}

// --- progress ---

std::shared_ptr<ProgressNotifier> HomeTimers::progressOf(const std::string& cueId) const {
  const auto it = _progress.find(cueId);
  return it == _progress.end() ? nullptr : it->second;
}

// Ends the cue's run and value without asking for a redraw; the callers ask for one.
void HomeTimers::endProgress(const std::string& cueId) {
  if (const auto it = _runs.find(cueId); it != _runs.end()) {
    it->second->_ticker.cancel();
    _runs.erase(it);
  }
  if (const auto it = _progress.find(cueId); it != _progress.end()) {
    it->second->dispose();
    _progress.erase(it);
  }
}

std::shared_ptr<ProgressNotifier> HomeTimers::openProgress(const std::string& cueId) {
  endProgress(cueId);
  auto value = std::make_shared<ProgressNotifier>(kProgressStartValue);
  _progress[cueId] = value;
  // The views need a redraw to pick up the new notifier, since the old one is disposed and tells
  // nobody.
  _rebuild();
  return value;
}

void HomeTimers::startTicking(std::shared_ptr<CueProgressRun> run, std::function<bool(CueProgressRun&)> tick) {
  const std::string id = run->cue.id();
  if (const auto it = _runs.find(id); it != _runs.end() && it->second != run) it->second->_ticker.cancel();
  // The run owns the ticker, so a shared pointer in the ticker's callback would form a cycle that
  // keeps the run alive.
  std::weak_ptr<CueProgressRun> weak = run;
  run->_ticker.cancel();
  run->_ticker = _loop.every(kProgressTickMs, [alive = _alive.token(), weak, tick = std::move(tick)] {
    if (!alive) return;
    // Locking also keeps the run alive through `tick`, even if `tick` removes it from the map.
    // When `tick` answers false only the ticker stops; the run stays in `_runs` until it is ended
    // or replaced.
    const auto r = weak.lock();
    if (r && !tick(*r)) r->_ticker.cancel();
  });
  _runs[id] = std::move(run);
}

void HomeTimers::clearWhenFull(const std::string& cueId, std::shared_ptr<ProgressNotifier> value) {
  afterAlive(kProgressClearMs, [this, cueId, value = std::move(value)] {
    // Comparing the notifier itself, not just the cue id, protects a bar opened for the same cue
    // within the delay.
    if (_mounted() && progressOf(cueId) == value && value->value() == 1.0) clearProgress(cueId);
  });
}

void HomeTimers::clearProgress(const std::string& cueId) {
  if (!_mounted()) return;
  // Read before endProgress erases the value; without a bar there is nothing to redraw.
  const bool hadValue = _progress.contains(cueId);
  endProgress(cueId);
  if (hadValue) _rebuild();
}

void HomeTimers::clearAllProgress() {
  if (!_mounted()) return;
  for (auto& [id, run] : _runs) run->_ticker.cancel();
  _runs.clear();
  if (_progress.empty()) return;
  for (auto& [id, value] : _progress) value->dispose();
  _progress.clear();
  _rebuild();
}

// --- engine events ---

void HomeTimers::noteEngineEvent() {
  if (!_mounted()) return;
  _engineEventsDirty = true;
  // Later events do not push the timer back: events at 0, 10 and 40 ms share the rebuild at about
  // 50 ms, and one at 60 ms arms the next.
  if (_engineEventRebuildTimer.isActive()) return;
  _engineEventRebuildTimer = afterAlive(kEngineRebuildMs, [this] {
    _engineEventRebuildTimer = {};
    if (!_mounted() || !_engineEventsDirty) return;
    // Cleared before the rebuild, so an event noted during it is kept for the next one.
    _engineEventsDirty = false;
    _rebuild();
  });
}

}  // namespace corvane
