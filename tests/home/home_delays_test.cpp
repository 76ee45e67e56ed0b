/*
 * Checks how a cue's start delay becomes a start, a countdown in seconds and GO flashes, measured
 * in milliseconds on a loop clock the tests move by hand. The timing tests load cells, hook a
 * Watch onto the state, ask for a delayed start, then advance the clock and compare what was
 * recorded. The Watch must be hooked up before the request, because the first countdown value
 * comes at that same moment. Other tests cut the wait short or expect a refusal.
 */
#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

// The countdown of one cue and the GO flashes of the screen, as the views would see them.
struct Watch {
  // Loop time and value of each change; nullopt marks the moment the countdown is cleared.
  std::vector<std::pair<Millis, std::optional<int>>> countdown;
  std::vector<Millis> goFlashes;
  // Declared after the vectors, so the subscriptions are destroyed before the lists their
  // callbacks write to.
  Subscription countdownSub;
  Subscription rebuildSub;
};

class DelayTest : public HomeTest {
 public:
  std::unique_ptr<Watch> watch(const std::string& cueId) {
    auto w = std::make_unique<Watch>();
    // The callbacks keep this address, so the Watch lives on the heap and stays put when the
    // unique_ptr is returned.
    Watch* raw = w.get();
    w->countdownSub = state->countdownNotifierFor(cueId)->listen(
        [this, raw](const std::optional<int>& v) { raw->countdown.emplace_back(loop.now(), v); });
    // The listener may run several times during one flash; remembering the last visibility counts
    // only the change from hidden to visible.
    auto wasVisible = std::make_shared<bool>(false);
    w->rebuildSub = state->listen([this, raw, wasVisible] {
      const auto& n = state->notices();
      const bool goFlash = n.flashVisible() && n.flashType() == HomeCommandFlashType::go;
      if (goFlash && !*wasVisible) raw->goFlashes.push_back(loop.now());
      *wasVisible = goFlash;
    });
    return w;
  }

  std::vector<Millis> startTimes(const std::string& cueId) const {
    std::vector<Millis> out;
    for (const auto& d : dispatcher->dispatched) {
      if (d.cueId == cueId) out.push_back(d.at);
    }
    return out;
  }

  void loadDelayed(std::int64_t delayMs) {
    load({cueOf("c", CueType::audio, [delayMs](auto& f) { f.delayMs = delayMs; }), cueOf("b")}, "pl1",
         [](HomeSettings& s) { s.flashOnGo = true; });
  }
};

using Countdown = std::vector<std::pair<Millis, std::optional<int>>>;

TEST_F(DelayTest, DelayBoundariesGiveTheirCountdownsAndFlashes) {
  struct Case {
    std::int64_t delay;
    Millis starts;
    Countdown countdown;
    std::vector<Millis> flashes;
  };
  // Seconds left are rounded up: with 2500, the display shows 3, then 2 at 1500 left and 1 at 500
  // left. Flashes go with the last three seconds, so 5000 first flashes at 2000. A delay of 1000
  // shows its 1 without a flash.
  const std::vector<Case> cases = {
      {20, 0, {}, {}},
      {21, 21, {}, {}},
      {1000, 1000, {{0, 1}, {1000, std::nullopt}}, {}},
      {2500, 2500, {{0, 3}, {1000, 2}, {2000, 1}, {2500, std::nullopt}}, {0, 1000, 2000}},
      {5000, 5000, {{0, 5}, {1000, 4}, {2000, 3}, {3000, 2}, {4000, 1}, {5000, std::nullopt}}, {2000, 3000, 4000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("delay " + std::to_string(c.delay));
    build();
    loadDelayed(c.delay);
    const Millis t0 = loop.now();
    auto w = watch("c");
    state->executeWithDelay("c");
    loop.runUntilIdle();
    loop.advance(6000);
    std::vector<Millis> starts;
    for (auto t : startTimes("c")) starts.push_back(t - t0);
    EXPECT_EQ(starts, std::vector<Millis>{c.starts});
    Countdown seen;
    for (auto [t, v] : w->countdown) seen.emplace_back(t - t0, v);
    EXPECT_EQ(seen, c.countdown);
    std::vector<Millis> flashes;
    for (auto t : w->goFlashes) flashes.push_back(t - t0);
    EXPECT_EQ(flashes, c.flashes);
  }
}

TEST_F(DelayTest, AStopBeforeTheStartCancelsTheStartTheTicksAndTheFlashes) {
  loadDelayed(5000);
  auto w = watch("c");
  state->executeWithDelay("c");
  loop.advance(2500);
  stop();
  EXPECT_EQ(state->countdownNotifierFor("c")->value(), std::nullopt);
  // Counted after the stop, because clearing the countdown is itself recorded as a change.
  const std::size_t flashesBefore = w->goFlashes.size();
  const std::size_t ticksBefore = w->countdown.size();
  loop.advance(5000);
  EXPECT_TRUE(startTimes("c").empty());
  EXPECT_EQ(w->goFlashes.size(), flashesBefore);
  EXPECT_EQ(w->countdown.size(), ticksBefore);
  EXPECT_TRUE(logged("DELAY", "CANCELLED_ALL"));
  EXPECT_TRUE(state->timers().keyedTimers().empty());
}

// Two pending starts of one cue: the countdown always shows the sooner one's seconds, and
// goes on with the later one's when the sooner has started.
TEST_F(DelayTest, TwoPendingStartsOfOneCueCountDownTheSoonerOne) {
  loadDelayed(0);
  auto w = watch("c");
  state->scheduleDelayedStart("c", 5000);
  state->scheduleDelayedStart("c", 2000);
  loop.runUntilIdle();
  loop.advance(6000);
  // At 2000 the sooner start goes and the later one has 3000 left, so the value rises from 1 to 3.
  const Countdown expected = {{0, 5}, {0, 2}, {1000, 1}, {2000, 3}, {3000, 2}, {4000, 1}, {5000, std::nullopt}};
  EXPECT_EQ(w->countdown, expected);
  ASSERT_EQ(startTimes("c").size(), 2u);
  EXPECT_EQ(startTimes("c")[1] - startTimes("c")[0], 3000);
}

TEST_F(DelayTest, ACellRemovedDuringItsDelayDoesNotStartAndItsCountdownClears) {
  loadDelayed(3000);
  state->executeWithDelay("c");
  loop.advance(1500);
  // Replaced at 1500; the next advance ends at 4500, past the start that was due at 3000.
  state->replaceCueAt(0, cueOf("other"));
  loop.advance(3000);
  EXPECT_TRUE(startTimes("c").empty());
  EXPECT_TRUE(dispatchedIds().empty());
  EXPECT_EQ(state->countdownNotifierFor("c")->value(), std::nullopt);
  EXPECT_FALSE(state->hasPendingDelayTimers("c"));
}

TEST_F(DelayTest, AProtectedCueWaitingOnItsDelayBlocksGo) {
  load({cueOf("p", CueType::audio,
              [](auto& f) {
                f.delayMs = 2000;
                f.protectUntilFinished = true;
              }),
        cueOf("b")});
  EXPECT_EQ(go(), true);
  // Only 150 of the 2000 ms have passed: the first GO was accepted and nothing is dispatched yet,
  // but the protection already holds.
  loop.advance(150);
  EXPECT_EQ(go(), false);
  EXPECT_EQ(banner(), "GO ignored: T-p must finish. STOP remains available.");
  EXPECT_TRUE(dispatchedIds().empty());
}

TEST_F(DelayTest, ACellWithTheNextDelayIsRefusedWithItsNotice) {
  load({cueOf("n", CueType::audio, [](auto& f) { f.nextDelayMs = 10; })});
  state->executeWithDelay("n");
  loop.runUntilIdle();
  EXPECT_EQ(banner(), "Esta célula usa encadeamento DEV. Ative Melhorias de palco (DEV) e reabra o aplicativo.");
  EXPECT_TRUE(dispatchedIds().empty());
}

}  // namespace
}  // namespace corvane
