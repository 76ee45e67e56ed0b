// The cue handlers of the product's dispatcher run against the home screen as their host.
#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

// Empties the dispatcher dependency, so cues run through real handlers down to the engine. The
// fixture's own dispatcher pointer is null here: use the engine's calls, not dispatchedIds(), to
// see what ran.
class HostTest : public HomeTest {
 public:
  void SetUp() override {
    HomeTest::SetUp();
    build([](HomeDependencies& d) { d.dispatcher.reset(); });
  }
  void play(const std::string& id) {
    start(engine.play(id, {}));
    loop.runUntilIdle();
  }
};

TEST_F(HostTest, AnAudioCellPlaysThroughTheGuardianWithItsProgress) {
  load({cueOf("a"), cueOf("b")});
  engine.durations["a"] = 5'000'000;
  go();
  EXPECT_TRUE(engine.called("play:a"));
  EXPECT_EQ(state->transport().selectedCueId(), std::optional<std::string>("a"));
  EXPECT_NE(state->progressOf("a"), nullptr);
  EXPECT_TRUE(logged("EXEC_ACTION", "✅ Ação completada para T-a"));
  EXPECT_EQ(audioPlayerBloc->state().activeAudioIds(), (std::vector<std::string>{"a"}));
  loop.advance(150);
  EXPECT_EQ(needle(), 2);
}

TEST_F(HostTest, AGotoCellRunsItsTargetSoundWithoutTheNeedleFollowing) {
  load({cueOf("g", CueType::goto_, [](auto& f) { f.targetId = "b"; }), cueOf("x"), cueOf("b")});
  go();
  EXPECT_TRUE(engine.called("play:b"));
  EXPECT_FALSE(engine.called("play:x"));
  // The needle moves from the goto cell to its neighbour at 2, although the sound came from
  // position 3.
  loop.advance(150);
  EXPECT_EQ(needle(), 2);
}

TEST_F(HostTest, AVolumeCellMovesTheMasterAndAWaitCellRunsItsBar) {
  load({cueOf("v", CueType::volume, [](auto& f) { f.volume = 0.3; }),
        cueOf("w", CueType::wait,
              [](auto& f) {
                f.delayMs = 1000;
                f.triggerNext = true;
              }),
        cueOf("c")});
  go();
  EXPECT_DOUBLE_EQ(state->fields().settings.masterVolume, 0.3);
  loop.advance(150);
  go();
  EXPECT_NE(state->progressOf("w"), nullptr);
  // Covers the 1000 ms bar and leaves 100 ms for the next cell to start.
  loop.advance(1100);
  EXPECT_TRUE(engine.called("play:c"));  // the wait's auto-next
}

TEST_F(HostTest, AStopCellForEverythingResetsTheShowAndStopsEverySound) {
  load({cueOf("a"), cueOf("d", CueType::audio, [](auto& f) { f.delayMs = 4000; }),
        cueOf("s", CueType::stop, [](auto& f) { f.targetAll = true; })});
  go();
  loop.advance(150);
  // The sound is still waiting for its 4000 ms when the stop cell runs. Advancing by 5000 ms
  // further down passes that moment, so a start that had survived the reset would show.
  go();  // d waits on its delay
  state->moveNeedleTo(3, false);
  const auto epoch = state->delayEpoch();
  go();
  EXPECT_GT(state->delayEpoch(), epoch);
  EXPECT_TRUE(engine.called("stop:a:0"));
  loop.advance(5000);
  EXPECT_FALSE(engine.called("play:d"));
  EXPECT_TRUE(state->timers().progressNotifiers().empty());
}

TEST_F(HostTest, APauseCellPausesWhatSoundsAndTheNextGoResumesIt) {
  load({cueOf("a"), cueOf("p", CueType::pause, [](auto& f) { f.targetAll = true; }), cueOf("c")});
  go();
  loop.advance(150);
  go();
  EXPECT_TRUE(engine.paused.contains("a"));
  EXPECT_TRUE(state->homeState().isPauseCellActive());
  // This GO is spent on resuming: "a" sounds again and the needle steps past the pause cell to 3,
  // but "c" there waits for another GO.
  go();
  EXPECT_TRUE(engine.playing.contains("a"));
  EXPECT_EQ(needle(), 3);
  EXPECT_FALSE(engine.called("play:c"));
}

TEST_F(HostTest, AStopAndPlayCellLetsTheLoopPlayOutThenStartsTheNextCell) {
  load({cueOf("loop", CueType::audio, [](auto& f) { f.loop = true; }),
        cueOf("sp", CueType::stopPlay,
              [](auto& f) {
                f.targetId = "loop";
                f.finishLoop = true;
              }),
        cueOf("next"), cueOf("after")});
  go();
  state->moveNeedleTo(2, false);
  go();
  EXPECT_TRUE(engine.called("finishLoop:loop"));
  // The needle moves to the waiting cell at once, while its sound starts when the loop reports its
  // end. That start then takes the needle on to 4 without a further GO.
  EXPECT_EQ(needle(), 3);
  EXPECT_FALSE(engine.called("play:next"));
  engine.complete("loop");
  loop.runUntilIdle();
  EXPECT_TRUE(engine.called("play:next"));
  EXPECT_EQ(needle(), 4);
}

}  // namespace
}  // namespace corvane
