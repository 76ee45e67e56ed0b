/*
 * Checks how a STOP, a panic and a single-cue stop spread from the home state to the audio engine,
 * the companion mirror, the lamp and the dispatcher. The tests load a list through the fixture,
 * issue the command and then compare the calls those collaborators recorded, along with logs,
 * notices and progress. The stop fade setting picks the path: above zero the engine fades out, at
 * zero it cuts as a panic does. Tasks run on the manual loop, so it has to be drained before
 * results are read.
 */
#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

using StopTest = HomeTest;

// Starts the cue straight on the engine instead of through go(), so it leaves no entry in
// dispatchedIds().
void play(HomeTest& t, const std::string& id) {
  t.start(t.engine.play(id, {}));
  t.loop.runUntilIdle();
}

TEST_F(StopTest, AMusicalStopFadesEveryOutputOverTheSettingsFade) {
  load({cueOf("a"), cueOf("b")}, "pl1", [](HomeSettings& s) { s.globalStopFadeSeconds = 2; });
  mirror.companion = true;
  play(*this, "a");
  // Opens a progress value first, so the nullptr check below shows that the stop removed it.
  state->startCueProgress(state->cues()[0]);
  stop();
  EXPECT_TRUE(engine.called("fadeOutAll:2"));
  EXPECT_FALSE(engine.called("panicStopAll"));
  EXPECT_EQ(mirror.calls.back(), "stop:*:2");
  EXPECT_EQ(lamp.calls, (std::vector<std::string>{"stop:*:2"}));
  EXPECT_EQ(dispatcher->stopAllModulesCount, 1);
  EXPECT_TRUE(logged("STOP", "🎚️ STOP musical com fade (2.0s)"));
  EXPECT_EQ(state->progressOf("a"), nullptr);
  EXPECT_EQ(state->delayEpoch(), 2);  // the load's reset, then this STOP
}

TEST_F(StopTest, AStopFadeOfZeroMakesTheStopAPanic) {
  // The fixture's default stop fade is zero, which is what sends stop() down the panic path here.
  load({cueOf("a")});
  play(*this, "a");
  stop();
  EXPECT_TRUE(engine.called("panicStopAll"));
  EXPECT_FALSE(engine.called("fadeOutAll:0"));
  EXPECT_TRUE(logged("STOP", "⛔ PÂNICO ACIONADO — corte imediato de tudo"));
  EXPECT_EQ(lamp.calls, (std::vector<std::string>{"stop:*:0"}));
}

TEST_F(StopTest, ASecondStopWithin200MsOnlyFlashesButPanicAlwaysRuns) {
  struct Case {
    const char* name;
    bool panic;
    Millis gap;
    std::size_t runs;
  };
  // The window excludes its upper bound: 150 ms is dropped as a repeat, while exactly 200 ms runs
  // again. Panic ignores the window, so 50 ms still gives two runs.
  for (const auto& c : std::vector<Case>{
           {"musical, 150 ms", false, 150, 1}, {"musical, 200 ms", false, 200, 2}, {"panic, 50 ms", true, 50, 2}}) {
    SCOPED_TRACE(c.name);
    build();
    load({cueOf("a")}, "pl1", [](HomeSettings& s) {
      // A fade above zero keeps stop() on fadeOutAll, so the two commands stay distinguishable by
      // engine call.
      s.globalStopFadeSeconds = 1.5;
      s.flashOnGo = true;
    });
    engine.calls.clear();
    const auto once = [&] {
      if (c.panic) {
        panic();
      } else {
        stop();
      }
    };
    once();
    loop.advance(c.gap);
    once();
    EXPECT_TRUE(state->notices().flashVisible());
    EXPECT_EQ(state->notices().flashType(), HomeCommandFlashType::stop);
    EXPECT_EQ(engine.count(c.panic ? "panicStopAll" : "fadeOutAll"), c.runs);
    // Compares two booleans: the dedup line must be the last STOP log exactly when the second call
    // was dropped.
    EXPECT_EQ(logs("STOP").back() == "🛑 Stop dedup — ignorando chamada rápida (<200ms)", c.runs == 1);
  }
}

TEST_F(StopTest, AStopDropsAnArmedPauseCellSoTheNextGoRunsTheCellUnderTheNeedle) {
  load({cueOf("a"), cueOf("p", CueType::pause), cueOf("c")});
  play(*this, "a");
  // Scripts the dispatcher to report that cell "p" paused "a", which is what arms the pause cell.
  dispatcher->results.emplace("p", CueActionPauseActivated{{"a"}});
  state->moveNeedleTo(2, false);
  go();
  ASSERT_TRUE(state->homeState().isPauseCellActive());
  stop();
  EXPECT_FALSE(state->homeState().isPauseCellActive());
  go();
  // The needle stayed on "p", so the second GO dispatches it again. Had the cell stayed armed,
  // that GO would have resumed "a" through togglePause instead.
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"p", "p"}));
  EXPECT_FALSE(engine.called("togglePause:a"));
}

TEST_F(StopTest, AnUnreachableLampIsReportedAndEverythingElseStillStops) {
  load({cueOf("a")});
  play(*this, "a");
  lamp.stopReaches = false;
  stop();
  EXPECT_EQ(banner(), "Não foi possível apagar a luz. Confira o Wi-Fi.");
  EXPECT_EQ(state->notices().bannerType(), NotificationType::error);
  EXPECT_TRUE(engine.called("panicStopAll"));
  EXPECT_EQ(dispatcher->stopAllModulesCount, 1);
}

TEST_F(StopTest, StoppingOneCueReachesTheMirrorOnlyWhereItPlaysAndDropsItsLoopExit) {
  load({cueOf("loop", CueType::audio, [](auto& f) { f.loop = true; }), cueOf("next"), cueOf("m")});
  play(*this, "loop");
  state->armLoopExit("loop", "next");
  loop.runUntilIdle();
  mirror.companion = true;
  // Only "m" plays on the companion, so stopping "loop" must leave the mirror without a call.
  mirror.companionPlaying = {"m"};
  start(state->stopCue("loop", 1.5));
  start(state->stopCue("m", 0));
  loop.runUntilIdle();
  EXPECT_TRUE(engine.called("stop:loop:1.5"));
  EXPECT_TRUE(engine.called("stop:m:0"));
  EXPECT_EQ(mirror.calls, (std::vector<std::string>{"stop:m:0"}));
  EXPECT_TRUE(state->fields().pendingLoopExits.empty());
  // Ends the sound after its stop: a loop exit still armed would start "next" at this point.
  engine.complete("loop");
  loop.advance(500);
  EXPECT_EQ(dispatcher->count("next"), 0u);
}

TEST_F(StopTest, ThePanelStopsAndResetsOneSound) {
  load({cueOf("a"), cueOf("w", CueType::wait)});
  play(*this, "a");
  state->startCueProgress(state->cues()[0]);
  state->stopPanelAudio(0);
  state->stopPanelAudio(1);  // not a sound: nothing
  loop.runUntilIdle();
  EXPECT_TRUE(logged("PANEL_AUDIO", "Stop/reset \"T-a\""));
  // One stop in total means the wait cue at index 1 never reached the engine.
  EXPECT_EQ(engine.count("stop:"), 1u);
  EXPECT_EQ(state->progressOf("a"), nullptr);
}

}  // namespace
}  // namespace corvane
