#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/home/home_timers.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

SimpleCue waitCue(const std::string& id) {
  return SimpleCue(SimpleCue::Fields{.id = id, .type = CueType::wait});
}

// The timers part alone, on virtual time: no controller, no engine.
struct HomeTimersTest : ::testing::Test {
  ManualLoop loop;
  bool mounted = true;
  int rebuilds = 0;
  std::unique_ptr<HomeTimers> timers =
      std::make_unique<HomeTimers>(loop, [this] { ++rebuilds; }, [this] { return mounted; });

  std::shared_ptr<CueProgressRun> runOf(const std::string& cueId) {
    auto run = std::make_shared<CueProgressRun>(waitCue(cueId));
    run->value = timers->progressOf(cueId);
    return run;
  }
};

TEST_F(HomeTimersTest, ATokenCountsUntilItsTimersStopCountingAndARearmedKeyFiresOnce) {
  const TimerToken first = timers->openDelayGroup("c");
  const TimerToken second = timers->openDelayGroup("c");
  EXPECT_NE(first.key, second.key);  // every delayed start is a group of its own
  EXPECT_TRUE(timers->tokenHolds(first.key, first.value));
  EXPECT_TRUE(timers->tokenHolds(second.key, second.value));

  // An auto-next armed again makes the earlier one stale; only the last timer under a key fires.
  const TimerToken staleNext = timers->renewAutoNext("c");
  std::vector<std::string> fired;
  timers->arm(staleNext.key, HomeTimers::kAutoNextMs, [&] { fired.push_back("stale"); });
  const TimerToken next = timers->renewAutoNext("c");
  EXPECT_EQ(next.key, staleNext.key);
  EXPECT_FALSE(timers->tokenHolds(staleNext.key, staleNext.value));
  timers->arm(next.key, HomeTimers::kAutoNextMs, [&] {
    // The key is gone before its callback runs, so the callback may arm it again.
    EXPECT_FALSE(timers->keyedTimers().contains(next.key));
    fired.push_back("next");
  });
  loop.advance(HomeTimers::kAutoNextMs);
  EXPECT_EQ(fired, std::vector<std::string>{"next"});
  EXPECT_TRUE(timers->tokenHolds(next.key, next.value));

  // Closing a group takes its token and its timers, and leaves the other group alone.
  timers->arm(first.key + ":main", 1000, [&] { fired.push_back("first"); });
  timers->arm(second.key + ":main", 1000, [&] { fired.push_back("second"); });
  timers->closeDelayGroup(first.key, "c");
  EXPECT_FALSE(timers->tokenHolds(first.key, first.value));
  EXPECT_TRUE(timers->hasPendingDelayTimers("c"));

  // A STOP: nothing armed fires, and no token captured before it counts any more.
  timers->arm(next.key, HomeTimers::kAutoNextMs, [&] { fired.push_back("late"); });
  timers->cancelAll();
  EXPECT_TRUE(timers->keyedTimers().empty());
  EXPECT_FALSE(timers->tokenHolds(second.key, second.value));
  EXPECT_FALSE(timers->tokenHolds(next.key, next.value));
  loop.advance(5000);
  EXPECT_EQ(fired, std::vector<std::string>{"next"});
}

TEST_F(HomeTimersTest, PendingDelayTimersAreTheCuesOwnDelayedStartsOnly) {
  const TimerToken c = timers->openDelayGroup("c");
  timers->arm(c.key + ":main", 1000, [] {});
  timers->arm(timers->renewAutoNext("cc").key, HomeTimers::kAutoNextMs, [] {});
  EXPECT_TRUE(timers->hasPendingDelayTimers("c"));
  // Neither a cue whose id holds the other's nor an auto-next is a pending delayed start.
  EXPECT_FALSE(timers->hasPendingDelayTimers("cc"));
  EXPECT_FALSE(timers->hasPendingDelayTimers("1:c"));
  loop.advance(1000);
  EXPECT_FALSE(timers->hasPendingDelayTimers("c"));
}

TEST_F(HomeTimersTest, ACuesCountdownIsTheSoonestOfItsDelayedStarts) {
  auto countdown = timers->countdownNotifierFor("c");
  EXPECT_EQ(countdown->value(), std::nullopt);
  const TimerToken later = timers->openDelayGroup("c");
  const TimerToken sooner = timers->openDelayGroup("c");
  const TimerToken other = timers->openDelayGroup("d");
  timers->startCountdown(later.key, "c", 5);
  EXPECT_EQ(countdown->value(), 5);
  timers->startCountdown(sooner.key, "c", 2);
  timers->startCountdown(other.key, "d", 1);
  EXPECT_EQ(countdown->value(), 2);
  timers->tickCountdown(later.key, "c", 4);
  timers->tickCountdown(sooner.key, "c", 1);
  EXPECT_EQ(countdown->value(), 1);

  // The sooner one started: the countdown goes on with what the other has left.
  timers->tickCountdown(sooner.key, "c", 0);
  EXPECT_EQ(countdown->value(), 4);
  timers->closeDelayGroup(sooner.key, "c");
  EXPECT_EQ(countdown->value(), 4);
  timers->closeDelayGroup(later.key, "c");
  EXPECT_EQ(countdown->value(), std::nullopt);
  EXPECT_EQ(timers->countdownNotifierFor("d")->value(), 1);

  // A STOP shows none everywhere; the notifiers the views hold stay.
  timers->cancelAll();
  EXPECT_EQ(timers->countdownNotifierFor("d")->value(), std::nullopt);
  EXPECT_EQ(timers->countdownNotifierFor("c"), countdown);
  timers->tickCountdown(other.key, "d", 1);  // a tick of a cancelled group brings nothing back
  EXPECT_EQ(timers->countdownNotifierFor("d")->value(), std::nullopt);
}

TEST_F(HomeTimersTest, ACueHasOneProgressValueAndOneTickingRun) {
  auto firstValue = timers->openProgress("w");
  EXPECT_DOUBLE_EQ(firstValue->value(), HomeTimers::kProgressStartValue);
  auto first = runOf("w");
  int firstTicks = 0;
  timers->startTicking(first, [&](CueProgressRun&) {
    ++firstTicks;
    return true;
  });
  loop.advance(HomeTimers::kProgressTickMs * 2);
  EXPECT_EQ(firstTicks, 2);

  // Started again: the old run stops ticking and its value is disposed.
  auto secondValue = timers->openProgress("w");
  EXPECT_TRUE(firstValue->disposed());
  EXPECT_FALSE(first->ticking());
  // A run replaced without a new value stops ticking too.
  auto stale = runOf("w");
  int staleTicks = 0;
  timers->startTicking(stale, [&](CueProgressRun&) {
    ++staleTicks;
    return true;
  });
  auto second = runOf("w");
  int secondTicks = 0;
  timers->startTicking(second, [&](CueProgressRun& run) {
    run.value->set(1.0);
    return ++secondTicks < 3;  // the run's end
  });
  EXPECT_FALSE(stale->ticking());
  EXPECT_TRUE(second->ticking());
  loop.advance(HomeTimers::kProgressTickMs * 6);
  EXPECT_EQ(firstTicks, 2);
  EXPECT_EQ(staleTicks, 0);
  EXPECT_EQ(secondTicks, 3);
  EXPECT_FALSE(second->ticking());
  EXPECT_EQ(timers->progressRuns().size(), 1u);

  // A full bar goes a moment later, unless it was started again meanwhile.
  timers->clearWhenFull("w", secondValue);
  loop.advance(HomeTimers::kProgressClearMs);
  EXPECT_EQ(timers->progressOf("w"), nullptr);
  EXPECT_TRUE(timers->progressRuns().empty());
  auto full = timers->openProgress("w");
  full->set(1.0);
  timers->clearWhenFull("w", full);
  auto again = timers->openProgress("w");
  again->set(1.0);
  loop.advance(HomeTimers::kProgressClearMs);
  EXPECT_EQ(timers->progressOf("w"), again);
}

TEST_F(HomeTimersTest, ProgressIsClearedOnlyWhileTheScreenIsShownAndRedrawsOnlyWhenABarWent) {
  timers->openProgress("a");
  timers->openProgress("b");
  auto run = runOf("a");
  timers->startTicking(run, [](CueProgressRun&) { return true; });
  const int before = rebuilds;
  timers->clearProgress("none");
  EXPECT_EQ(rebuilds, before);

  mounted = false;
  timers->clearProgress("a");
  timers->clearAllProgress();
  EXPECT_NE(timers->progressOf("a"), nullptr);
  EXPECT_TRUE(run->ticking());

  mounted = true;
  auto b = timers->progressOf("b");
  timers->clearAllProgress();
  EXPECT_TRUE(timers->progressNotifiers().empty());
  EXPECT_TRUE(b->disposed());
  EXPECT_FALSE(run->ticking());
  EXPECT_EQ(rebuilds, before + 1);
  timers->clearAllProgress();
  EXPECT_EQ(rebuilds, before + 1);
}

TEST_F(HomeTimersTest, ABurstOfEngineEventsRedrawsOncePerInterval) {
  for (int i = 0; i < 10; ++i) {
    timers->noteEngineEvent();
    loop.advance(2);
  }
  EXPECT_EQ(rebuilds, 0);
  loop.advance(HomeTimers::kEngineRebuildMs - 20);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_FALSE(timers->engineEventsDirty());
  loop.advance(HomeTimers::kEngineRebuildMs * 4);
  EXPECT_EQ(rebuilds, 1);

  timers->noteEngineEvent();
  mounted = false;  // the screen went before the interval ended
  loop.advance(HomeTimers::kEngineRebuildMs);
  timers->noteEngineEvent();
  loop.advance(HomeTimers::kEngineRebuildMs);
  EXPECT_EQ(rebuilds, 1);
}

TEST_F(HomeTimersTest, NoTimerFiresOnceThePartIsClosedOrGone) {
  int fired = 0;
  timers->arm(timers->openDelayGroup("c").key + ":main", 1000, [&] { ++fired; });
  auto value = timers->openProgress("w");
  auto run = runOf("w");
  timers->startTicking(run, [&](CueProgressRun&) {
    ++fired;
    return true;
  });
  auto countdown = timers->countdownNotifierFor("c");
  timers->noteEngineEvent();
  const int before = rebuilds;
  timers->close();
  EXPECT_TRUE(value->disposed());
  EXPECT_TRUE(countdown->disposed());
  loop.advance(5000);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(rebuilds, before);

  timers = std::make_unique<HomeTimers>(loop, [this] { ++rebuilds; }, [this] { return mounted; });
  timers->arm("auto_next:c", HomeTimers::kAutoNextMs, [&] { ++fired; });
  timers->openProgress("w");
  timers->clearWhenFull("w", timers->progressOf("w"));
  timers.reset();
  loop.advance(5000);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

}  // namespace
}  // namespace corvane
