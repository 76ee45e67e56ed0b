/*
 * Checks how the thermal governor raises its level as ticks pass, lowers the performance setting
 * below the baseline taken at start, and pauses or resumes live work. A manual loop supplies the
 * ticks, and a fake counts the pauses and resumes. Stopping must put the baseline back whatever
 * was set in between.
 */
#include <gtest/gtest.h>

#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_thermal_governor.h"
#include "tests/support/manual_loop.h"
#include "platform/prefs/memory_preference_store.h"

namespace corvane {
namespace {

class FakeLive final : public HeatPausable {
 public:
  int pauses = 0;
  int resumes = 0;
  Task<void> pauseForHeat() override {
    ++pauses;
    co_return;
  }
  Task<void> resumeAfterHeat() override {
    ++resumes;
    co_return;
  }
};

class ThermalGovernor : public ::testing::Test {
 protected:
  ManualLoop loop;
  MemoryPreferenceStore store;
  VisionDisplaySettings settings{&store};
  FakeLive live;
  VisionThermalGovernor governor{loop, live, settings};

  void startWithBaseline(int baseline, bool audio = false) {
    settings.setDevicePerformance(baseline);
    governor.start(audio);
  }
  void ticks(int n) { loop.advance(n * VisionThermalGovernor::kTickMs); }
};

// The levels are reached at ticks 12, 24 and 42, counted from the start. The steps of 11 + 1 and
// 17 + 1 check both sides of a threshold.
TEST_F(ThermalGovernor, LevelsRiseAtTheirTicks) {
  startWithBaseline(2);
  ticks(11);
  EXPECT_EQ(governor.level(), ThermalLevel::nominal);
  ticks(1);
  EXPECT_EQ(governor.level(), ThermalLevel::fair);
  EXPECT_EQ(settings.devicePerformance(), 1);
  EXPECT_EQ(live.resumes, 1);
  ticks(12);
  EXPECT_EQ(governor.level(), ThermalLevel::serious);
  EXPECT_EQ(settings.devicePerformance(), 0);
  ticks(17);
  EXPECT_EQ(governor.level(), ThermalLevel::serious);
  EXPECT_EQ(live.pauses, 0);
  ticks(1);
  EXPECT_EQ(governor.level(), ThermalLevel::critical);
  EXPECT_EQ(live.pauses, 1);
  // The lowered value also reaches the store, not just the settings object, which is why stopping
  // has to restore it.
  EXPECT_EQ(store.getInt("vision_device_performance"), 0);

  governor.stop();
  EXPECT_EQ(settings.devicePerformance(), 2);
  EXPECT_EQ(governor.level(), ThermalLevel::nominal);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(ThermalGovernor, BaselineZeroStaysZeroAtFair) {
  startWithBaseline(0);
  // Fair is one below the baseline, so 2 gives 1, but 0 stays at 0 and does not go negative.
  ticks(12);
  EXPECT_EQ(settings.devicePerformance(), 0);
}

TEST_F(ThermalGovernor, SecondStartChangesNothing) {
  startWithBaseline(2, true);
  // If the second start took the baseline again, it would now be 1 instead of 2.
  settings.setDevicePerformance(1);
  governor.start(false);
  EXPECT_TRUE(governor.audioActive);
  EXPECT_EQ(governor.baseline(), 2);
}

TEST_F(ThermalGovernor, UserChoiceIsOverwrittenByTheNextLevelAndByStop) {
  startWithBaseline(2);
  settings.setDevicePerformance(0);
  ticks(12);
  EXPECT_EQ(settings.devicePerformance(), 1);
  settings.setDevicePerformance(0);
  governor.stop();
  EXPECT_EQ(settings.devicePerformance(), 2);
}

TEST_F(ThermalGovernor, StopBeforeTheFirstTickRestoresTheBaseline) {
  startWithBaseline(1);
  governor.stop();
  EXPECT_EQ(settings.devicePerformance(), 1);
  EXPECT_EQ(governor.level(), ThermalLevel::nominal);
}

TEST_F(ThermalGovernor, RecoveryWaitsWhileAudioPlays) {
  startWithBaseline(2);
  ticks(42);
  ASSERT_EQ(governor.level(), ThermalLevel::critical);
  governor.audioActive = true;
  governor.applyLevel(ThermalLevel::nominal);
  EXPECT_EQ(governor.level(), ThermalLevel::critical);
  EXPECT_EQ(live.resumes, 2);  // fair and serious only
  governor.audioActive = false;
  // The refused recovery is not remembered, so the level has to be applied again once the audio
  // has ended.
  governor.applyLevel(ThermalLevel::nominal);
  EXPECT_EQ(governor.level(), ThermalLevel::nominal);
  EXPECT_EQ(settings.devicePerformance(), 2);
  EXPECT_EQ(live.resumes, 3);
}

}  // namespace
}  // namespace corvane
