/*
 * Drives live pose recognition through real services set between scripted vision engines, a fake
 * camera plugin, an in-memory store and recording outputs. Samples emitted by the engines reach
 * the live service's recogniser, and a pose held for its hold time comes out as a string in the
 * home's or the audio engine's record. Everything shares one manual loop, so hold times,
 * cool-downs and start delays pass when a test advances it. A start must succeed before samples
 * are emitted, and preferences count from the next start.
 */
#include <gtest/gtest.h>

#include "app/vision/pose_audio_player.h"
#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_live_controller.h"
#include "app/vision/vision_live_service.h"
#include "app/vision/vision_quick_slots.h"
#include "app/vision/vision_service.h"
#include "tests/support/null_audio_engine.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/vision/scripted_vision.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane {
namespace {

using testing::bodyPose;
using testing::handPose;
using testing::handShape;
using testing::runTask;

// The home screen's side, as the api lets it see the actions.
class FakeHome final : public VisionLiveCallbacks {
 public:
  std::vector<std::string> actions;
  void onGo() override { actions.push_back("go"); }
  void onStop(bool all, double fade) override {
    actions.push_back(std::string("stop ") + (all ? "all " : "audio ") + std::to_string(static_cast<int>(fade)));
  }
  void onBack() override { actions.push_back("back"); }
  // The cast cuts off what follows the whole percentage, so a delta of -0.1 is recorded as "volume
  // -10".
  void onAdjustVolume(double delta) override { actions.push_back("volume " + std::to_string(static_cast<int>(delta * 100))); }
  // A missing index is recorded as -1, and the second argument leaves no trace in the record.
  void onExecuteCue(std::optional<std::int64_t> index, std::optional<std::string>) override {
    actions.push_back("cue " + std::to_string(index.value_or(-1)));
  }
  void onModuleCommand(const VisionModuleCommand& c) override { actions.push_back("module " + c.moduleTarget.value_or("")); }
};

// Play answers with success without making a sound, which is enough for the audio player to count
// the pose as playing. Stop leaves its second argument out of the record.
class RecordingAudioEngine final : public testing::NullAudioEngine {
 public:
  using NullAudioEngine::NullAudioEngine;
  std::vector<std::string> calls;
  Task<EngineStatus> play(std::string cueId, PlayOptions options) override {
    calls.push_back("play " + cueId + " " + options.path);
    co_return EngineStatus::success();
  }
  Task<void> stop(std::string cueId, double) override {
    calls.push_back("stop " + cueId);
    co_return;
  }
};

// The two landmarks are opposite corners of a square with side `size`, so the hand covers size
// squared: 0.25 with the default 0.5, and 0.01 with 0.1. The hand area test relies on this.
CorvaneHandPose handSample(double shape, Handedness side = Handedness::right, double size = 0.5) {
  CorvaneHandPose s;
  s.features = handShape(shape);
  s.handedness = side;
  s.landmarks = {{0.2, 0.2, 0}, {0.2 + size, 0.2 + size, 0}};
  return s;
}

CorvanePose bodySample(double shape) {
  CorvanePose s;
  BodyPoseFeatures f;
  f.body.fill(shape);
  s.features = f;
  return s;
}

// Members are built in the order written and destroyed in reverse, so the loop, store and services
// must stay above the live service that is given them. The engines, cameras and audio engine are
// shared pointers, which lets a test change their behaviour or read their records while the
// services hold them too.
class LiveControl : public ::testing::Test {
 protected:
  ManualLoop loop;
  MemoryPreferenceStore store;
  std::shared_ptr<testing::FakeCameraPlugin> cameras = [] {
    auto p = std::make_shared<testing::FakeCameraPlugin>();
    p->cameras = {{"back0", CameraLensDirection::back, 0, ""}, {"front0", CameraLensDirection::front, 0, ""}};
    return p;
  }();
  CameraService camera{[this] { return cameras; }};
  std::shared_ptr<testing::ScriptedVisionEngines> engines = std::make_shared<testing::ScriptedVisionEngines>();
  CapabilityGateService gate;
  VisionService vision{camera, engines, gate};
  PoseGestureManager library{&store, [] { return std::int64_t{1}; }};
  std::shared_ptr<RecordingAudioEngine> audioEngine = std::make_shared<RecordingAudioEngine>(loop);
  PoseAudioPlayer audio{[this] { return audioEngine; }};
  VisionLiveService live{{loop, vision, library, audio, &store, nullptr}};
  std::shared_ptr<FakeHome> home = std::make_shared<FakeHome>();

  // A task that yields no value counts as a failed start.
  bool start(std::vector<PoseGesture> slots) { return runTask(loop, live.start(home, std::move(slots))).value_or(false); }
  // Shows the same hand every 100 ms for `ms`.
  void holdHand(double shape, Millis ms, Handedness side = Handedness::right) {
    for (Millis t = 0; t < ms; t += 100) {
      engines->emitHand(handSample(shape, side));
      loop.advance(100);
    }
    // The loop ends right after an advance, so this last sample is the one seen at `ms`. For 400
    // ms the samples fall at 0, 100, 200, 300 and 400, and the fifth completes a 400 ms hold.
    engines->emitHand(handSample(shape, side));
  }
};

TEST_F(LiveControl, HeldHandPoseFiresItsActionOnceAfterItsHoldTime) {
  ASSERT_TRUE(start({handPose("go", 0.0, PoseActionType::go)}));
  EXPECT_TRUE(live.isRunning());
  EXPECT_EQ(engines->calls, (std::vector<std::string>{"hand.start true"}));

  std::vector<double> progress;
  // The subscription has to stay alive in `sub` for the values to keep arriving during the hold.
  auto sub = live.holdProgress().listen([&](const double& p) { progress.push_back(p); });
  holdHand(0.0, 400);
  EXPECT_EQ(home->actions, (std::vector<std::string>{"go"}));
  // These are 100, 200, 300 and 400 ms divided by the 400 ms hold time. The sample that begins the
  // hold adds no entry.
  EXPECT_EQ(progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  EXPECT_EQ(live.lastMatch().value()->poseId, "go");

  holdHand(0.0, 2000);  // still held: no repeat
  EXPECT_EQ(home->actions.size(), 1u);

  // A shape far from the recorded one breaks the match, which sets the progress back to zero and
  // lets the same pose fire again. By now the cool-down of the first action is long over.
  engines->emitHand(handSample(5.0));  // let go
  EXPECT_EQ(live.holdProgress().value(), 0.0);
  holdHand(0.0, 400);
  EXPECT_EQ(home->actions.size(), 2u);
}

TEST_F(LiveControl, ThresholdAndHandAreaComeFromThePreferencesAtStart) {
  // Ten features that are each off by about 0.158 give sqrt(10 * 0.025) = 0.5 as the Euclidean
  // distance.
  const double near = std::sqrt(0.5 * 0.5 / 10);  // distance 0.5 overall
  ASSERT_TRUE(start({handPose("go", 0.0)}));
  holdHand(near, 600);
  EXPECT_TRUE(home->actions.empty());  // 0.5 is beyond the default 0.42
  runTask(loop, live.stop());

  // The new threshold of 0.6 admits the distance of 0.5, and the new minimum area of 0.06 lies
  // between the two hand sizes used below. Both are stored while the service is stopped because
  // start reads them.
  store.setReal(VisionLiveService::kMatchThresholdKey, 0.6);
  store.setReal(VisionLiveService::kMinHandAreaKey, 0.06);
  ASSERT_TRUE(start({handPose("go", 0.0)}));
  for (int i = 0; i < 6; ++i) {
    engines->emitHand(handSample(near, Handedness::right, 0.1));  // area 0.01: too far away
    loop.advance(100);
  }
  EXPECT_TRUE(home->actions.empty());
  // The same shape now covers 0.25 of the frame and fires, so the area alone held back the small
  // hand.
  holdHand(near, 400);
  EXPECT_EQ(home->actions, (std::vector<std::string>{"go"}));
}

TEST_F(LiveControl, CoolDownKeepsASecondPoseFromFiringAtOnce) {
  ASSERT_TRUE(start({handPose("go", 0.0, PoseActionType::go), handPose("stop", 2.0, PoseActionType::stop)}));
  holdHand(0.0, 400);
  holdHand(2.0, 400);  // starts within the cool-down
  EXPECT_EQ(home->actions, (std::vector<std::string>{"go"}));
  // The pose was never let go, so a hold that the cool-down blocked can still fire once the
  // cool-down has ended.
  holdHand(2.0, 1000);
  EXPECT_EQ(home->actions, (std::vector<std::string>{"go", "stop all 0"}));
}

TEST_F(LiveControl, DetectionModeAndRecordedHandFilterTheSide) {
  auto right = handPose("r", 0.0, PoseActionType::back);
  right.detectionMode = HandDetectionMode::rightOnly;
  ASSERT_TRUE(start({right}));
  // 600 ms is longer than the 400 ms hold time, so the side is what keeps the action from firing.
  holdHand(0.0, 600, Handedness::left);
  EXPECT_TRUE(home->actions.empty());
  holdHand(0.0, 400, Handedness::right);
  EXPECT_EQ(home->actions, (std::vector<std::string>{"back"}));
}

TEST_F(LiveControl, ActionsOfEveryKindReachTheHome) {
  auto volume = handPose("v", 0.0, PoseActionType::adjustVolume);
  volume.action.volumeDelta = -0.1;
  auto cue = handPose("c", 1.0, PoseActionType::executeCue);
  cue.action.targetCueIndex = 3;
  auto module = handPose("m", 2.0, PoseActionType::sendModuleCommand);
  module.action.moduleTarget = "motor1";
  auto sound = handPose("s", 3.0, PoseActionType::playAudio);
  sound.action.audioPath = "/snd/thunder.wav";
  ASSERT_TRUE(start({volume, cue, module, sound}));
  for (double shape : {0.0, 1.0, 2.0, 3.0}) {
    holdHand(shape, 400);
    // Without this wait the next pose would complete its hold within the cool-down of the one
    // before, and its action would not be there by the end of the hold.
    loop.advance(PoseRecognizer::kActionCooldownMs);
  }
  EXPECT_EQ(home->actions, (std::vector<std::string>{"volume -10", "cue 3", "module motor1"}));
  // Sound goes to the audio player instead of the home, under a cue id made of "pose_" and the
  // pose's id. Stopping the live service later uses the same id to end it.
  EXPECT_EQ(audioEngine->calls, (std::vector<std::string>{"play pose_s /snd/thunder.wav"}));
  EXPECT_TRUE(audio.playingPoseIds().count("s"));

  runTask(loop, live.stop());
  EXPECT_EQ(audioEngine->calls.back(), "stop pose_s");
  EXPECT_TRUE(audio.playingPoseIds().empty());
}

TEST_F(LiveControl, PoseSetPutsSlotsFirstAndDropsInactivePosesFromTheRecogniser) {
  library.load();
  library.addPose(handPose("shared", 0.0));
  library.addPose(handPose("extra", 1.0));
  auto inactive = bodyPose("off", 0.0);
  inactive.isActive = false;
  // The id "shared" is both in the library with shape 0.0 and in a slot with shape 5.0. The slot's
  // version wins and comes first, the library adds only "extra", and the inactive pose is left
  // out, so two remain.
  ASSERT_TRUE(start({handPose("shared", 5.0, PoseActionType::stop), inactive}));
  // The inactive body slot still asks for the body engine.
  EXPECT_TRUE(live.needsBody());
  const auto& poses = live.recognizer()->poses();
  ASSERT_EQ(poses.size(), 2u);
  EXPECT_EQ(poses[0].id, "shared");
  EXPECT_EQ(poses[0].features->base[0], 5.0);
  EXPECT_EQ(poses[1].id, "extra");
}

TEST_F(LiveControl, BodyOnlySetStartsOnlyTheBodyEngine) {
  ASSERT_TRUE(start({bodyPose("b", 0.3)}));
  EXPECT_EQ(engines->calls, (std::vector<std::string>{"body.initialize"}));
  EXPECT_EQ(camera.state(), CameraServiceState::ready);
  // Five samples, from 0 to 400 ms, are needed to reach the hold time; four would end at 300 ms.
  for (int i = 0; i <= 4; ++i) {
    engines->emitBody(bodySample(0.3));
    loop.advance(100);
  }
  EXPECT_EQ(home->actions, (std::vector<std::string>{"go"}));
  runTask(loop, live.stop());
  EXPECT_EQ(camera.state(), CameraServiceState::ready);  // the camera service keeps its camera
  EXPECT_EQ(vision.state(), VisionServiceState::uninitialized);
}

TEST_F(LiveControl, NothingToRecogniseDoesNotStart) {
  // The library is empty as well, so there is no pose from either source and no engine is called.
  EXPECT_FALSE(start({}));
  EXPECT_EQ(live.recognizer(), nullptr);
  EXPECT_TRUE(engines->calls.empty());
}

TEST_F(LiveControl, FailedBodyEngineReleasesTheCamera) {
  engines->bodyInitializes = false;
  EXPECT_FALSE(start({bodyPose("b")}));
  EXPECT_FALSE(live.isRunning());
  EXPECT_EQ(vision.errorMessage(), "Falha ao inicializar Google ML Kit");
  // After a failed start neither the plugin nor the camera service may keep a controller, or the
  // camera would stay in use with nothing running.
  EXPECT_EQ(cameras->openControllers, 0);
  EXPECT_EQ(camera.controller(), nullptr);
}

TEST_F(LiveControl, CombinedModeWithoutHandsReleasesTheBodyEngineAndCamera) {
  engines->handStarts = false;
  EXPECT_FALSE(start({handPose("h"), bodyPose("b")}));
  EXPECT_EQ(cameras->openControllers, 0);
  // The body engine is disposed when the hand engine does not start, so a combined start leaves no
  // half of the pair behind.
  EXPECT_NE(std::find(engines->calls.begin(), engines->calls.end(), "body.dispose"), engines->calls.end());
}

TEST_F(LiveControl, NoCameraReportsItAndHoldsNothing) {
  cameras->cameras.clear();
  EXPECT_FALSE(start({bodyPose("b")}));
  EXPECT_EQ(camera.errorMessage(), "Nenhuma câmera disponível no dispositivo");
  // The vision service puts the camera service's text behind its own prefix, so both messages
  // change together.
  EXPECT_EQ(vision.errorMessage(), "Falha ao inicializar câmera: Nenhuma câmera disponível no dispositivo");
}

TEST_F(LiveControl, SecondStartWhileStartingIsRefused) {
  // The engine needs the loop to delay its answer, which keeps the first start pending for 300 ms.
  engines->loop = &loop;
  engines->handStartDelayMs = 300;
  std::optional<bool> first;
  // The lambda captures nothing, and its arguments belong to the coroutine, so it can outlive the
  // call. `first` is passed by reference and must therefore live until the task ends.
  auto capture = [](Task<bool> t, std::optional<bool>& out) -> Task<void> { out = co_await std::move(t); };
  Task<void> running = capture(live.start(home, {handPose("go")}), first);
  running.start();
  loop.runUntilIdle();
  EXPECT_TRUE(live.isStarting());
  // The refusal comes back while the first start is still pending and does not disturb it: the
  // first one ends in success, with a single engine start.
  EXPECT_EQ(runTask(loop, live.start(home, {handPose("go")})), false);
  loop.advance(300);
  EXPECT_EQ(first, true);
  EXPECT_EQ(std::count(engines->calls.begin(), engines->calls.end(), "hand.start true"), 1);
}

TEST_F(LiveControl, ThermalPauseStopsTheEnginesOnceAndResumeRestartsThem) {
  ASSERT_TRUE(start({handPose("go")}));
  runTask(loop, live.resumeAfterHeat());  // not paused: nothing
  runTask(loop, live.pauseForHeat());
  runTask(loop, live.pauseForHeat());
  EXPECT_TRUE(live.isPausedForHeat());
  EXPECT_EQ(std::count(engines->calls.begin(), engines->calls.end(), "hand.stop"), 1);
  // A resume that fails leaves the service paused, so a later attempt can still succeed.
  engines->handStarts = false;
  runTask(loop, live.resumeAfterHeat());
  EXPECT_TRUE(live.isPausedForHeat());
  engines->handStarts = true;
  runTask(loop, live.resumeAfterHeat());
  EXPECT_FALSE(live.isPausedForHeat());
  // Recognition works again with the poses of the original start; resuming needs no new list.
  holdHand(0.0, 400);
  EXPECT_EQ(home->actions, (std::vector<std::string>{"go"}));
}

TEST_F(LiveControl, StopWhenNotRunningTouchesNothing) {
  runTask(loop, live.stop());
  EXPECT_TRUE(engines->calls.empty());
  EXPECT_TRUE(audioEngine->calls.empty());
}

TEST_F(LiveControl, ControllerDrivesTheLiveServiceFromTheQuickSlots) {
  VisionQuickSlots slots{&store};
  VisionDisplaySettings display{&store};
  VisionLiveController controller{{loop, live, slots, library, audio, display}};
  EXPECT_EQ(runTask(loop, controller.hasLivePoses()), false);
  // The slot decides the action: the pose is recorded with "go", but from the stop slot it fires
  // "stop all 0".
  slots.assignSlot(VisionSlot::stop, handPose("p", 0.0, PoseActionType::go));
  EXPECT_EQ(runTask(loop, controller.hasLivePoses()), true);

  int changes = 0;
  auto sub = controller.listen([&] { ++changes; });
  EXPECT_EQ(runTask(loop, controller.start(home)), true);
  controller.startThermalGovernor(false);
  holdHand(0.0, 400);
  EXPECT_EQ(home->actions, (std::vector<std::string>{"stop all 0"}));
  EXPECT_GE(changes, 4);

  // This is 14 minutes of loop time, by which the governor has paused the live service and reports
  // the critical state.
  loop.advance(840'000);
  EXPECT_TRUE(controller.isPausedForHeatCritical());
  EXPECT_TRUE(live.isPausedForHeat());
  controller.stopThermalGovernor();
  runTask(loop, controller.stop());
  EXPECT_FALSE(controller.isRunning());
  EXPECT_FALSE(controller.isPausedForHeatCritical());
}

TEST(NullVisionLiveControl, StartsNothing) {
  ManualLoop loop;
  NullVisionLiveControl control;
  // The callbacks class can be created as it is, so its methods have default bodies and an
  // implementer overrides just those it needs.
  EXPECT_EQ(runTask(loop, control.start(std::make_shared<VisionLiveCallbacks>())), false);
  EXPECT_EQ(runTask(loop, control.hasLivePoses()), false);
  EXPECT_FALSE(control.isRunning());
}

}  // namespace
}  // namespace corvane
