/*
 * Checks the timing rules of ManualLoop, a loop whose clock moves when the test advances it, so
 * nothing here waits for real time. Each test schedules callbacks, moves the clock and then
 * compares what ran and at which virtual time. Callbacks capture locals by reference, so those
 * locals have to outlive the advancing calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/manual_loop.h"

using namespace corvane;

TEST(ManualLoop, PostedWorkRunsBeforeTimersAndSameInstantTimersKeepSchedulingOrder) {
  ManualLoop loop;
  std::vector<std::string> order;
  loop.after(10, [&] { order.push_back("t10-a"); });
  loop.after(0, [&] { order.push_back("t0"); });
  loop.after(10, [&] {
    order.push_back("t10-b");
    loop.post([&] { order.push_back("posted-by-t10-b"); });
  });
  loop.after(10, [&] { order.push_back("t10-c"); });
  loop.post([&] { order.push_back("posted"); });

  // Posted work is drained between timers of the same instant too: the callback posted by t10-b
  // runs ahead of t10-c, although t10-c was scheduled earlier.
  loop.advance(10);
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "t0", "t10-a", "t10-b", "posted-by-t10-b", "t10-c"}));
  EXPECT_EQ(loop.now(), 10);
}

TEST(ManualLoop, CancellationDuringCallbacks) {
  ManualLoop loop;
  int fired = 0;
  Timer second;
  // A timer cancelled by an earlier callback of the same instant never fires.
  loop.after(5, [&] { second.cancel(); });
  second = loop.after(5, [&] { ++fired; });
  // A periodic timer may cancel itself from inside its own callback.
  int ticks = 0;
  Timer periodic;
  periodic = loop.every(2, [&] {
    if (++ticks == 3) periodic.cancel();
  });

  // The ticks fall at 2, 4 and 6; the third cancels the series, so the remaining 94 ms add none.
  loop.advance(100);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(periodic.isActive());
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(ManualLoop, TimerScheduledInCallbackFiresAtItsOwnTimeAndPeriodicKeepsCadence) {
  ManualLoop loop;
  std::vector<Millis> at;
  loop.after(10, [&] { loop.after(5, [&] { at.push_back(loop.now()); }); });
  loop.every(50, [&] { at.push_back(loop.now()); });
  loop.advance(120);
  // 15 is 10 + 5, counted from the outer callback's own time and not from the end of the advance;
  // the next periodic tick, 150, lies beyond 120.
  EXPECT_EQ(at, (std::vector<Millis>{15, 50, 100}));
}

TEST(ManualLoop, WallClockStepsAloneLeaveMonotonicTimeAndTimersUntouched) {
  ManualLoop loop(1000, 5'000'000);
  bool fired = false;
  loop.after(100, [&] { fired = true; });
  loop.setWallNow(4'000'000);  // the clock is set back an hour or so
  EXPECT_EQ(loop.now(), 1000);
  loop.advance(100);
  EXPECT_TRUE(fired);
  EXPECT_EQ(loop.now(), 1100);
  EXPECT_EQ(loop.wallNow(), 4'000'100);
}

TEST(ManualLoop, AdvanceUntilIdleRunsChainsOfTimers) {
  ManualLoop loop;
  int count = 0;
  std::function<void()> again = [&] {
    if (++count < 4) loop.after(250, again);
  };
  loop.after(250, again);
  EXPECT_EQ(loop.advanceUntilIdle(), 1000);
  EXPECT_EQ(count, 4);
}
