/*
 * Changes the home state's master level by fade, slider and mute, and compares where it lands: the
 * settings, the player bloc, the engine log and the companion mirror. Each test starts from one
 * cue at 0.5 with an empty engine log. Time passes only as the loop is advanced.
 */
#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

class VolumeTest : public HomeTest {
 public:
  void SetUp() override {
    HomeTest::SetUp();
    load({cueOf("a")}, "pl1", [](HomeSettings& s) { s.masterVolume = 0.5; });
    mirror.companion = true;
    engine.calls.clear();
  }
  // Keeps the log's order, so back() is the last level the device was given.
  std::vector<std::string> engineMasters() const {
    std::vector<std::string> out;
    for (const auto& c : engine.calls) {
      if (c.starts_with("master:")) out.push_back(c);
    }
    return out;
  }
};

TEST_F(VolumeTest, AMasterFadeReachesItsTargetOverItsTimeAndOnlyThenBecomesTheScreensLevel) {
  state->fadeMasterVolume(0.8, 2);
  loop.runUntilIdle();
  EXPECT_TRUE(engine.called("noteTarget:0.8"));
  EXPECT_EQ(mirror.calls.back(), "control:master:*:0.8:2");
  EXPECT_TRUE(logged("VOLUME_FADE", "🎚️ Fade do master para 80% em 2.0s"));
  loop.advance(1000);
  EXPECT_DOUBLE_EQ(state->fields().settings.masterVolume, 0.5);
  // 1000 ms at 50 ms a step is about 20 levels, so 10 leaves room.
  EXPECT_GT(engineMasters().size(), 10u);  // 50 ms steps
  loop.advance(1000);
  EXPECT_DOUBLE_EQ(state->fields().settings.masterVolume, 0.8);
  EXPECT_EQ(engineMasters().back(), "master:0.8");
  EXPECT_GE(engine.syncStartMasterCount, 1);
}

TEST_F(VolumeTest, AFadeOfZeroSecondsChangesTheMasterAtOnce) {
  state->fadeMasterVolume(0.3, 0);
  loop.runUntilIdle();
  EXPECT_DOUBLE_EQ(state->fields().settings.masterVolume, 0.3);
  // Exactly one entry: a zero-second fade sends no steps in between.
  EXPECT_EQ(engineMasters(), (std::vector<std::string>{"master:0.3"}));
}

TEST_F(VolumeTest, AFadeOvertakenByTheSliderEndsThroughItsGuard) {
  state->fadeMasterVolume(0.2, 2);
  loop.advance(500);
  state->setMasterVolume(0.7);
  // Runs far past the fade's own end at 2000 ms, so a late step towards 0.2 would show over 0.7.
  loop.advance(4000);
  EXPECT_DOUBLE_EQ(state->fields().settings.masterVolume, 0.7);
  EXPECT_DOUBLE_EQ(audioPlayerBloc->state().masterVolume(), 0.7);
  EXPECT_EQ(engineMasters().back(), "master:0.7");
}

TEST_F(VolumeTest, WhileMutedTheDeviceGetsSilenceAndTheSliderStillMovesTheMaster) {
  state->toggleMute();
  loop.runUntilIdle();
  EXPECT_TRUE(state->fields().isMuted);
  EXPECT_EQ(engineMasters().back(), "master:0");
  EXPECT_EQ(mirror.calls.back(), "control:master:*:0:0");
  // The bloc takes 0.6 while the device stays at 0; unmuting then sends 0.6, not the 0.5 from
  // before.
  state->setMasterVolume(0.6);
  loop.runUntilIdle();
  EXPECT_EQ(mirror.calls.back(), "control:master:*:0:0");
  EXPECT_EQ(engineMasters().back(), "master:0");
  EXPECT_DOUBLE_EQ(audioPlayerBloc->state().masterVolume(), 0.6);
  state->toggleMute();
  loop.runUntilIdle();
  EXPECT_EQ(engineMasters().back(), "master:0.6");
  EXPECT_EQ(mirror.calls.back(), "control:master:*:0.6:0");
}

}  // namespace
}  // namespace corvane
