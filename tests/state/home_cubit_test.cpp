/*
 * Checks the rules that gate the home screen's actions: the minimum interval between GOs, the
 * dropping of repeated stop-all requests, the guard against running the GO logic twice at once,
 * and the pause cell. Calls act on the state at once, so a test reads it straight after the call.
 * The manual loop offers an elapsed time and a separate wall clock, and intervals must depend on
 * the first alone. Changes that leave the state equal are not published.
 */
#include "app/state/home_cubit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/manual_loop.h"

using namespace corvane;

namespace {

class HomeCubitTest : public ::testing::Test {
 protected:
  HomeCubitTest() {
    _sub = cubit.listen([this](const HomeState& s) { published.push_back(s); });
  }

  ManualLoop loop{10'000};
  HomeCubit cubit{loop};
  std::vector<HomeState> published;

 private:
  Subscription _sub;
};

TEST_F(HomeCubitTest, CanGoAroundTheMinimumInterval) {
  EXPECT_TRUE(cubit.canGo(0.5));  // before any GO
  cubit.markGoAction();
  EXPECT_FALSE(cubit.canGo(0.5));
  loop.advance(300);
  EXPECT_FALSE(cubit.canGo(0.5));
  // 300 + 199 = 499 ms is still one short of the 0.5 s. The next millisecond makes 500, and the
  // comparison includes the limit.
  loop.advance(199);
  EXPECT_FALSE(cubit.canGo(0.5));
  loop.advance(1);
  EXPECT_TRUE(cubit.canGo(0.5));  // exactly the interval passes
  EXPECT_TRUE(cubit.canGo(0.0));
  // Comparisons with NaN are false, so the answer is no although the time has passed. Turning the
  // check round into "not less than" would let NaN through.
  EXPECT_FALSE(cubit.canGo(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(published.size(), 1u);  // canGo publishes nothing
}

TEST_F(HomeCubitTest, WallClockStepsNeverHoldUpGoOrSwallowStop) {
  cubit.markGoAction();
  ASSERT_TRUE(cubit.tryMarkStopAll(false));
  // A time sync throws the wall clock an hour back, then a day forward.
  loop.setWallNow(loop.wallNow() - 3'600'000);
  // By the wall clock nearly an hour is now missing, yet 500 ms have elapsed, enough for the GO
  // interval and for the 200 ms stop-all window.
  loop.advance(500);
  EXPECT_TRUE(cubit.canGo(0.5));
  EXPECT_TRUE(cubit.tryMarkStopAll(false));
  loop.setWallNow(loop.wallNow() + 86'400'000);
  loop.advance(100);
  // Neither does a jump forward fake an elapsed interval.
  EXPECT_FALSE(cubit.tryMarkStopAll(false));
  cubit.markGoAction();
  EXPECT_FALSE(cubit.canGo(0.5));
}

TEST_F(HomeCubitTest, StopAllDeduplicatesWithin200Ms) {
  // The first one after creation always passes.
  EXPECT_TRUE(cubit.tryMarkStopAll(false));
  const auto first = cubit.state().lastStopAllTimestamp();
  loop.advance(100);
  EXPECT_FALSE(cubit.tryMarkStopAll(false));
  // A dropped request leaves the timestamp alone, so the window runs from the last accepted one.
  // If it moved, a steady stream of requests could hold off the next stop for good.
  EXPECT_EQ(cubit.state().lastStopAllTimestamp(), first);
  EXPECT_TRUE(cubit.tryMarkStopAll(true));  // panic is never dropped
  EXPECT_EQ(cubit.state().lastStopAllTimestamp(), loop.now());
  // The panic stop restarted the window, so these 199 ms count from it and not from the first
  // stop, which is 299 ms back by now.
  loop.advance(199);
  EXPECT_FALSE(cubit.tryMarkStopAll(false));
  loop.advance(1);
  EXPECT_TRUE(cubit.tryMarkStopAll(false));
}

TEST_F(HomeCubitTest, GoLogicReentryGuard) {
  EXPECT_TRUE(cubit.tryStartGoLogic());
  // The second start is refused until finishGoLogic is called, so whoever got true must call it on
  // each way out or GO stays blocked.
  EXPECT_FALSE(cubit.tryStartGoLogic());
  EXPECT_TRUE(cubit.state().goLogicRunning());
  cubit.finishGoLogic();
  EXPECT_FALSE(cubit.state().goLogicRunning());
  const auto count = published.size();
  cubit.finishGoLogic();  // not running: nothing to publish
  EXPECT_EQ(published.size(), count);
  EXPECT_TRUE(cubit.tryStartGoLogic());
}

TEST_F(HomeCubitTest, PauseCellAndDelayEpoch) {
  cubit.clearPauseCell();
  EXPECT_TRUE(published.empty());

  cubit.activatePauseCell({"a", "b"});
  EXPECT_TRUE(cubit.state().isPauseCellActive());
  EXPECT_EQ(cubit.state().pausedTargetIds(), (std::vector<std::string>{"a", "b"}));
  cubit.activatePauseCell({"a", "b"});  // equal state: not published again
  EXPECT_EQ(published.size(), 1u);
  cubit.clearPauseCell();
  EXPECT_FALSE(cubit.state().isPauseCellActive());
  EXPECT_TRUE(cubit.state().pausedTargetIds().empty());

  // An inactive cell that still lists ids is cleared too.
  cubit.activatePauseCell({});
  cubit.clearPauseCell();
  EXPECT_FALSE(cubit.state().isPauseCellActive());

  for (int i = 0; i < 3; ++i) cubit.bumpDelayEpoch();
  EXPECT_EQ(cubit.state().delayEpoch(), 3);
}

TEST(HomeStateTest, CopyTellsAnExplicitNothingFromAFieldNotGiven) {
  // The field is an optional inside another optional: left out means keep, while given but empty
  // means clear. That is why the values below are spelled out as std::optional<Millis>.
  const HomeState marked = HomeState().copyWith({.lastGoActionAt = std::optional<Millis>(42)});
  EXPECT_EQ(marked.copyWith({.delayEpoch = 1}).lastGoActionAt(), std::optional<Millis>(42));
  EXPECT_FALSE(marked.copyWith({.lastGoActionAt = std::optional<Millis>()}).lastGoActionAt().has_value());
  EXPECT_NE(marked, HomeState());
  EXPECT_EQ(marked, HomeState().copyWith({.lastGoActionAt = std::optional<Millis>(42)}));
}

}  // namespace
