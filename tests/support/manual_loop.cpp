/*
 * Runs callbacks on a clock that moves only when told to. Posted work waits in a queue, and timers
 * sit in a map ordered by due time and then by scheduling number, with a second map from timer id
 * to key so that a timer can be cancelled. Work from other threads enters a locked queue and is
 * moved to the posted queue before it runs. Each timer that fires first moves both clocks to its
 * due time, so callbacks see the moment they were scheduled for.
 */
#include "tests/support/manual_loop.h"

namespace corvane {

ManualLoop::ManualLoop(Millis start, Millis wallStart) : _now(start), _wall(wallStart) {}

void ManualLoop::post(std::function<void()> fn) { _posted.push_back(std::move(fn)); }

Timer ManualLoop::after(Millis delay, std::function<void()> fn) {
  return schedule(delay, 0, std::move(fn));
}

Timer ManualLoop::every(Millis interval, std::function<void()> fn) {
  // An interval of 0 marks a one-shot timer, so a repeat is raised to at least 1. The first firing
  // still uses the given delay: every(0) is due at once, then each millisecond.
  return schedule(interval, interval < 1 ? 1 : interval, std::move(fn));
}

Timer ManualLoop::schedule(Millis delay, Millis interval, std::function<void()> fn) {
  const TimerId id = _nextId++;
  const Key key{_now + (delay < 0 ? 0 : delay), _seq++};
  _timers.emplace(key, Entry{id, interval, std::move(fn)});
  _keyOf.emplace(id, key);
  return Timer(this, id);
}

void ManualLoop::cancel(TimerId id) {
  auto it = _keyOf.find(id);
  if (it == _keyOf.end()) return;
  _timers.erase(it->second);
  _keyOf.erase(it);
}

bool ManualLoop::isActive(TimerId id) const { return _keyOf.count(id) != 0; }

void ManualLoop::postFromAnyThread(std::function<void()> fn) {
  {
    std::lock_guard lock(_externalMutex);
    _external.push_back(std::move(fn));
    _externalPending.store(true, std::memory_order_release);
  }
  _externalCv.notify_all();
}

bool ManualLoop::drainExternal() {
  if (!_externalPending.load(std::memory_order_acquire)) return false;
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(_externalMutex);
    batch.swap(_external);
    // Cleared under the same lock as the swap, so a later post sets it again and is not missed.
    _externalPending.store(false, std::memory_order_relaxed);
  }
  for (auto& fn : batch) _posted.push_back(std::move(fn));
  return !batch.empty();
}

bool ManualLoop::runPosted() {
  bool ran = false;
  drainExternal();
  while (!_posted.empty()) {
    auto fn = std::move(_posted.front());
    // Removed before the call, because fn may post more work to this queue.
    _posted.pop_front();
    fn();
    ran = true;
    drainExternal();
  }
  return ran;
}

bool ManualLoop::fireNextDue(Millis until) {
  if (_timers.empty()) return false;
  auto it = _timers.begin();
  if (it->first.first > until) return false;
  const Key key = it->first;
  Entry entry = std::move(it->second);
  _timers.erase(it);
  _keyOf.erase(entry.id);
  if (key.first > _now) {
    _wall += key.first - _now;
    _now = key.first;
  }
  if (entry.interval > 0) {
    // Re-arm before the callback so that the callback can cancel its own timer.
    const Key next{key.first + entry.interval, _seq++};
    // A copy stays behind for the call below: cancelling from inside the callback destroys only
    // the one in the map.
    auto fn = entry.fn;
    _timers.emplace(next, Entry{entry.id, entry.interval, std::move(fn)});
    _keyOf.emplace(entry.id, next);
  }
  entry.fn();
  return true;
}

void ManualLoop::runUntilIdle() {
  for (;;) {
    runPosted();
    if (!fireNextDue(_now)) break;
  }
  runPosted();
}

void ManualLoop::advance(Millis ms) {
  // Fixed before anything runs. From 0 with a repeat of 10, advance(25) fires at 10 and 20, then
  // stops at 25.
  const Millis target = _now + (ms < 0 ? 0 : ms);
  runPosted();
  while (fireNextDue(target)) runPosted();
  if (target > _now) {
    _wall += target - _now;
    _now = target;
  }
  runUntilIdle();
}

Millis ManualLoop::advanceUntilIdle(Millis limit) {
  const Millis start = _now;
  runUntilIdle();
  while (!_timers.empty() && _timers.begin()->first.first <= start + limit) {
    fireNextDue(start + limit);
    runPosted();
  }
  // Time stops at the last timer fired, not at the limit: a repeat of 30 with a limit of 100 gives
  // 90.
  return _now - start;
}

bool ManualLoop::waitForExternal(std::chrono::milliseconds maxWait) {
  if (maxWait.count() <= 0 && !_externalPending.load(std::memory_order_acquire)) return false;
  {
    std::unique_lock lock(_externalMutex);
    if (!_externalCv.wait_for(lock, maxWait, [this] { return !_external.empty(); })) return false;
  }
  // The lock is released by now; draining takes the same mutex and would deadlock otherwise.
  runUntilIdle();
  return true;
}

}  // namespace corvane
