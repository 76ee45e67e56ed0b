/*
 * Checks how far a cell's progress bar has filled at chosen moments, and what follows when it is
 * full. Starting progress uses the cell's trim or delay and the engine's duration, then virtual
 * time moves the bar, and the player's position corrects it where one is known. Completion and
 * engine events remove the bar, and a cell with triggerNext leads on to the next one after a short
 * gap. Durations and positions are in microseconds, while the loop advances in milliseconds.
 */
#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

class ProgressTest : public HomeTest {
 public:
  // Answers -1 for a cell without a bar, a value no bar has, so a missing bar cannot pass for an
  // empty one.
  double value(const std::string& id) const {
    const auto p = state->progressOf(id);
    return p ? p->value() : -1.0;
  }
  // A dispatch that starts the cell's progress, as the wait, motor and audio handlers do.
  void startsProgress(const std::string& id) {
    dispatcher->scripts[id] = [](SimpleCue cue, int, CueExecutionHost& host) -> Task<CueActionResult> {
      host.startCueProgress(cue);
      co_return CueActionResult::completed();
    };
  }
  void completes(const std::string& id) {
    engine.complete(id);
    loop.runUntilIdle();
  }
};

constexpr Micros kSecond = 1'000'000;

TEST_F(ProgressTest, ATrimmedCueFillsItsBarOverItsPlayedSpan) {
  struct Case {
    double startAt;
    double endAt;
    Millis span;
  };
  // Each sound lasts 10 s. An end of 0 means the natural end (10 - 2 = 8 s), and 2 to 6 gives 4 s.
  // An end before the start, as in 8 and 5, gives the 5 s from the beginning to that end, and an
  // end past the sound is cut to its 10 s.
  const std::vector<Case> cases = {{2, 0, 8000}, {2, 6, 4000}, {8, 5, 5000}, {0, 20, 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.startAt) + ".." + std::to_string(c.endAt));
    build();
    const SimpleCue cue = cueOf("a", CueType::audio, [&](auto& f) {
      f.startAt = c.startAt;
      f.endAt = c.endAt;
    });
    load({cue});
    engine.durations["a"] = 10 * kSecond;
    state->startCueProgress(cue);
    loop.runUntilIdle();
    // A bar starts at 0.05 rather than at zero, so it can be seen at once.
    EXPECT_DOUBLE_EQ(value("a"), 0.05);
    loop.advance(c.span / 2);
    EXPECT_NEAR(value("a"), 0.5, 0.04);
    // With the half already advanced this makes the span less 250 ms: the bar must not be full
    // yet.
    loop.advance(c.span / 2 - 250);
    EXPECT_LT(value("a"), 1.0);
    loop.advance(250);
    EXPECT_DOUBLE_EQ(value("a"), 1.0);
    // The full bar stays for a moment and is gone 200 ms later.
    loop.advance(200);
    EXPECT_EQ(state->progressOf("a"), nullptr);
  }
}

TEST_F(ProgressTest, ThePlayersPositionOfATrimmedCueMovesTheBarAhead) {
  const SimpleCue cue = cueOf("a", CueType::audio, [](auto& f) { f.startAt = 2; });
  load({cue});
  engine.durations["a"] = 10 * kSecond;
  state->startCueProgress(cue);
  loop.runUntilIdle();
  engine.positions["a"] = 7 * kSecond;  // five of the eight seconds played
  loop.advance(250);
  // The position counts from the start of the sound, so the trim comes off first: 7 - 2 = 5 s of a
  // span of 8 s, which is 0.625. By the clock alone only 250 ms would have passed.
  EXPECT_NEAR(value("a"), 0.625, 1e-9);
}

TEST_F(ProgressTest, ADurationLearntLaterIsWaitedForAndOneNeverLearntFallsBackTo180s) {
  const SimpleCue cue = cueOf("a");
  load({cue});
  state->startCueProgress(cue);
  loop.advance(450);
  engine.durations["a"] = 4 * kSecond;
  loop.advance(50);  // the poll at 500 ms finds it
  loop.advance(2000);
  EXPECT_NEAR(value("a"), 0.5, 0.07);
  loop.advance(2000);
  EXPECT_DOUBLE_EQ(value("a"), 1.0);

  build();
  const SimpleCue unknown = cueOf("u");
  load({unknown});
  state->startCueProgress(unknown);
  loop.advance(90'000);
  EXPECT_NEAR(value("u"), 0.48, 0.02);  // 87 s of 180 s after the 3 s of polling
  // A duration learnt after the fallback rescales the bar without restarting it: 87.25 s have run,
  // and over 100 s that gives 0.8725.
  engine.durations["u"] = 100 * kSecond;
  loop.advance(250);
  EXPECT_NEAR(value("u"), 0.8725, 0.01);
}

TEST_F(ProgressTest, ALoopingWaitRefillsItsBar) {
  const SimpleCue wait = cueOf("w", CueType::wait, [](auto& f) {
    f.delayMs = 3000;
    f.loop = true;
  });
  load({wait});
  state->startCueProgress(wait);
  loop.advance(1500);
  EXPECT_NEAR(value("w"), 0.5, 1e-9);
  loop.advance(1500);
  // At 3000 ms a wait without loop would be full; this one drops back to the starting 0.05 and
  // counts again, so 1500 ms later it is at half.
  EXPECT_DOUBLE_EQ(value("w"), 0.05);
  loop.advance(1500);
  EXPECT_NEAR(value("w"), 0.5, 1e-9);
}

TEST_F(ProgressTest, AWaitWithTriggerNextRunsTheNextCellWhenItsTimeIsUp) {
  load({cueOf("w", CueType::wait,
              [](auto& f) {
                f.delayMs = 3000;
                f.triggerNext = true;
              }),
        cueOf("b"), cueOf("c")});
  startsProgress("w");
  go();
  loop.advance(3000);
  EXPECT_TRUE(logged("AUTO_NEXT", "Timer concluído. Avançando (cascata)..."));
  // The wait is over at 3000 ms, but b follows only after a further gap of 100 ms, hence the 3100
  // checked below.
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"w"}));
  loop.advance(100);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"w", "b"}));
  EXPECT_EQ(dispatcher->dispatched.back().at, 3100);
}

TEST_F(ProgressTest, AutoNextFollowsACompletedSoundExceptInTheGridOrAfterAStop) {
  const auto next = [](SimpleCue::Fields& f) { f.triggerNext = true; };
  struct Case {
    const char* name;
    bool grid;
    bool stopWithin100Ms;
    bool runs;
  };
  for (const auto& c :
       std::vector<Case>{{"list", false, false, true}, {"grid", true, false, false}, {"stop", false, true, false}}) {
    SCOPED_TRACE(c.name);
    build();
    load({cueOf("a", CueType::audio, next), cueOf("b")});
    state->setGridMode(c.grid);
    completes("a");
    if (c.stopWithin100Ms) {
      // 60 ms lies inside the 100 ms gap, so the next cell is already due and the panic has to
      // cancel it.
      loop.advance(60);
      panic();
    }
    loop.advance(200);
    EXPECT_EQ(dispatcher->count("b"), c.runs ? 1u : 0u);
  }
}

TEST_F(ProgressTest, TheLastCellsAutoNextWrapsToTheFirstVisibleCell) {
  load({divider("d"), cueOf("x"), cueOf("last", CueType::audio, [](auto& f) { f.triggerNext = true; })});
  state->moveNeedleTo(3, false);
  completes("last");
  loop.advance(100);
  // The divider holds position 1, so wrapping round lands on x at 2.
  EXPECT_EQ(needle(), 2);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"x"}));
}

TEST_F(ProgressTest, EngineEventsClearTheBarAndABurstRebuildsOnce) {
  const SimpleCue cue = cueOf("a");
  load({cue, cueOf("b")});
  engine.durations["a"] = 10 * kSecond;
  for (const auto type : {EngineEventType::stopped, EngineEventType::error, EngineEventType::completed}) {
    state->startCueProgress(cue);
    loop.runUntilIdle();
    ASSERT_NE(state->progressOf("a"), nullptr);
    EngineEvent e;
    e.type = type;
    e.cueId = "a";
    e.message = "boom";
    engine.events().add(e);
    loop.runUntilIdle();
    EXPECT_EQ(state->progressOf("a"), nullptr) << toString(type);
  }
  EXPECT_EQ(banner(), "Error: boom");

  // Lets the redraws still owed for the events above happen before the count is taken.
  loop.advance(100);
  const auto before = state->rebuildCount();
  for (int i = 0; i < 10; ++i) {
    EngineEvent e;
    e.type = EngineEventType::preloaded;
    e.cueId = "b";
    engine.events().add(e);
    // Ten events 2 ms apart span 20 ms and must share one redraw.
    loop.advance(2);
  }
  loop.advance(100);
  EXPECT_EQ(state->rebuildCount() - before, 1u);
}

TEST_F(ProgressTest, AStopClearsEveryBar) {
  load({cueOf("w", CueType::wait, [](auto& f) { f.delayMs = 3000; }),
        cueOf("v", CueType::wait, [](auto& f) { f.delayMs = 5000; })});
  state->startCueProgress(state->cues()[0]);
  state->startCueProgress(state->cues()[1]);
  loop.advance(500);
  stop();
  // Both the values shown and the runs that advance them must go; a run left behind could still
  // act when its wait ends.
  EXPECT_TRUE(state->timers().progressNotifiers().empty());
  EXPECT_TRUE(state->timers().progressRuns().empty());
}

}  // namespace
}  // namespace corvane
