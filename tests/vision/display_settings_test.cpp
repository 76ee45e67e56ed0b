/*
 * Checks how the display settings read, repair and write back their stored values, using a
 * preference store in memory. Loading migrates old keys and bounds values, setters bound and save,
 * and later loads leave the values in memory alone. Tests that need old data must therefore fill
 * the store before the first load().
 */
#include <gtest/gtest.h>

#include "app/vision/vision_display_settings.h"
#include "platform/prefs/memory_preference_store.h"

namespace corvane {
namespace {

class DisplaySettings : public ::testing::Test {
 protected:
  MemoryPreferenceStore store;
  // Holds a pointer to `store`, so it is declared after it and destroyed before it.
  VisionDisplaySettings settings{&store};
};

TEST_F(DisplaySettings, FirstStartWritesTheMigrationKeys) {
  settings.load();
  EXPECT_EQ(store.getInt("vision_hand_camera_alignment_version"), 3);
  EXPECT_EQ(store.getBool("vision_camera_mirror_h"), false);
  EXPECT_EQ(store.getInt("vision_hand_overlay_rotation"), 0);
  EXPECT_TRUE(settings.showCameraPreview());
  EXPECT_DOUBLE_EQ(settings.linhaPlumaMaximumDistance(), 0.5);
  EXPECT_TRUE(settings.loaded());
}

// Version 2 is below the current 3, so the stored rotation of 90 becomes 0, in memory and in the
// store. The mirror flag survives.
TEST_F(DisplaySettings, OldSchemeResetsRotationsButNotOverlayMirrors) {
  store.setInt("vision_hand_camera_alignment_version", 2);
  store.setInt("vision_camera_rotation", 90);
  store.setBool("vision_overlay_mirror_h", true);
  settings.load();
  EXPECT_EQ(settings.cameraRotation(), 0);
  EXPECT_EQ(store.getInt("vision_camera_rotation"), 0);
  EXPECT_TRUE(settings.overlayMirrorH());
}

struct ClampCase {
  const char* key;
  double stored;
  // A pointer to the getter lets one loop check a different setting per row.
  double (VisionDisplaySettings::*read)() const;
  double expected;
};

TEST_F(DisplaySettings, StoredValuesAreClampedOnLoad) {
  const ClampCase cases[] = {
      {"vision_linha_pluma_power_rate", 0.9, &VisionDisplaySettings::linhaPlumaPowerRate, 0.4},
      {"vision_linha_pluma_motion_sensitivity", 0.1, &VisionDisplaySettings::linhaPlumaMotionSensitivity, 0.5},
      {"vision_linha_pluma_lateral_sensitivity", 9, &VisionDisplaySettings::linhaPlumaLateralSensitivity, 2.0},
      {"vision_linha_pluma_lateral_power", 0, &VisionDisplaySettings::linhaPlumaLateralPower, 0.1},
  };
  for (const auto& c : cases) store.setReal(c.key, c.stored);
  store.setReal("vision_linha_pluma_minimum_distance", 0.6);
  store.setReal("vision_linha_pluma_maximum_distance", 0.5);
  store.setInt("vision_device_performance", 5);
  settings.load();
  for (const auto& c : cases) EXPECT_DOUBLE_EQ((settings.*c.read)(), c.expected) << c.key;
  // The maximum must lie at least 0.05 above the minimum: 0.6 + 0.05 = 0.65. The repair stays in
  // memory, and the store keeps 0.5.
  EXPECT_NEAR(settings.linhaPlumaMaximumDistance(), 0.65, 1e-12);
  EXPECT_EQ(store.getReal("vision_linha_pluma_maximum_distance"), 0.5);
  // Loading takes the 5 as it is; the setter, tested below, bounds it to 2.
  EXPECT_EQ(settings.devicePerformance(), 5);
}

TEST_F(DisplaySettings, DistanceSettersKeepTheGap) {
  settings.load();
  settings.setLinhaPlumaMinimumDistance(0.8);
  // Here the pushed maximum is saved too, unlike the repair on load.
  EXPECT_NEAR(settings.linhaPlumaMaximumDistance(), 0.85, 1e-12);
  EXPECT_NEAR(*store.getReal("vision_linha_pluma_maximum_distance"), 0.85, 1e-12);

  VisionDisplaySettings other{&store};
  other.resetToDefaults();
  // The gap works downwards as well: 0.07 - 0.05 = 0.02.
  other.setLinhaPlumaMaximumDistance(0.07);
  EXPECT_NEAR(other.linhaPlumaMinimumDistance(), 0.02, 1e-12);
  other.setDevicePerformance(5);
  EXPECT_EQ(store.getInt("vision_device_performance"), 2);
}

TEST_F(DisplaySettings, SecondLoadDoesNotReread) {
  settings.load();
  store.setBool("vision_show_camera_preview", false);
  settings.load();
  EXPECT_TRUE(settings.showCameraPreview());
}

TEST_F(DisplaySettings, HandOverlayTransformFlips) {
  // Marks the data as current, so no migration touches it.
  store.setInt("vision_hand_camera_alignment_version", 3);
  store.setBool("vision_hand_overlay_mirror_h", true);
  store.setBool("vision_hand_overlay_mirror_v", true);
  settings.load();
  auto m = settings.handOverlayTransform();
  // Entries 0, 5 and 10 are the x, y and z scales on the diagonal of a 4 x 4 matrix; a mirror
  // negates its axis.
  EXPECT_EQ(m[0], -1);
  EXPECT_EQ(m[5], -1);
  EXPECT_EQ(m[10], 1);
}

}  // namespace
}  // namespace corvane
