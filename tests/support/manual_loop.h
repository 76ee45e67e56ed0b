#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "base/loop.h"

namespace corvane {

// Virtual time for tests. Posted work runs before timers; timers due at the same instant
// fire in the order they were scheduled. Nothing here sleeps except waitForExternal, which
// blocks until another thread has posted something (for background work).
class ManualLoop final : public Loop {
 public:
  explicit ManualLoop(Millis start = 0, Millis wallStart = 1'700'000'000'000);

  void post(std::function<void()> fn) override;
  Timer after(Millis delay, std::function<void()> fn) override;
  Timer every(Millis interval, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  bool isActive(TimerId id) const override;
  Millis now() const override { return _now; }
  Millis wallNow() const override { return _wall; }
  void postFromAnyThread(std::function<void()> fn) override;

  // Runs posted work and the timers already due, without moving time.
  void runUntilIdle();
  // Moves time forward by ms, firing every timer that falls due on the way.
  void advance(Millis ms);
  // Moves time until no timer is pending or the limit is reached; returns the time moved.
  Millis advanceUntilIdle(Millis limit = 3'600'000);
  // Sets the wall clock alone (a wall-clock step); monotonic time is untouched.
  void setWallNow(Millis wall) { _wall = wall; }

  // Blocks (real time) until work posted from another thread arrives, then runs it.
  bool waitForExternal(std::chrono::milliseconds maxWait = std::chrono::seconds(10));

  std::size_t pendingTimers() const { return _timers.size(); }

 private:
  struct Entry {
    TimerId id;
    Millis interval;  // 0 for one-shot
    std::function<void()> fn;
  };
  using Key = std::pair<Millis, std::uint64_t>;  // (due, scheduling order)

  Timer schedule(Millis delay, Millis interval, std::function<void()> fn);
  bool runPosted();
  bool drainExternal();
  bool fireNextDue(Millis until);

  Millis _now;
  Millis _wall;
  std::uint64_t _seq = 0;
  TimerId _nextId = 1;
  std::deque<std::function<void()>> _posted;
  std::map<Key, Entry> _timers;
  std::unordered_map<TimerId, Key> _keyOf;

  mutable std::mutex _externalMutex;
  std::condition_variable _externalCv;
  std::deque<std::function<void()>> _external;
  // Whether _external may hold work, read without the lock: a loop that turns without
  // sleeping (the benchmarks') would otherwise take the lock on every turn and contend with
  // every thread that posts, and a post would wait for the loop's turn of the lock.
  std::atomic<bool> _externalPending{false};
};

}  // namespace corvane
