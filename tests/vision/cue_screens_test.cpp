/*
 * Tests the models behind the two cue pages without widgets: what they show, which engine, action
 * and audio calls they cause, and what they release. A test opens a model, feeds it hand samples
 * through the engines and moves `loop` by hand, then compares the state and the recorded call
 * lists. Destroying the model stands for leaving the page, so many tests reset it at an awkward
 * moment, such as during the engine's start or inside its own action. Tests that hold for both
 * pages run once per page through a parameter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "tests/vision/cue_screen_fixture.h"

namespace corvane {
namespace {

using testing::CueScreenServices;
using testing::handPose;
using testing::turnedHand;

// For lists where other calls may stand in between; it says nothing about order or repeats. Tests
// that care about those compare the whole vector.
bool contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class PoseDetectorScreen : public ::testing::Test, protected CueScreenServices {
 protected:
  // Returns after the start has settled, with the error or the running detection already in the
  // state. The caller owns the model, and resetting the pointer is how a test leaves the page.
  std::unique_ptr<PoseDetectorScreenModel> open(std::string groupId, std::string groupName = "Poses") {
    auto model = std::make_unique<PoseDetectorScreenModel>(detectorDeps(), std::move(groupId), std::move(groupName));
    model->start();
    loop.runUntilIdle();
    return model;
  }
};

// Three ways to have nothing to detect: no group id, an id the library does not know, and a group
// whose only pose is inactive. All give the same text, and the page counts as prepared, not as
// loading.
TEST_F(PoseDetectorScreen, AGroupWithNothingToDetectShowsTheErrorAndStartsNoEngine) {
  PoseGesture inactive = handPose("off");
  inactive.isActive = false;
  const std::string withInactive = groupOf({inactive});
  for (const std::string& id : {std::string(), std::string("missing"), withInactive}) {
    SCOPED_TRACE(id);
    // The engines are shared by the three rounds; clearing the list makes the check below speak
    // for this round alone.
    engines->calls.clear();
    auto model = open(id);
    EXPECT_FALSE(model->state().preparing);
    EXPECT_EQ(model->state().errorText, std::optional<std::string>("Nenhuma pose ativa neste grupo"));
    EXPECT_FALSE(model->recognizer()->isActive());
    EXPECT_FALSE(model->state().handDetectionRunning);
    EXPECT_TRUE(engines->calls.empty());
  }
}

TEST_F(PoseDetectorScreen, AHeldPoseOfTheGroupRunsItsActionShowsTheBannerAndFlashes) {
  // The poses are built with 0.0 and 3.0 and the hand below with 0.0, so it fits the first only.
  // The single "go" action shows that the second was not taken for it.
  const std::string group = groupOf({handPose("go", 0.0, PoseActionType::go), handPose("back", 3.0, PoseActionType::back)});
  auto model = open(group, "Palco");
  ASSERT_FALSE(model->state().errorText);
  EXPECT_TRUE(model->recognizer()->isActive());
  EXPECT_EQ(model->recognizer()->poses().size(), 2u);
  EXPECT_TRUE(model->state().handDetectionRunning);
  EXPECT_EQ(engines->calls, (std::vector<std::string>{"hand.start true"}));

  holdHand(turnedHand(0, 0.0), 400);
  EXPECT_EQ(actions->actions, (std::vector<std::string>{"go"}));
  const auto& s = model->state();
  ASSERT_TRUE(s.latestHand);
  EXPECT_EQ(s.recognisedPoseName, std::optional<std::string>("Pose go"));
  EXPECT_EQ(s.recognisedActionLabel, "GO (avancar)");
  // showsMatch() works from the time passed in, while matchVisible is a stored flag. Both are
  // checked here and again after the banner's time, since they must agree.
  EXPECT_TRUE(s.showsMatch(loop.wallNow()));
  EXPECT_TRUE(s.matchVisible);
  EXPECT_GT(s.flashOpacity, 0);
  EXPECT_NEAR(s.frameRate, 10.0, 0.01);  // one sample every 100 ms

  // Flash and banner end separately: the flash opacity is 0 after its own time, before the wait
  // for the banner.
  loop.advance(PoseDetectorScreenState::kFlashMs);
  EXPECT_EQ(model->state().flashOpacity, 0);
  // No samples arrive from here on, so a higher revision can come only from a timer. Without that
  // rebuild the banner would stay drawn after its time was over.
  const auto revision = model->state().revision;
  loop.advance(PoseDetectorScreenState::kMatchShownMs);
  EXPECT_GT(model->state().revision, revision);  // rebuilt when the banner is due to go
  EXPECT_FALSE(model->state().showsMatch(loop.wallNow()));
  EXPECT_FALSE(model->state().matchVisible);
}

// The recogniser follows the library while the page is open, but the decision to start detection
// was made at opening. The new pose is therefore listed, the recogniser stays inactive and the
// hint remains.
TEST_F(PoseDetectorScreen, APoseAddedWhileTheErrorShowsReachesTheRecogniserButStartsNothing) {
  const std::string group = groupOf({});
  auto model = open(group);
  ASSERT_TRUE(model->state().errorText);
  const auto revision = model->state().revision;

  library.addPose(handPose("late"));
  library.addPoseToGroup("late", group);
  EXPECT_EQ(model->recognizer()->poses().size(), 1u);
  EXPECT_FALSE(model->recognizer()->isActive());
  EXPECT_EQ(model->state().errorText, std::optional<std::string>("Nenhuma pose ativa neste grupo"));
  // The revision rises although the error text is the same, so watching the text alone would miss
  // the change.
  EXPECT_GT(model->state().revision, revision);
  EXPECT_TRUE(engines->calls.empty());
}

TEST_F(PoseDetectorScreen, AFailingPreparationShowsItsTextAndRetriesNothing) {
  // The documents "folder" is a file: the audio folder cannot be made.
  const std::string blocked = documents + "/blocked";
  { std::ofstream(blocked) << "x"; }
  // Its root is a regular file, so creating a folder beneath it fails on any platform, without
  // needing special permissions.
  VisionAudioStorage storage{blocked};
  auto deps = detectorDeps();
  // Deps is listed field by field to put the blocked storage in place of the usual one; the group
  // itself has an active pose, so only the storage can stop the start.
  PoseDetectorScreenModel model(PoseDetectorScreenModel::Deps{deps.loop, deps.vision, deps.display, deps.library,
                                                              deps.audio, storage, &store, nullptr, actions},
                                groupOf({handPose("go")}), "Poses");
  model.start();
  loop.runUntilIdle();
  ASSERT_TRUE(model.state().errorText);
  // The cause must reach the page as its own text and not be mistaken for an empty group. The
  // exact words are left open, since they may come from the system.
  EXPECT_NE(*model.state().errorText, "Nenhuma pose ativa neste grupo");
  EXPECT_FALSE(model.state().errorText->empty());
  EXPECT_FALSE(model.recognizer()->isActive());
  EXPECT_TRUE(engines->calls.empty());
}

// An open model listens to the display settings and raises its revision on a change. After close()
// the object still exists and can be read, but it no longer reacts.
TEST_F(PoseDetectorScreen, ASettingsChangeRebuildsTheOpenPageOnly) {
  auto model = open(groupOf({handPose("go")}));
  auto revision = model->state().revision;
  display.setShowSkeletonOverlay(false);
  EXPECT_GT(model->state().revision, revision);
  EXPECT_FALSE(model->state().handLayer.showSkeleton);
  model->close();
  revision = model->state().revision;
  display.setShowSkeletonOverlay(true);
  EXPECT_EQ(model->state().revision, revision);
}

// The player is named after the pose, "pose_" plus the id, so the pose "bell" plays and stops as
// "pose_bell".
TEST_F(PoseDetectorScreen, ClosingStopsDetectionAndEveryPoseSound) {
  PoseGesture sound = handPose("bell", 0.0, PoseActionType::playAudio);
  sound.action.audioPath = "/sons/sino.mp3";
  auto model = open(groupOf({sound}));
  holdHand(turnedHand(0, 0.0), 400);
  ASSERT_EQ(audioEngine->calls, (std::vector<std::string>{"play pose_bell"}));
  ASSERT_EQ(vision.handPoses().listenerCount(), 1u);

  // Destroyed without calling close() first: the destructor path alone has to stop detection, the
  // sounds and the listening.
  model.reset();
  // The clean-up is asynchronous and goes on after the model is gone, so the loop has to run
  // before the calls are checked.
  loop.runUntilIdle();
  EXPECT_TRUE(contains(engines->calls, "hand.stop"));
  EXPECT_TRUE(contains(engines->calls, "hand.dispose"));
  EXPECT_TRUE(contains(audioEngine->calls, "stop pose_bell"));
  EXPECT_EQ(vision.handPoses().listenerCount(), 0u);
}

// The group's sound may already be playing from before. Leaving at 100 ms of a 500 ms start must
// still stop it, although this page never matched a pose.
TEST_F(PoseDetectorScreen, LeavingWhileTheEngineStillStartsStopsThePoseSoundsToo) {
  PoseGesture sound = handPose("bell", 0.0, PoseActionType::playAudio);
  sound.action.audioPath = "/sons/sino.mp3";
  ASSERT_TRUE(testing::runTask(loop, audio.play(sound)).value_or(false));  // a sound of an earlier page
  engines->handStartDelayMs = 500;
  auto model = std::make_unique<PoseDetectorScreenModel>(detectorDeps(), groupOf({sound}), "Poses");
  model->start();
  loop.advance(100);
  model.reset();
  loop.runUntilIdle();
  EXPECT_EQ(audioEngine->calls, (std::vector<std::string>{"play pose_bell", "stop pose_bell"}));
  // Takes the loop past the pending start, which must not leave an adapter behind for a page that
  // no longer exists.
  loop.advance(1000);
  EXPECT_FALSE(vision.hasHandAdapter());
}

// The hook destroys the model from within the action that the model itself is running. Whatever
// follows the action on that call path must not use the model's members, and its timers must not
// outlive it.
TEST_F(PoseDetectorScreen, AGoPoseThatClosesThePageFromItsActionTouchesNothingAfterwards) {
  auto model = open(groupOf({handPose("go", 0.0, PoseActionType::go)}));
  actions->onGoHook = [&] { model.reset(); };  // the home screen closes the page on GO
  holdHand(turnedHand(0, 0.0), 400);
  EXPECT_EQ(actions->actions, (std::vector<std::string>{"go"}));
  EXPECT_FALSE(model);
  loop.advance(5000);  // the banner and flash timers went with the page
}

// Both cue screens: closed while hand detection is still starting, and a start that fails.
struct CueScreenCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  bool detector;
};

class CueScreenStart : public ::testing::TestWithParam<CueScreenCase>, protected CueScreenServices {
 protected:
  // The two models share no base class here; shared_ptr<void> hides the type but keeps the right
  // deleter, so reset() runs the true destructor. Unlike the other fixtures' open(), this one does
  // not run the loop, which leaves the start pending for the test to interrupt.
  std::shared_ptr<void> open() {
    if (GetParam().detector) {
      auto m = std::make_shared<PoseDetectorScreenModel>(detectorDeps(), groupOf({handPose("go")}), "Poses");
      m->start();
      return m;
    }
    auto m = std::make_shared<WristVolumeScreenModel>(wristDeps(), WristVolumeScreenModel::Options{});
    m->start();
    return m;
  }
};

TEST_P(CueScreenStart, ClosedWhileTheEngineStartsLeavesNothingRunning) {
  engines->handStartDelayMs = 500;
  auto page = open();
  // 100 of 500 ms: the start has been asked for, as the list below proves, but not yet answered.
  loop.advance(100);
  ASSERT_EQ(engines->calls, (std::vector<std::string>{"hand.start true"}));
  page.reset();  // the page is freed while its start is pending
  loop.advance(1000);
  EXPECT_EQ(engines->calls, (std::vector<std::string>{"hand.start true", "hand.stop", "hand.dispose"}));
  EXPECT_EQ(vision.handPoses().listenerCount(), 0u);
  EXPECT_FALSE(vision.hasHandAdapter());
}

TEST_P(CueScreenStart, AFailedStartReleasesTheEngineAndTheCamera) {
  // The camera is opened first so that there is something to release; otherwise the count of 0 at
  // the end would hold even if the failed start left the camera alone.
  ASSERT_TRUE(testing::runTask(loop, camera.initialize(ResolutionPreset::medium)).value_or(false));
  ASSERT_EQ(cameras->openControllers, 1);
  engines->handStarts = false;
  auto page = open();
  loop.runUntilIdle();
  // The engine that never started detecting is disposed (there is nothing to stop).
  EXPECT_EQ(engines->calls, (std::vector<std::string>{"hand.start true", "hand.dispose"}));
  EXPECT_EQ(camera.controller(), nullptr);
  EXPECT_EQ(cameras->openControllers, 0);
  EXPECT_FALSE(vision.hasHandAdapter());
}

// The outer `param` is GoogleTest's info object and the inner one the CueScreenCase. The generator
// makes a failure name the page instead of an index.
INSTANTIATE_TEST_SUITE_P(Screens, CueScreenStart,
                         ::testing::Values(CueScreenCase{"PoseDetector", true}, CueScreenCase{"WristVolume", false}),
                         [](const auto& param) { return std::string(param.param.name); });

class WristVolumeScreen : public ::testing::Test, protected CueScreenServices {
 protected:
  std::vector<double> volumes;
  // The callback writes to the fixture's `volumes`, so the model must be destroyed before the
  // fixture; a local in the test body is.
  std::unique_ptr<WristVolumeScreenModel> open(WristVolumeScreenModel::Options options) {
    auto model = std::make_unique<WristVolumeScreenModel>(wristDeps([this](double v) { volumes.push_back(v); }),
                                                          std::move(options));
    model->start();
    loop.runUntilIdle();
    return model;
  }
};

// NaN needs its own case: it fails every comparison, so a plain clamp would let it through. Here
// it ends at 0.0, the silent end. The rotations checked below follow 270 * value - 135.
TEST_F(WristVolumeScreen, TheKnobStartsAtTheInitialVolumeBoundedToTheRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [initial, knob] : std::vector<std::pair<double, double>>{{1.3, 1.0}, {-0.2, 0.0}, {0.5, 0.5}, {nan, 0.0}}) {
    SCOPED_TRACE(initial);
    auto model = open({initial, std::nullopt, "Knob", 180});
    EXPECT_EQ(model->state().knobValue, knob);
    EXPECT_TRUE(model->state().ready);
    EXPECT_FALSE(model->state().valuePercent);  // "—" until a wrist sets it
  }
  EXPECT_EQ(knob_geometry::indicatorRotation(0.5), 0.0);  // straight up
  EXPECT_EQ(knob_geometry::indicatorRotation(0.0), -135.0);
  EXPECT_EQ(knob_geometry::indicatorRotation(1.0), 135.0);
  // Opening a page four times has sent no volume: the initial value only places the knob.
  EXPECT_TRUE(volumes.empty());
}

TEST_F(WristVolumeScreen, AnEmptyTitleBecomesVolumeKnob) {
  auto model = open({0.8, std::nullopt, "", 180});
  EXPECT_EQ(model->state().title, "Volume Knob");
}

TEST_F(WristVolumeScreen, AFailingSettingsLoadShowsTheErrorAndStartsNoEngine) {
  store.failReads = true;
  auto model = open({});
  // `ready` says that preparation has ended, not that it went well; errorText tells the two apart.
  EXPECT_TRUE(model->state().ready);
  EXPECT_EQ(model->state().errorText, std::optional<std::string>("preferências ilegíveis"));
  EXPECT_TRUE(engines->calls.empty());
}

// The page is set to the right hand. A left hand is ignored, while a hand of unknown side is
// accepted, so the volume still follows when the side cannot be told.
TEST_F(WristVolumeScreen, TurningTheChosenWristSetsTheKnobAndTheMasterVolume) {
  auto model = open({0.5, Handedness::right, "Knob", 180});
  ASSERT_TRUE(model->state().handDetectionRunning);
  struct Turn {
    double degrees;
    Handedness side;
    double knob;
    std::optional<int> percent;
  };
  // With a span of 180 degrees: 0.5 + 45 / 180 = 0.75, 0.5 - 90 / 180 = 0, and 0.5 + 120 / 180 =
  // 1.17, bounded to 1. Angles are absolute: each result is worked out afresh, not added to the
  // one before.
  const std::vector<Turn> turns = {
      {45, Handedness::right, 0.75, 75},
      {-45, Handedness::left, 0.75, 75},  // the other hand changes nothing
      {-90, Handedness::unknown, 0.0, 0},
      {120, Handedness::right, 1.0, 100},  // beyond the range: bounded
  };
  for (const auto& t : turns) {
    engines->emitHand(turnedHand(t.degrees, 0, t.side));
    loop.advance(50);
    EXPECT_NEAR(model->state().knobValue, t.knob, 1e-9) << t.degrees;
    EXPECT_EQ(model->state().valuePercent, t.percent) << t.degrees;
  }
  // Four samples but three volumes, as the left hand sent none. Checked before the second page
  // opens, because both write to the same vector.
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_NEAR(volumes[0], 0.75, 1e-9);
  EXPECT_NEAR(model->state().frameRate, 20.0, 0.01);

  // Half the span doubles the effect of a turn: 30 degrees now move the knob by a third, to about
  // 0.83.
  auto sensitive = open({0.5, std::nullopt, "Knob", 90});
  engines->emitHand(turnedHand(30, 0));
  EXPECT_NEAR(sensitive->state().knobValue, 0.5 + 30.0 / 90.0, 1e-9);
}

// Ticks follow 135 + 270 * fraction. The end is 405 and not 45, so angles keep rising along the
// sweep. They lie 270 above the indicator's rotation for the same value: the middle is 270 here
// and 0 there.
TEST(KnobGeometry, TicksSitAtTheStartMiddleAndEndOfTheSweepAndNaNAlwaysRepaints) {
  EXPECT_EQ(knob_geometry::tickAngle(0), 135.0);
  EXPECT_EQ(knob_geometry::tickAngle(0.5), 270.0);
  EXPECT_EQ(knob_geometry::tickAngle(1), 405.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN is unequal even to itself, so an unset scale repaints each time rather than keeping an old
  // picture.
  EXPECT_TRUE(knob_geometry::scaleNeedsRepaint(nan, nan));
  EXPECT_TRUE(knob_geometry::scaleNeedsRepaint(0.5, 0.6));
  EXPECT_FALSE(knob_geometry::scaleNeedsRepaint(0.5, 0.5));
  WristRotationCalculator calculator;
  // A hand without landmarks gives no angle at all, which differs from an angle of 0.
  EXPECT_FALSE(calculator.rotationDegrees(CorvaneHandPose{}));
  EXPECT_NEAR(*calculator.rotationDegrees(turnedHand(30)), 30.0, 1e-9);
  EXPECT_NEAR(*calculator.rotationDegrees(turnedHand(30), true), -30.0, 1e-9);
}

}  // namespace
}  // namespace corvane
