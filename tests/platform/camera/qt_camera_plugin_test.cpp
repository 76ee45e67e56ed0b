/*
 * Runs the camera service over the Qt plugin on a machine without cameras, expecting a finished
 * but failed initialisation with its user-facing message, and checks the fixed sizes behind three
 * resolution presets.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "app/vision/camera_service.h"
#include "platform/camera/qt_camera_plugin.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// This machine has no camera: the adapter lists none and the camera service says so.
TEST(QtCameraPlugin, WithoutCamerasTheServiceReportsNoCamera) {
  int argc = 1;
  char name[] = "qt_camera_plugin_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  ManualLoop loop;
  auto plugin = std::make_shared<QtCameraPlugin>(loop);
  EXPECT_EQ(plugin->role(), PluginRole::Camera);
  CameraService camera{[plugin] { return plugin; }};

  std::optional<bool> ready;
  // Captures nothing on purpose: a coroutine's frame does not keep its lambda's captures alive.
  // The reference parameters are fine because camera and ready outlive the task.
  auto run = [](CameraService& c, std::optional<bool>& out) -> Task<void> {
    Task<bool> opening = c.initialize(ResolutionPreset::medium);
    out = co_await std::move(opening);
  };
  Task<void> running = run(camera, ready);
  running.start();
  loop.runUntilIdle();
  if (!camera.cameras().empty()) GTEST_SKIP() << "a camera is attached to this machine";
  // An empty optional does not equal false, so this also proves that initialize ran to its end.
  EXPECT_EQ(ready, false);
  EXPECT_EQ(camera.state(), CameraServiceState::error);
  EXPECT_EQ(camera.errorMessage(), "Nenhuma câmera disponível no dispositivo");
}

TEST(QtCameraPlugin, PresetSizes) {
  EXPECT_EQ(QtCameraPlugin::presetSize(ResolutionPreset::low), std::make_pair(320, 240));
  EXPECT_EQ(QtCameraPlugin::presetSize(ResolutionPreset::medium), std::make_pair(720, 480));
  EXPECT_EQ(QtCameraPlugin::presetSize(ResolutionPreset::max), std::make_pair(0, 0));
}

}  // namespace
}  // namespace corvane
