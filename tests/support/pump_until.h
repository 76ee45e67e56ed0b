#pragma once

#include <chrono>
#include <thread>

#include "base/loop.h"
#include "tests/support/manual_loop.h"

namespace corvane::testing {

// What pumpUntil saw: whether its condition came, and the loop time that took.
struct Pumped {
  bool done = false;
  Millis took = 0;  // until the condition held; the whole bound when it never did
  explicit operator bool() const { return done; }
};

// Moves a manual loop at the pace of real time, in steps of `stepMs`, until `done` holds or
// `boundMs` of loop time have gone by. For work that real threads do beside the loop (a
// driver's callbacks, a sound server, an open on a thread of its own): the loop's timers see
// the time those threads take, and the threads get that time to do it.
template <typename Done>
Pumped pumpUntil(ManualLoop& loop, Millis boundMs, Done done, Millis stepMs = 10) {
  for (Millis t = 0; t < boundMs; t += stepMs) {
    if (done()) return {true, t};
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    loop.advance(stepMs);
  }
  return {static_cast<bool>(done()), boundMs};
}

}  // namespace corvane::testing
