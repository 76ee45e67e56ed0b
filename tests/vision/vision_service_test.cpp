/*
 * Runs the vision service and its camera service over a fake camera plugin, with engines that are
 * either scripted or absent, and checks the states, open controllers and saved videos that follow.
 * runTask drives each coroutine on the manual loop and returns an optional, so comparing it with
 * true or false also fails when there is no result. The scripted engines log their calls, and
 * tests read that log for order and for calls that must not happen. The last two tests cover the
 * mode bloc and the stroke colours without a camera.
 */
#include <gtest/gtest.h>

#include "app/vision/linha_pluma.h"
#include "app/vision/vision_bloc.h"
#include "app/vision/vision_service.h"
#include "tests/vision/scripted_vision.h"

namespace corvane {
namespace {

using testing::runTask;

class VisionServiceTest : public ::testing::Test {
 protected:
  ManualLoop loop;
  // Neither camera faces front, so by default the service settles on index 0. A test that needs a
  // front camera adds it before initialising.
  std::shared_ptr<testing::FakeCameraPlugin> cameras = [] {
    auto p = std::make_shared<testing::FakeCameraPlugin>();
    p->cameras = {{"rear", CameraLensDirection::back, 90, ""}, {"usb", CameraLensDirection::external, 0, ""}};
    return p;
  }();
  CameraService camera{[this] { return cameras; }};
  CapabilityGateService gate;
};

TEST_F(VisionServiceTest, AbsentEnginesFailAsTheDeliveredBuildDoesAndFreeTheCamera) {
  VisionService vision{camera, std::make_shared<AbsentVisionEngines>(), gate};
  EXPECT_EQ(runTask(loop, vision.initialize()), false);
  EXPECT_EQ(vision.state(), VisionServiceState::error);
  EXPECT_EQ(vision.errorMessage(), "Falha ao inicializar Google ML Kit");
  // The failed start must hand the camera back, or its controller would stay open with no engine
  // using it.
  EXPECT_EQ(cameras->openControllers, 0);
  EXPECT_EQ(runTask(loop, vision.startHandDetection(true)), false);
  EXPECT_EQ(runTask(loop, vision.startCombinedMode()), false);
  // The adapter remains even though both starts failed, until stopHandDetection removes it.
  EXPECT_TRUE(vision.hasHandAdapter());
  // The service is passed as a parameter because a coroutine keeps its parameters in its own
  // frame, while captures live in the lambda object, a temporary that may be gone when the
  // coroutine resumes.
  auto options = runTask(loop, [](VisionService& v) -> Task<bool> {
    try {
      Task<std::vector<CameraOption>> asking = v.getCameraOptions(true);
      co_await std::move(asking);
    } catch (const ChannelNotImplemented&) {
      co_return true;
    }
    co_return false;
  }(vision));
  EXPECT_EQ(options, true);
  runTask(loop, vision.stopHandDetection());
  EXPECT_FALSE(vision.hasHandAdapter());
}

TEST_F(VisionServiceTest, CameraOptionsListTheCamerasWithTheirLabels) {
  VisionService vision{camera, std::make_shared<testing::ScriptedVisionEngines>(), gate};
  EXPECT_EQ(runTask(loop, vision.getCameraOptions(true))->size(), 0u);  // no hand adapter yet
  ASSERT_EQ(runTask(loop, vision.initialize()), true);
  auto options = *runTask(loop, vision.getCameraOptions(false));
  EXPECT_EQ(options, (std::vector<CameraOption>{{"rear", "Traseira"}, {"usb", "Externa"}}));
  EXPECT_EQ(camera.currentIndex(), 0);  // no front camera
}

TEST_F(VisionServiceTest, InitializeWhenReadyOnlyResubscribesAndDisposeKeepsTheStreams) {
  auto engines = std::make_shared<testing::ScriptedVisionEngines>();
  VisionService vision{camera, engines, gate};
  ASSERT_EQ(runTask(loop, vision.initialize()), true);
  EXPECT_EQ(runTask(loop, vision.initialize()), true);
  // One call after two initialisations: the second finds the service ready and leaves the engine
  // as it is.
  EXPECT_EQ(std::count(engines->calls.begin(), engines->calls.end(), "body.initialize"), 1);

  int received = 0;
  // The listener is attached once, before the engines are disposed. It still receives the pose
  // sent after the next initialisation, so screens need not subscribe again.
  auto sub = vision.bodyPoses().listen([&](const CorvanePose&) { ++received; });
  runTask(loop, vision.disposeEngines());
  EXPECT_EQ(vision.state(), VisionServiceState::uninitialized);
  ASSERT_EQ(runTask(loop, vision.initialize()), true);
  engines->emitBody(CorvanePose{});
  EXPECT_EQ(received, 1);
}

TEST_F(VisionServiceTest, CombinedModeTwiceDisposesTheFirstHandAdapter) {
  auto engines = std::make_shared<testing::ScriptedVisionEngines>();
  VisionService vision{camera, engines, gate};
  EXPECT_EQ(runTask(loop, vision.startCombinedMode()), true);
  EXPECT_EQ(runTask(loop, vision.startCombinedMode()), true);
  // The second start disposes the first adapter before it starts a new one. The body engine is
  // already running, so it gets a complexity call and no second initialisation.
  EXPECT_EQ(engines->calls, (std::vector<std::string>{"hand.start false", "body.initialize", "hand.dispose",
                                                      "hand.start false", "body.complexity 3"}));
}

TEST_F(VisionServiceTest, PauseAndResumeFollowTheCameraAndEndReady) {
  auto engines = std::make_shared<testing::ScriptedVisionEngines>();
  VisionService vision{camera, engines, gate};
  ASSERT_EQ(runTask(loop, vision.initialize()), true);
  runTask(loop, vision.pause());
  EXPECT_EQ(camera.state(), CameraServiceState::paused);
  // From here a body initialisation would fail, yet resuming still has to end in ready.
  engines->bodyInitializes = false;
  runTask(loop, vision.resume());
  EXPECT_EQ(vision.state(), VisionServiceState::ready);
  EXPECT_EQ(camera.state(), CameraServiceState::ready);
}

TEST_F(VisionServiceTest, RecordingSavesTheVideoThroughTheMediaChannel) {
  auto engines = std::make_shared<testing::ScriptedVisionEngines>();
  VisionService vision{camera, engines, gate};
  ASSERT_EQ(runTask(loop, vision.initialize()), true);
  int frames = 0;
  auto sub = camera.frames().listen([&](const CameraFrame& f) {
    ++frames;
    EXPECT_EQ(f.camera.name, "rear");
  });
  runTask(loop, vision.startRecording(false));
  EXPECT_TRUE(camera.isStreaming());
  // Sent while recording, so it must reach the listener once, labelled with the open camera, which
  // is the first of the list.
  cameras->onFrame(CameraImage{});
  runTask(loop, vision.stopRecording(false));
  EXPECT_EQ(frames, 1);
  EXPECT_FALSE(camera.isStreaming());
  EXPECT_EQ(engines->calls.back(), "media.saveVideo /tmp/video.mp4");
}

TEST_F(VisionServiceTest, RecordingWithoutARecorderFailsInsteadOfReportingASavedVideo) {
  auto engines = std::make_shared<testing::ScriptedVisionEngines>();
  VisionService vision{camera, engines, gate};
  // Tells whether a task ends in a runtime_error. The task is moved into the inner coroutine,
  // which keeps it alive while waiting. A task with no result counts as not failing.
  auto fails = [this](Task<void> task) {
    auto failed = runTask(loop, [](Task<void> t) -> Task<bool> {
      try {
        co_await std::move(t);
      } catch (const std::runtime_error&) {
        co_return true;
      }
      co_return false;
    }(std::move(task)));
    return failed.value_or(false);
  };
  EXPECT_TRUE(fails(vision.startRecording(false)));  // no camera open
  EXPECT_TRUE(fails(vision.startRecording(true)));   // no hand detection
  EXPECT_TRUE(fails(vision.stopRecording(true)));
  ASSERT_EQ(runTask(loop, vision.initialize()), true);
  EXPECT_TRUE(fails(vision.stopRecording(false)));  // nothing recording
  // This start succeeds and is left recording for the step that takes the camera away.
  EXPECT_FALSE(fails(vision.startRecording(false)));
  EXPECT_TRUE(camera.isRecordingVideo());
  // The controller goes (another user took the camera) while it records.
  runTask(loop, camera.releaseForExternalUse());
  EXPECT_FALSE(camera.isRecordingVideo());
  EXPECT_TRUE(fails(vision.stopRecording(false)));
  // With the recorder gone there is no file to keep, so the stop must fail without a save call at
  // the end of the log.
  EXPECT_NE(engines->calls.back(), "media.saveVideo /tmp/video.mp4");
}

TEST_F(VisionServiceTest, CameraSelectionAndConcurrentInitialisation) {
  cameras->cameras.push_back({"front", CameraLensDirection::front, 0, ""});
  EXPECT_EQ(runTask(loop, camera.initialize(ResolutionPreset::medium)), true);
  // The front camera is preferred although it is last: rear is 0, usb is 1, front is 2.
  EXPECT_EQ(camera.currentIndex(), 2);
  runTask(loop, camera.selectCamera("front"));  // in use
  runTask(loop, camera.selectCamera("nope"));
  // Neither the camera in use nor an unknown name touches the plugin, so the log still ends with
  // the first opening.
  EXPECT_EQ(cameras->calls, (std::vector<std::string>{"create front", "open front"}));
  runTask(loop, camera.selectCamera("usb"));
  EXPECT_EQ(camera.currentIndex(), 1);
  // Changing camera closes the old controller, so one is open and not two.
  EXPECT_EQ(cameras->openControllers, 1);

  runTask(loop, camera.pause());
  EXPECT_EQ(runTask(loop, camera.initialize(ResolutionPreset::low)), true);  // paused: a fresh controller
  EXPECT_EQ(cameras->openControllers, 1);
  EXPECT_EQ(camera.state(), CameraServiceState::ready);
}

TEST_F(VisionServiceTest, FailedOpenLeavesNoControllerBehind) {
  cameras->failOpen = true;
  EXPECT_EQ(runTask(loop, camera.initialize(ResolutionPreset::medium)), false);
  EXPECT_EQ(camera.state(), CameraServiceState::error);
  EXPECT_EQ(camera.errorMessage(), "camera busy");
  EXPECT_EQ(camera.controller(), nullptr);
}

TEST(VisionBlocTest, ModesAndEquality) {
  VisionBloc bloc;
  bloc.add(VisionPlatformChecked{true});
  // A platform check that succeeds equals the starting state, and so does deactivating when no
  // mode is active.
  EXPECT_EQ(bloc.state(), VisionState{});
  bloc.add(VisionModeDeactivated{});
  EXPECT_EQ(bloc.state(), VisionState{});
  bloc.add(VisionModeActivated{VisionActiveMode::liveOverlay});
  // A new mode replaces the running one with no deactivation in between.
  bloc.add(VisionModeActivated{VisionActiveMode::poseDetector});
  EXPECT_EQ(bloc.state().activeMode, VisionActiveMode::poseDetector);
  bloc.add(VisionModeDeactivated{});
  EXPECT_EQ(bloc.state(), VisionState{});
  bloc.add(VisionErrorOccurred{"x"});
  EXPECT_EQ(bloc.state().lastError, "x");
  bloc.add(VisionModeActivated{VisionActiveMode::wristVolume});
  // Activating a mode clears the error left by an earlier one.
  EXPECT_FALSE(bloc.state().lastError);
}

TEST(LinhaPluma, IdleResultAndStrokeColours) {
  auto idle = LinhaPlumaResult::idle();
  EXPECT_FALSE(idle.handsVisible);
  EXPECT_EQ(idle.state, LinhaPlumaState::desarmado);
  // The top byte is alpha: 0x8A is 138 of 255, about 54 % white when idle, and 0xB3 below is 179,
  // about 70 % when armed.
  EXPECT_EQ(linhaPlumaStroke(idle).argb, 0x8AFFFFFFu);
  LinhaPlumaResult armed = idle;
  armed.state = LinhaPlumaState::armado;
  EXPECT_EQ(linhaPlumaStroke(armed).argb, 0xB3FFFFFFu);
  armed.mode = LinhaPlumaControlMode::descendo;
  // The state is still armado here, so the control mode takes precedence over the armed white and
  // gives an opaque colour.
  EXPECT_EQ(linhaPlumaStroke(armed).argb, 0xFFFFD740u);
  LinhaPlumaController controller;
  controller.setArmed(true);
  EXPECT_TRUE(controller.armed());
}

}  // namespace
}  // namespace corvane
