/*
 * Checks what GO does while a pause cell holds sounds, and how an armed loop exit hands over to
 * its next cell. The helper starts two sounds directly in the engine, then runs a scripted pause
 * cell so that the screen knows which sounds it paused. From there a GO takes the resume path: it
 * toggles the sounds that are still paused and moves the needle on, without dispatching a cell.
 * The loop exit tests instead arm a pair of cells and finish the loop by hand through the engine.
 */
#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

class PauseTest : public HomeTest {
 public:
  // Starts the sound in the engine without going through GO, so it leaves no entry in
  // dispatchedIds and does not move the needle.
  void play(const std::string& id) {
    start(engine.play(id, {}));
    loop.runUntilIdle();
  }
  // A pause cell at position 3 that pauses the given sounds, as the pause handler does.
  // Reached by GO, or (viaGo false) by a cascade or a go-to, which a protected sound does not
  // hold up.
  void loadWithPauseCell(std::vector<std::string> targets, std::function<void(HomeSettings&)> settings = {},
                         bool protect = false, bool viaGo = true) {
    load({cueOf("s1", CueType::audio, [protect](auto& f) { f.protectUntilFinished = protect; }), cueOf("s2"),
          cueOf("p", CueType::pause), cueOf("next"), cueOf("after")},
         "pl1", std::move(settings));
    play("s1");
    play("s2");
    // The script must both pause the sounds in the host and return their ids: the engine state
    // makes them resumable, and the result tells the screen which ones the cell holds.
    dispatcher->scripts["p"] = [targets](SimpleCue, int, CueExecutionHost& host) -> Task<CueActionResult> {
      for (const auto& id : targets) {
        Task<void> pausing = host.audio().pause(id);
        co_await std::move(pausing);
      }
      co_return CueActionPauseActivated{targets};
    };
    // Needle positions count from 1, so the cell at index 2 of the list is position 3.
    state->moveNeedleTo(3, false);
    if (viaGo) {
      go();
    } else {
      state->executeWithDelay("p");
      loop.runUntilIdle();
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(state->homeState().isPauseCellActive());
    ASSERT_EQ(engine.paused, (std::set<std::string>(targets.begin(), targets.end())));
  }
};

TEST_F(PauseTest, GoResumesWhatThePauseCellPausedAndMovesTheNeedleOnWithoutRunningIt) {
  loadWithPauseCell({"s1", "s2"});
  EXPECT_EQ(go(), true);
  EXPECT_EQ(engine.count("togglePause:"), 2u);
  EXPECT_TRUE(engine.paused.empty());
  // From 3 to 4, onto "next", which is not run yet: the second GO below dispatches it.
  EXPECT_EQ(needle(), 4);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"p"}));
  EXPECT_FALSE(state->homeState().isPauseCellActive());
  EXPECT_EQ(logs("GO_PAUSE"),
            (std::vector<std::string>{"⏸️ Célula Pause - Agulha NÃO avança automaticamente",
                                      "⏸️ Pause Cell ativo - Resumindo áudios e avançando agulha",
                                      "📊 Áudios pausados para resumir: [s1, s2]", "▶️ Resumindo áudio: s1",
                                      "▶️ Resumindo áudio: s2", "⏭️ Agulha avançada para célula 4"}));
  go();
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"p", "next"}));
}

// A sound resumed meanwhile from elsewhere is not toggled again (which would pause it), and
// one stopped meanwhile stays stopped.
TEST_F(PauseTest, OnlyTheSoundsStillPausedAreResumed) {
  loadWithPauseCell({"s1", "s2"});
  start(state->toggleCuePause("s1"));  // the panel resumes s1
  loop.runUntilIdle();
  start(engine.stop("s2", 0));
  loop.runUntilIdle();
  // Forgets the calls made by the panel, so the count below covers the GO alone.
  engine.calls.clear();
  go();
  EXPECT_EQ(engine.count("togglePause:"), 0u);
  EXPECT_TRUE(engine.playing.contains("s1"));
  EXPECT_FALSE(engine.playing.contains("s2"));
  EXPECT_EQ(needle(), 4);
}

TEST_F(PauseTest, AProtectedSoundThePauseCellHoldsCanStillBeResumed) {
  // The cell is run without GO, since a GO would be refused while the protected s1 still sounds.
  loadWithPauseCell({"s1"}, {}, true, false);
  EXPECT_EQ(go(), true);
  EXPECT_TRUE(engine.playing.contains("s1"));
  EXPECT_EQ(needle(), 4);
  // Once it sounds again, it protects as before.
  EXPECT_EQ(go(), false);
  EXPECT_EQ(banner(), "GO ignored: T-s1 must finish. STOP remains available.");
}

TEST_F(PauseTest, AGoSoonerThanTheMinimumIntervalResumesNothing) {
  // The interval is in seconds: 0.5 refuses a GO at 200 ms and accepts one at 200 + 300 = 500 ms,
  // so the limit itself already counts as long enough.
  loadWithPauseCell({"s1"}, [](HomeSettings& s) { s.minGoInterval = 0.5; });
  loop.advance(200);
  EXPECT_EQ(go(), false);
  EXPECT_TRUE(engine.paused.contains("s1"));
  loop.advance(300);
  EXPECT_EQ(go(), true);
  EXPECT_FALSE(engine.paused.contains("s1"));
}

TEST_F(PauseTest, APauseCellWithNothingAfterItSendsTheNeedleToTheTopInsteadOfPausingAgain) {
  // The divider is no place for the needle to land, so from position 2 nothing is left below and
  // the second GO goes to 1.
  load({cueOf("s1"), cueOf("p", CueType::pause), divider("end")});
  play("s1");
  dispatcher->scripts["p"] = [](SimpleCue, int, CueExecutionHost& host) -> Task<CueActionResult> {
    Task<void> pausing = host.audio().pause("s1");
    co_await std::move(pausing);
    co_return CueActionPauseActivated{{"s1"}};
  };
  state->moveNeedleTo(2, false);
  go();
  go();
  EXPECT_EQ(needle(), 1);
  EXPECT_TRUE(engine.playing.contains("s1"));
}

TEST_F(PauseTest, ASoundPausedOnTheSoundOutputDeviceResumesThere) {
  load({cueOf("s1"), cueOf("s2"), cueOf("p", CueType::pause), cueOf("next")});
  mirror.companion = true;
  mirror.companionPlaying = {"s2"};
  // Active but not playing is how the device reports a paused sound, which makes s2 one to resume.
  mirror.reports["s2"] = SoundMirrorPlaybackReport{.playing = false, .active = true};
  dispatcher->results.emplace("p", CueActionPauseActivated{{"s2"}});
  state->moveNeedleTo(3, false);
  go();
  go();
  // The resume has to go to the device that holds the sound; the local engine has nothing of s2 to
  // toggle.
  EXPECT_EQ(mirror.calls.back(), "control:togglePause:s2:-:0");
  EXPECT_EQ(engine.count("togglePause:"), 0u);
}

TEST_F(PauseTest, ALoopExitStartsTheNextCellWhenTheLoopHasPlayedOut) {
  load({cueOf("loop", CueType::audio, [](auto& f) { f.loop = true; }), cueOf("sp", CueType::stopPlay),
        cueOf("next", CueType::audio, [](auto& f) { f.delayMs = 500; }), cueOf("after")});
  play("loop");
  state->moveNeedleTo(3, false);
  // Arming finishes the current pass of the loop and preloads the target, but starts nothing until
  // the engine reports the loop completed.
  state->armLoopExit("loop", "next");
  loop.runUntilIdle();
  EXPECT_TRUE(engine.called("finishLoop:loop"));
  EXPECT_TRUE(engine.called("preload:next"));
  engine.complete("loop");
  loop.runUntilIdle();
  loop.advance(499);
  EXPECT_EQ(dispatcher->count("next"), 0u);  // its own delay first
  loop.advance(1);
  EXPECT_EQ(dispatcher->count("next"), 1u);
  // The cell that ran was at position 3, so the needle now waits on "after".
  EXPECT_EQ(needle(), 4);
}

TEST_F(PauseTest, ALoopExitIsDroppedByStopAndRefusedWhenTheLoopIsNotPlaying) {
  load({cueOf("loop", CueType::audio, [](auto& f) { f.loop = true; }), cueOf("next")});
  play("loop");
  state->armLoopExit("loop", "next");
  loop.runUntilIdle();
  stop();
  // The loop's completion comes after the stop; with the exit dropped, a full second passes and
  // "next" still does not start.
  engine.complete("loop");
  loop.advance(1000);
  EXPECT_EQ(dispatcher->count("next"), 0u);

  state->armLoopExit("loop", "next");  // nothing plays now
  loop.runUntilIdle();
  // A refused exit must leave no entry behind, or a later completion of that loop could start the
  // cell.
  EXPECT_TRUE(state->fields().pendingLoopExits.empty());
  EXPECT_EQ(banner(), "Esta troca exige um áudio em loop tocando.");
}

}  // namespace
}  // namespace corvane
