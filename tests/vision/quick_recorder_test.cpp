/*
 * Drives the quick recorder's page model from opening to its result, with scripted detection
 * engines and a loop whose clock the tests move by hand. A slot recording counts down as soon as
 * the camera is ready, while an extra gesture waits on the setup page for startCountdown. After
 * 3000 ms of countdown, samples are collected for 55 ticks of 66 ms, and the outcome is a stored
 * pose or a failure page. The remaining tests cover closing at awkward moments, the quality
 * verdict, and choosing and editing an action's audio. Samples must be emitted after the countdown
 * has run out, or they are not counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_audio_storage.h"
#include "app/vision/vision_quick_recorder.h"
#include "app/vision/vision_quick_slots.h"
#include "app/vision/vision_service.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/temp_folder.h"
#include "tests/vision/recorder_fixture.h"
#include "tests/vision/scripted_vision.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane {
namespace {

using testing::handShape;

// Builds a detected right hand by default, with 21 landmarks. Without a shape it has landmarks but
// no features, so it counts as a sample yet gives the recorder nothing to average.
CorvaneHandPose handSample(std::optional<double> shape, Handedness side = Handedness::right) {
  CorvaneHandPose h;
  for (int i = 0; i < 21; ++i) h.landmarks.push_back({0.3 + i * 0.01, 0.4 + i * 0.01, 0});
  h.handedness = side;
  if (shape) h.features = handShape(*shape);
  return h;
}

// The body counterpart, with 33 landmarks. An absent shape again means a body that was seen but
// has no features to average.
CorvanePose bodySample(std::optional<double> shape) {
  CorvanePose p;
  for (int i = 0; i < 33; ++i) p.landmarks.push_back({0.2 + i * 0.01, 0.3, 0});
  if (shape) {
    BodyPoseFeatures f;
    f.body.fill(*shape);
    p.features = f;
  }
  return p;
}

// Combines the shared rig with a record of how the page ended. doneCalled is kept apart from
// donePose because closing without a recording also calls back, with an empty pose. The callback
// writes into the fixture, which outlives the models because they are locals of the test bodies.
class QuickRecorderTest : public ::testing::Test, protected testing::RecorderRig {
 protected:
  bool doneCalled = false;
  std::optional<PoseGesture> donePose;

  std::unique_ptr<VisionQuickRecorderModel> open(QuickRecorderOptions options) {
    QuickRecorderServices s = services();
    auto model = std::make_unique<VisionQuickRecorderModel>(s, std::move(options),
                                                            [this](std::optional<PoseGesture> pose) {
                                                              doneCalled = true;
                                                              donePose = std::move(pose);
                                                            });
    model->start();
    // Detection starts asynchronously, so the pending work has to run before the state means
    // anything. This does not move the clock: a start that is delayed by 500 ms is still pending
    // when open returns.
    loop.runUntilIdle();
    return model;
  }

  // From the start of a countdown to the end of the capture, handing `count` samples to the
  // running capture.
  void captureHands(int count, std::optional<double> shape = 0.2) {
    // Samples have to wait for the end of the countdown, since earlier ones are shown but not
    // taken.
    loop.advance(3000);
    for (int i = 0; i < count; ++i) {
      engines->emitHand(handSample(shape));
      loop.advance(66);
    }
    // Fills up the rest of the 3630 ms window. With 10 samples, 660 ms have passed and 2970 ms
    // remain; count must not exceed 55, or the remainder turns negative.
    loop.advance(3630 - 66 * count);
  }
};

TEST_F(QuickRecorderTest, QuickSlotCountsDownByItselfAndStoresAGoodHandPoseInItsSlot) {
  auto rec = open(QuickRecorderOptions::forSlot(VisionSlot::stop));
  const auto& st = rec->state();
  EXPECT_TRUE(st.cameraReady);
  EXPECT_EQ(st.phase, RecPhase::countdown);
  EXPECT_EQ(st.gestureName, "STOP");
  EXPECT_EQ(st.accent, kRecorderRed);
  EXPECT_EQ(st.currentAction.type, PoseActionType::stop);
  loop.advance(1000);
  EXPECT_EQ(rec->state().countdown, 2);
  loop.advance(1000);
  EXPECT_EQ(rec->state().countdown, 1);
  engines->emitHand(handSample(0.1));  // before the capture: shown, not taken
  EXPECT_TRUE(rec->state().latestHandPose.has_value());
  loop.advance(1000);
  EXPECT_EQ(rec->state().phase, RecPhase::capturing);
  EXPECT_EQ(rec->state().handSampleCount, 0);

  for (int i = 0; i < 10; ++i) {
    // Only sample 5 is a left hand. It is the middle one of ten (10 / 2), so the stored side shows
    // that the middle sample decides and not the majority.
    engines->emitHand(handSample(0.2, i == 5 ? Handedness::left : Handedness::right));
    loop.advance(66);
  }
  EXPECT_EQ(rec->state().handSampleCount, 10);
  CorvaneHandPose noHand;  // a delivery without landmarks is not a hand
  engines->emitHand(noHand);
  EXPECT_EQ(rec->state().handSampleCount, 10);
  // Ten ticks have already passed, so this stops exactly one tick short of the end and pins down
  // the length of the capture from both sides.
  loop.advance(3564 - 660);  // 54 ticks
  EXPECT_EQ(rec->state().phase, RecPhase::capturing);
  loop.advance(66);  // the 55th tick, 3630 ms
  ASSERT_EQ(rec->state().phase, RecPhase::done);
  EXPECT_EQ(loop.pendingTimers(), 0u);

  ASSERT_TRUE(quickSlots.stopPose().has_value());
  const PoseGesture& pose = *quickSlots.stopPose();
  // The id is built from the wall clock at the moment of saving. The comparison holds because the
  // clock has not moved since the last tick.
  EXPECT_EQ(pose.id, std::to_string(loop.wallNow()) + "_stop");
  EXPECT_EQ(pose.name, "STOP");
  EXPECT_EQ(pose.action.type, PoseActionType::stop);
  EXPECT_EQ(pose.poseSource, PoseSource::hand);
  EXPECT_EQ(pose.recordedHand, Handedness::left);  // the middle sample's side
  EXPECT_EQ(pose.landmarkSnapshot.size(), 21u);
  ASSERT_TRUE(pose.features.has_value());
  ASSERT_TRUE(pose.recordingSignature.has_value());
  EXPECT_EQ(pose.recordingSignature->sampleCount, 10);
  EXPECT_EQ(library.poses().size(), 0u);  // a slot pose stays out of the library
  ASSERT_TRUE(rec->state().lastReport.has_value());
  EXPECT_EQ(recordingQualityVerdict(*rec->state().lastReport).label, "Pose estável");

  rec->finish();
  EXPECT_TRUE(doneCalled);
  ASSERT_TRUE(donePose.has_value());
  EXPECT_EQ(donePose->id, pose.id);
}

TEST_F(QuickRecorderTest, ExtraGestureWaitsOnTheSetupPageAndTheNameFollowsTheField) {
  auto rec = open(QuickRecorderOptions::newExtraGesture());
  EXPECT_EQ(rec->state().phase, RecPhase::setup);
  EXPECT_EQ(rec->state().nameText, "Gesto extra");
  EXPECT_EQ(rec->state().currentAction.type, PoseActionType::playAudio);
  // Far longer than a countdown and a capture together, which shows that nothing starts by itself
  // in this mode.
  loop.advance(10000);
  EXPECT_EQ(rec->state().phase, RecPhase::setup);
  EXPECT_EQ(loop.pendingTimers(), 0u);

  // Surrounding blanks are trimmed for the gesture's name, and a field with nothing but blanks
  // falls back to the default name.
  rec->setName("  Sino  ");
  EXPECT_EQ(rec->state().gestureName, "Sino");
  rec->setName("   ");
  EXPECT_EQ(rec->state().gestureName, "Gesto extra");
  rec->setName("Sino");
  rec->startCountdown();
  EXPECT_EQ(rec->state().phase, RecPhase::countdown);
  captureHands(9);
  ASSERT_EQ(rec->state().phase, RecPhase::done);
  ASSERT_EQ(library.poses().size(), 1u);
  EXPECT_EQ(library.poses()[0].id, std::to_string(loop.wallNow()) + "_extra");
  EXPECT_EQ(library.poses()[0].name, "Sino");
  EXPECT_EQ(library.poses()[0].createdAt, loop.wallNow());
}

TEST_F(QuickRecorderTest, RerecordingAnExtraGestureReplacesItInPlaceAndKeepsItsSettings) {
  PoseGesture a = testing::handPose("a"), b = testing::handPose("b", 0.5, PoseActionType::playAudio),
              c = testing::handPose("c");
  // Settings that differ from what a new recording would bring, so that a pose rebuilt from
  // scratch instead of updated would be noticed.
  b.createdAt = 1234;
  b.holdTimeMs = 900;
  b.isActive = false;
  library.addPose(a);
  library.addPose(b);
  library.addPose(c);

  auto rec = open(QuickRecorderOptions::rerecordExtraGesture(b));
  EXPECT_EQ(rec->state().nameText, "Pose b");
  rec->setName("Sino novo");
  rec->startCountdown();
  captureHands(12, 0.8);
  ASSERT_EQ(rec->state().phase, RecPhase::done);

  // Reads the poses back from the store with a second manager, which proves that the replacement
  // was saved and not just changed in memory. The pose must still sit at index 1 between its
  // neighbours.
  PoseGestureManager reread{&store};
  reread.load();
  const auto poses = reread.poses();
  ASSERT_EQ(poses.size(), 3u);
  EXPECT_EQ(poses[1].id, "b");
  EXPECT_EQ(poses[1].name, "Sino novo");
  EXPECT_EQ(poses[1].createdAt, 1234);
  EXPECT_EQ(poses[1].holdTimeMs, 900);
  EXPECT_FALSE(poses[1].isActive);
  EXPECT_NEAR(poses[1].features->base[0], 0.8, 1e-9);
}

// There are two ways to fail for each source: no sample at all, or samples that carry landmarks
// but no features. Each has its own title, so the user learns whether detection or the pose was
// the problem.
TEST_F(QuickRecorderTest, CapturesThatGiveNothingUsableEndOnTheirFailurePage) {
  struct Case {
    PoseSource source;
    int samples;
    bool withFeatures;
    const char* title;
  };
  const Case cases[] = {
      {PoseSource::hand, 0, true, "Mão não detectada"},
      {PoseSource::hand, 5, false, "Pose ilegível"},
      {PoseSource::body, 0, true, "Corpo não detectado"},
      {PoseSource::body, 5, false, "Pose corporal ilegível"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto rec = open(QuickRecorderOptions::newExtraGesture());
    if (c.source == PoseSource::body) {
      rec->changeSource(PoseSource::body);
      // Changing the source restarts detection asynchronously, and the countdown should not begin
      // before the new one is ready.
      loop.runUntilIdle();
      ASSERT_TRUE(rec->state().cameraReady);
    }
    rec->startCountdown();
    loop.advance(3000);
    // The samples all arrive at the first instant of the capture, as the clock stands still in
    // this loop. That is enough, because the capture ends by time and not by number of samples.
    for (int i = 0; i < c.samples; ++i) {
      if (c.source == PoseSource::body) {
        engines->emitBody(bodySample(c.withFeatures ? std::optional<double>(0.3) : std::nullopt));
      } else {
        engines->emitHand(handSample(c.withFeatures ? std::optional<double>(0.3) : std::nullopt));
      }
    }
    loop.advance(3630);
    EXPECT_EQ(rec->state().phase, RecPhase::failed);
    EXPECT_EQ(rec->state().failTitle, c.title);
    EXPECT_EQ(loop.pendingTimers(), 0u);
    EXPECT_FALSE(rec->state().savedPose.has_value());

    // Detection keeps running: a retry counts down again at once.
    rec->retry();
    EXPECT_EQ(rec->state().phase, RecPhase::countdown);
    EXPECT_FALSE(rec->state().failTitle.has_value());
    rec->adjust();
    EXPECT_EQ(rec->state().phase, RecPhase::setup);
    // Destroyed before the loop is drained, so that the detection shutdown it sets off is finished
    // when the next case opens its page.
    rec.reset();
    loop.advanceUntilIdle();
  }
  EXPECT_EQ(library.poses().size(), 0u);
}

TEST_F(QuickRecorderTest, BodyCaptureStoresTheMeanShape) {
  auto rec = open(QuickRecorderOptions::forSlot(VisionSlot::go));
  rec->changeSource(PoseSource::body);
  loop.runUntilIdle();
  // The source change began a fresh countdown, so the full 3000 ms must pass again before samples
  // count.
  loop.advance(3000);
  engines->emitBody(bodySample(0.2));
  // Counted as a sample but left out of the average: the mean of 0.2 and 0.4 is 0.3, whereas
  // dividing by all three would give 0.2.
  engines->emitBody(bodySample(std::nullopt));
  engines->emitBody(bodySample(0.4));
  EXPECT_EQ(rec->state().bodySampleCount, 3);
  loop.advance(3630);
  ASSERT_EQ(rec->state().phase, RecPhase::done);
  const auto& pose = *quickSlots.goPose();
  EXPECT_EQ(pose.poseSource, PoseSource::body);
  EXPECT_NEAR(pose.bodyFeatures->body[0], 0.3, 1e-9);
  EXPECT_EQ(pose.landmarkSnapshot.size(), 33u);
  // The quality report belongs to hand recordings, so a body capture leaves it empty.
  EXPECT_FALSE(rec->state().lastReport.has_value());
}

TEST_F(QuickRecorderTest, SourceChangeRestartsDetectionAndLeavesARunningCaptureAlone) {
  auto rec = open(QuickRecorderOptions::forSlot(VisionSlot::go));
  // A copy taken after opening. If the list is unchanged afterwards, choosing the current source
  // again did not touch the engines.
  const auto callsBefore = engines->calls;
  rec->changeSource(PoseSource::hand);  // already chosen
  loop.runUntilIdle();
  EXPECT_EQ(engines->calls, callsBefore);

  loop.advance(3000);
  ASSERT_EQ(rec->state().phase, RecPhase::capturing);
  engines->emitHand(handSample(0.2));
  std::vector<bool> readiness;
  // The dip in readiness is over by the time the loop is idle, so it can only be seen by listening
  // to the states in between.
  auto watching = rec->listen([&](const QuickRecorderState& s) { readiness.push_back(s.cameraReady); });
  rec->changeSource(PoseSource::body);
  loop.runUntilIdle();
  EXPECT_EQ(rec->state().source, PoseSource::body);
  EXPECT_TRUE(rec->state().cameraReady);
  ASSERT_FALSE(readiness.empty());
  EXPECT_FALSE(readiness.front());  // "Preparando câmera..." while it restarted
  // Quick-slot mode starts a new countdown once the new source is ready.
  EXPECT_EQ(rec->state().phase, RecPhase::countdown);
  EXPECT_EQ(rec->state().handSampleCount, 0);
  // One full countdown and capture without a body sample. The hand sample taken earlier must not
  // rescue the recording.
  loop.advance(3000 + 3630);
  EXPECT_EQ(rec->state().failTitle, "Corpo não detectado");
  watching.cancel();
  rec.reset();
  loop.advanceUntilIdle();

  // Without a new countdown (extra gesture) the hand capture's timer runs on and ends on the
  // empty body list.
  auto extra = open(QuickRecorderOptions::newExtraGesture());
  extra->startCountdown();
  loop.advance(3000);
  engines->emitHand(handSample(0.2));
  extra->changeSource(PoseSource::body);
  loop.runUntilIdle();
  EXPECT_EQ(extra->state().phase, RecPhase::capturing);
  loop.advance(3630);
  EXPECT_EQ(extra->state().failTitle, "Corpo não detectado");
}

TEST_F(QuickRecorderTest, ClosingWhileAWaitIsPendingLeavesNothingRunning) {
  // During the detection start: the late answer neither touches the freed page nor leaves
  // detection on.
  engines->loop = &loop;
  // Keeps the start pending when open returns, so the page is destroyed in the middle of its own
  // wait. Draining the loop then lets the start finish, after which the last engine call must be a
  // dispose.
  engines->handStartDelayMs = 500;
  auto rec = open(QuickRecorderOptions::forSlot(VisionSlot::go));
  EXPECT_FALSE(rec->state().cameraReady);
  rec.reset();
  loop.advanceUntilIdle();
  ASSERT_FALSE(engines->calls.empty());
  EXPECT_EQ(engines->calls.back(), "hand.dispose");
  EXPECT_FALSE(vision.hasHandAdapter());
  EXPECT_FALSE(doneCalled);

  // During the countdown and during the capture.
  engines->handStartDelayMs = 0;
  // 1500 ms falls in the countdown, and 4000 ms is 1000 ms into the capture.
  for (Millis at : {1500, 4000}) {
    auto page = open(QuickRecorderOptions::forSlot(VisionSlot::go));
    loop.advance(at);
    page.reset();
    EXPECT_EQ(loop.pendingTimers(), 0u);
    EXPECT_EQ(loop.advanceUntilIdle(), 0);
    // Fed straight into the service's stream, because the page that was listening to it has been
    // destroyed.
    vision.handPoses().add(handSample(0.2));  // a late sample reaches no one
  }

  // The close button cancels the timers and leaves with nothing.
  auto page = open(QuickRecorderOptions::forSlot(VisionSlot::back));
  loop.advance(3500);
  page->cancel();
  EXPECT_TRUE(doneCalled);
  EXPECT_FALSE(donePose.has_value());
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

// Runs a callback once the task has completed. Both parameters are taken by value so that they
// live in the coroutine's frame while it waits, long after the caller's temporaries are gone.
Task<void> whenDone(Task<void> task, std::function<void()> then) {
  co_await std::move(task);
  then();
}

TEST_F(QuickRecorderTest, ReleasedCompletesOnlyOnceTheDetectionItStartedHasStopped) {
  // Ready and counting down, closed; then destroyed while its detection is still starting.
  engines->loop = &loop;
  for (Millis startDelay : {0, 500}) {
    SCOPED_TRACE(startDelay);
    engines->handStartDelayMs = startDelay;
    auto rec = open(QuickRecorderOptions::forSlot(VisionSlot::go));
    bool released = false;
    std::vector<std::string> callsAtRelease;
    // The wait is registered before the page is closed, and the engine calls are copied at the
    // moment of release. Looking at them only after the loop has drained could not tell whether
    // dispose came before the release or after it.
    spawn(whenDone(rec->released(), [&] {
      released = true;
      callsAtRelease = engines->calls;
    }));
    loop.runUntilIdle();
    EXPECT_FALSE(released);
    // Drops the calls made while starting, so that what is found at release stems from the
    // shutdown, or from a start that was still under way.
    engines->calls.clear();
    if (startDelay == 0) {
      rec->close();
    } else {
      rec.reset();
    }
    // With the 500 ms delay this also moves the clock past the late start, whose detection has to
    // be stopped before the release may complete. It must run before the iteration ends, as the
    // callback refers to locals of the loop body.
    loop.advanceUntilIdle();
    EXPECT_TRUE(released);
    ASSERT_FALSE(callsAtRelease.empty());
    EXPECT_EQ(callsAtRelease.back(), "hand.dispose");
  }
}

TEST_F(QuickRecorderTest, CameraThatDoesNotStartShowsTheFailurePage) {
  engines->handStarts = false;
  auto rec = open(QuickRecorderOptions::forSlot(VisionSlot::go));
  EXPECT_TRUE(rec->state().cameraFailed);
  EXPECT_FALSE(rec->state().cameraReady);
  // A slot recording normally counts down by itself, so the absence of timers shows that a failed
  // camera does not start one.
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(QuickRecorderTest, SlotStoreThatFailsIsNotReportedAsARecording) {
  auto rec = open(QuickRecorderOptions::forSlot(VisionSlot::go));
  // Set only after opening, so that the write of the finished pose is what fails. The ten samples
  // are good ones, which leaves the store as the sole reason for the failure page.
  store.failWrites(true);
  captureHands(10);
  EXPECT_EQ(rec->state().phase, RecPhase::failed);
  EXPECT_EQ(rec->state().failTitle, "Não foi possível salvar a pose");
  EXPECT_FALSE(rec->state().savedPose.has_value());
}

// The rows sit on or just beside the limits: 7 samples are too few where 8 are enough, and a
// maximum of 0.33 drops a pose that 0.32 would keep in the middle band. A NaN compares false with
// every limit, so the conditions must ask for good values; asking for bad ones would let a NaN
// pass as stable.
TEST(RecordingQualityTest, VerdictsFollowTheThresholds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int samples;
    double mean, max, consistency;
    const char* label;
  };
  const Case cases[] = {
      {7, 0.0, 0.0, 1.0, "Poucas amostras"},
      {8, 0.10, 0.5, 0.70, "Pose estável"},
      {8, 0.16, 0.32, 0.45, "Pose parecida, mas com variação"},
      {8, 0.16, 0.33, 0.45, "Variação alta"},
      {8, nan, 0.1, 0.9, "Variação alta"},
      {30, 0.11, nan, 0.9, "Variação alta"},
  };
  for (const auto& c : cases) {
    PoseRecordingQualityReport r;
    r.sampleCount = c.samples;
    r.meanDistance = c.mean;
    r.maxDistance = c.max;
    r.consistencyScore = c.consistency;
    EXPECT_EQ(recordingQualityVerdict(r).label, c.label) << c.samples << " " << c.mean;
  }
  PoseRecordingQualityReport r;
  // The percentages are rounded, not cut off: 82.5 becomes 83 and 64.49 becomes 64.
  r.consistencyScore = 0.825;
  r.spatialStabilityScore = 0.6449;
  EXPECT_EQ(recordingQualityLine(r), "Estabilidade 83% | Orientação 64%");
}

TEST_F(QuickRecorderTest, ChoosingATypeStartsFromItsDefaultAndBlockedTypesAreIgnored) {
  auto rec = open(QuickRecorderOptions::newExtraGesture());
  PoseAction edited = rec->state().currentAction;
  // An edit that differs from the default. It must survive the ignored choice of a blocked type
  // and disappear when a permitted type replaces the action.
  edited.audioPath = "/x.mp3";
  rec->setAction(edited);
  rec->selectActionType(PoseActionType::go);  // blocked for an extra gesture
  EXPECT_EQ(rec->state().selectedActionType, PoseActionType::playAudio);
  EXPECT_EQ(rec->state().currentAction.audioPath, "/x.mp3");
  rec->selectActionType(PoseActionType::adjustVolume);
  EXPECT_EQ(rec->state().selectedActionType, PoseActionType::adjustVolume);
  EXPECT_FALSE(rec->state().currentAction.audioPath.has_value());
  EXPECT_TRUE(actionNeedsConfigPanel(PoseActionType::adjustVolume));
  EXPECT_FALSE(actionNeedsConfigPanel(PoseActionType::actDivider));
}

TEST_F(QuickRecorderTest, EditedAudioBecomesTheActionAndACancelledEditDeletesTheCopy) {
  auto rec = open(QuickRecorderOptions::newExtraGesture());
  rec->selectActionType(PoseActionType::actDivider);
  const auto source = audioFile("Sino grande.mp3");

  // Cancelled: the copy goes, the action stays.
  rec->pickAudio(AudioPickMode::files);
  ASSERT_TRUE(pendingPick);
  // The callback is moved out of the rig before it is called. That leaves the slot empty for the
  // next pick and keeps one answer from being given twice.
  std::exchange(pendingPick, {})(RecorderAudioPick{source, "Sino grande.mp3"});
  loop.runUntilIdle();
  ASSERT_TRUE(editedCue.has_value());
  EXPECT_EQ(editedCue->title(), "Sino grande");
  EXPECT_EQ(editedCue->subtitle(), "Audio");
  EXPECT_EQ(editedCue->channel(), "music");
  EXPECT_EQ(editedCue->id(), "vision_audio_" + std::to_string(loop.wallNow()));
  const std::string firstCopy = editedCue->path();
  EXPECT_TRUE(std::filesystem::exists(firstCopy));
  editorError("Falha no preview");
  EXPECT_EQ(rec->state().warning, "Falha no preview");
  // An empty answer stands for a cancelled edit. The copy made for the editor then has no owner
  // left and is deleted.
  std::exchange(pendingEdit, {})(std::nullopt);
  loop.runUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(firstCopy));
  EXPECT_EQ(rec->state().selectedActionType, PoseActionType::actDivider);

  // Answered: the copy stays and is the action's file.
  rec->pickAudio(AudioPickMode::files);
  std::exchange(pendingPick, {})(RecorderAudioPick{source, "Sino grande.mp3"});
  loop.runUntilIdle();
  // Changes the title, volume and loop but keeps the path, so the action must point to the very
  // copy that was edited.
  const SimpleCue answered = editedCue->copyWith({.title = std::string("Sino"), .volume = 0.5, .loop = true});
  std::exchange(pendingEdit, {})(answered);
  loop.runUntilIdle();
  const auto& action = rec->state().currentAction;
  EXPECT_EQ(rec->state().selectedActionType, PoseActionType::playAudio);
  EXPECT_EQ(action.audioPath, answered.path());
  EXPECT_EQ(action.audioTitle, "Sino");
  EXPECT_EQ(action.audioVolume, 0.5);
  EXPECT_TRUE(action.audioLoop);
  ASSERT_TRUE(action.audioCueJson.has_value());
  // The whole cue is stored as JSON beside the separate audio fields, so both have to describe the
  // same answer.
  EXPECT_EQ(*action.audioCueJson, json::dump(answered.toJson()));
  EXPECT_TRUE(std::filesystem::exists(answered.path()));

  // Another type drops the audio settings but not the file.
  rec->selectActionType(PoseActionType::adjustVolume);
  EXPECT_TRUE(std::filesystem::exists(answered.path()));

  // The library answers nothing: nothing changes.
  rec->pickAudio(AudioPickMode::library);
  loop.runUntilIdle();
  EXPECT_EQ(rec->state().selectedActionType, PoseActionType::adjustVolume);
}

TEST_F(QuickRecorderTest, AudioThatCannotBeCopiedWarnsAndClosingDuringTheEditorIsSafe) {
  auto rec = open(QuickRecorderOptions::newExtraGesture());
  rec->pickAudio(AudioPickMode::files);
  std::exchange(pendingPick, {})(RecorderAudioPick{docs.file("gone.mp3"), "gone.mp3"});
  loop.runUntilIdle();
  // Finding the text at position 0 makes this a prefix check, which leaves the rest of the message
  // free to vary.
  EXPECT_EQ(rec->state().warning.value_or("").rfind("Erro ao salvar áudio: Arquivo não encontrado", 0), 0u);
  EXPECT_FALSE(editedCue.has_value());

  rec->pickAudio(AudioPickMode::files);
  std::exchange(pendingPick, {})(RecorderAudioPick{audioFile("a.wav"), "a.wav"});
  loop.runUntilIdle();
  ASSERT_TRUE(pendingEdit);
  const std::string copy = editedCue->path();
  // The page goes while the editor is still open, so both of its callbacks arrive late. Even a
  // positive answer cannot keep the file now, since there is no action left to use it.
  rec.reset();
  editorError("late");  // reaches no freed page
  std::exchange(pendingEdit, {})(*editedCue);
  loop.runUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(copy));  // no pose plays it
}

}  // namespace
}  // namespace corvane
