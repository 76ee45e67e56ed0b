/*
 * Exercises the state object behind the vision setup sheet, with no widgets involved. The first
 * two tests check plain text and number helpers; the rest build a rig with scripted engines and
 * stores, create the sheet from its dependencies, open it and run the rig's loop. Operations are
 * coroutines: runTask carries one to its end, while spawn leaves it pending so that a test can
 * press again or close the sheet in the middle. Results are read from the state, its notices, the
 * stores and the engines' call log.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/vision/vision_setup_sheet_state.h"
#include "base/completer.h"
#include "app/vision/vision_sheet_texts.h"
#include "tests/vision/vision_fixtures.h"
#include "tests/vision/vision_sheet_fixture.h"

namespace corvane {
namespace {

using testing::handPose;
using testing::runTask;
using testing::VisionSheetRig;

// Matches whole log entries, so "hand.start false" and "hand.start true" are counted apart. The
// count covers the log since the rig was built; compare with an earlier count to see what one step
// added.
int countOf(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Both points shift together with x and y. Two wrists made with the same x therefore differ by
// exactly the difference of their y values, whichever landmark is compared; the calibration cases
// depend on this.
CorvaneHandPose wrist(Handedness side, double x, double y) {
  CorvaneHandPose s;
  s.handedness = side;
  s.landmarks = {{x, y, 0}, {x + 0.05, y + 0.05, 0}};
  return s;
}

TEST(VisionSheetTexts, ThresholdDescriptionsFollowTheSliderPositions) {
  for (int position = 0; position <= 14; ++position) {
    // The range is cut into 14 equal steps. With a minimum of 0.2 and a span of 0.45, position 4
    // is about 0.329, position 8 about 0.457 and position 12 about 0.586, which are the first
    // values of the next three descriptions.
    const double value = kMatchThresholdMin + position * (kMatchThresholdMax - kMatchThresholdMin) / 14;
    const auto d = matchThresholdDescription(value);
    const char* expected = position < 4    ? "Exigente — pose precisa ser precisa"
                           : position < 8  ? "Equilibrado (recomendado)"
                           : position < 12 ? "Tolerante — aceita variações"
                                           : "Muito tolerante — pode ter falsos positivos";
    EXPECT_EQ(d.text, expected) << position;
    EXPECT_EQ(d.warning, position >= 12) << position;
  }
  // 0.42 lies between positions 6 (0.393) and 7 (0.425), so a stored value that is on no slider
  // step must get a description too.
  EXPECT_EQ(matchThresholdDescription(0.42).text, "Equilibrado (recomendado)");
}

TEST(VisionSheetTexts, SliderValuesMotorsAndStateLine) {
  EXPECT_EQ(linhaSliderValueText(LinhaSlider::powerRate, 0.15, PreviewSource::hand), "15%/s");
  EXPECT_EQ(linhaSliderValueText(LinhaSlider::powerRate, 0.15, PreviewSource::body), "15%/s");
  // The same setting reads four times higher for the line source: 0.15 becomes 60%/s there and
  // 15%/s for hand and body.
  EXPECT_EQ(linhaSliderValueText(LinhaSlider::powerRate, 0.15, PreviewSource::linhaPluma), "60%/s");
  EXPECT_EQ(linhaSliderValueText(LinhaSlider::lateralPower, 0.5, PreviewSource::hand), "50% de diferença");
  EXPECT_EQ(linhaSliderValueText(LinhaSlider::motionSensitivity, 1.0, PreviewSource::hand), "100%");

  auto record = [](int id, bool present, bool online) {
    OstrandControlRecord r;
    r.controlId = id;
    r.present = present;
    r.online = online;
    return r;
  };
  // A motor counts only when it is both present and online. Here each record has just one of the
  // two flags, so the line says that none is online.
  EXPECT_EQ(motorLine({record(1, true, false), record(2, false, true)}).text, "Nenhum motor DC online");
  EXPECT_EQ(motorLine({}).tone, LineStatusLine::Tone::orange);
  EXPECT_EQ(motorLine({record(1, true, false), record(4, true, true)}).text, "Motor DC 4");
  // Three motors are usable but the text names the first two, so 7 is left out.
  EXPECT_EQ(motorLine({record(3, true, true), record(5, true, true), record(7, true, true)}).text, "Motores DC 3/5");

  EXPECT_EQ(lineStateLine(false, 0).text, "MOTORES BLOQUEADOS • segure o botão abaixo para ligar");
  // The second argument is centred on zero while the text is not: 0 shows as 500 and 1000 as 1000,
  // which fits (value + 1000) / 2.
  EXPECT_EQ(lineStateLine(true, 0).text, "Sem rastreamento • mantendo altura 500/1000");
  EXPECT_EQ(lineStateLine(true, 1000).text, "Sem rastreamento • mantendo altura 1000/1000");

  // Without a known ratio the result depends on the source and the flags, such as 480/360 for the
  // hand preview; a ratio that is passed in, like 16/9 below, comes back unchanged.
  EXPECT_DOUBLE_EQ(previewAspectRatio(PreviewSource::hand, 1, std::nullopt, false), 480.0 / 360.0);
  EXPECT_DOUBLE_EQ(previewAspectRatio(PreviewSource::body, 2, std::nullopt, true), 3.0 / 4.0);
  EXPECT_DOUBLE_EQ(previewAspectRatio(PreviewSource::body, 0, 16.0 / 9.0, false), 16.0 / 9.0);
  // Presets match within a small tolerance: 0.0305 is 0.0005 away from 0.03 and counts as
  // selected, 0.02 is 0.01 away and does not.
  EXPECT_FALSE(handAreaPresetSelected(0.02, 0.03));
  EXPECT_TRUE(handAreaPresetSelected(0.0305, 0.03));
}

// Holds the rig and the sheet under test. The sheet is not created until open(), so a test can
// first fill the stores or script the engines that the opening will read.
class VisionSheet : public ::testing::Test {
 protected:
  VisionSheetRig rig;
  std::shared_ptr<VisionSetupSheetState> sheet;
  int rebuilds = 0;
  std::vector<std::string> notices;
  Subscription changed, noticed;

  // Listeners are attached before sheet->open(), otherwise changes and notices raised by the
  // opening itself would be missed. Running until idle does not wait for a scripted delay, so a
  // delayed engine start is still pending on return.
  void open() {
    sheet = VisionSetupSheetState::create(rig.deps());
    changed = sheet->onChanged([this] { ++rebuilds; });
    noticed = sheet->onNotice([this](const VisionSheetNotice& n) { notices.push_back(n.text); });
    sheet->open();
    rig.loop.runUntilIdle();
  }
  // Some tests close and drop the sheet themselves, hence the null check. The final run lets work
  // that was still queued at the close finish while the rig exists.
  void TearDown() override {
    if (sheet) sheet->close();
    sheet.reset();
    rig.loop.runUntilIdle();
  }
};

TEST_F(VisionSheet, OpeningLoadsSettingsAndStartsTheHandPreview) {
  rig.store.setReal("corvane_vision_match_threshold", 0.5);
  rig.store.setReal("corvane_vision_min_hand_area", 0.03);
  open();
  EXPECT_EQ(rig.controlListRequests, 1);
  EXPECT_DOUBLE_EQ(sheet->matchThreshold(), 0.5);
  EXPECT_DOUBLE_EQ(sheet->minHandArea(), 0.03);
  EXPECT_TRUE(sheet->previewRunning());
  EXPECT_EQ(sheet->source(), PreviewSource::hand);
  ASSERT_NE(sheet->recognizer(), nullptr);
  EXPECT_TRUE(sheet->recognizer()->poses().empty());  // empty slots, empty library
  // The flag in the log entry follows the performance level: the default level 0 logs false, and
  // level 2 logs true in the performance test below.
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), 1);
  EXPECT_GT(rebuilds, 0);
  EXPECT_EQ(rig.vision->handPoses().listenerCount(), 1u);
}

TEST_F(VisionSheet, AControlListRequestTheLinkCannotWriteStillOpensThePreview) {
  rig.store.setReal("corvane_vision_match_threshold", 0.5);
  auto deps = rig.deps();
  deps.controller.requestControlList = []() -> Task<void> {
    throw std::runtime_error("write failed");
    // Never reached, but it makes the lambda a coroutine: the exception is then carried by the
    // returned task and appears when that is awaited, as a failed write would.
    co_return;
  };
  sheet = VisionSetupSheetState::create(deps);
  sheet->open();
  rig.loop.runUntilIdle();
  EXPECT_TRUE(sheet->previewRunning());
  EXPECT_DOUBLE_EQ(sheet->matchThreshold(), 0.5);
}

TEST_F(VisionSheet, APoseInASlotAndActiveInTheLibraryIsGivenTwice) {
  const auto pose = handPose("p1");
  rig.quickSlots.assignSlot(VisionSlot::go, pose);
  rig.library.addPose(pose);
  rig.library.addPose(handPose("p2"));
  // Added poses start active, so a single toggle switches p2 off and keeps it out of the
  // recogniser's list.
  rig.library.togglePoseActive("p2");
  open();
  // One p1 comes from the slot and one from the library. The list is not reduced by id, so code
  // that reads it must accept duplicates.
  const auto poses = sheet->posesForRecognizer();
  ASSERT_EQ(poses.size(), 2u);
  EXPECT_EQ(poses[0].id, "p1");
  EXPECT_EQ(poses[1].id, "p1");
  // Switching the last active library pose off refreshes the recogniser.
  sheet->toggleExtraGesture("p1");
  // Only the library copy has gone; the copy in the slot stays, whatever the library's active flag
  // says.
  EXPECT_EQ(sheet->recognizer()->poses().size(), 1u);
  EXPECT_EQ(extraGestureCountText(sheet->libraryPoses()), "0/2");
}

TEST_F(VisionSheet, WatchdogRestartsAStarvedPreviewEvery4220msAndLeavesAFedOneAlone) {
  rig.engines->handStarts = false;
  open();
  EXPECT_TRUE(sheet->previewRunning());  // a failed start still counts as running
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), 1);
  rig.loop.advance(4000);
  // The failed start already let go of its engine, so the watchdog's stop has none to stop.
  EXPECT_EQ(countOf(rig.engines->calls, "hand.stop"), 0);
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), 1);
  // 4000 + 220 reaches the 4220 ms period exactly, which pins the restart to that moment and not
  // merely to some time after 4 seconds.
  rig.loop.advance(220);
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), 2);
  rig.loop.advance(4220);
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), 3);

  rig.engines->handStarts = true;
  rig.loop.advance(4220);
  const int starts = countOf(rig.engines->calls, "hand.start false");
  // Twelve frames one second apart cover 12000 ms, more than two watchdog periods. Without the
  // frames there would be restarts in that time, so an unchanged count shows that each frame holds
  // the watchdog off.
  for (int i = 0; i < 12; ++i) {
    rig.engines->emitHand(wrist(Handedness::right, 0.5, 0.5));
    rig.loop.advance(1000);
  }
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), starts);
  EXPECT_NE(sheet->currentHandPose().value(), nullptr);
}

TEST_F(VisionSheet, ClosingWhileTheOpeningWaitsLeavesNothingRunning) {
  rig.engines->handStartDelayMs = 500;
  open();
  EXPECT_TRUE(sheet->previewStarting());
  // A second start while this one runs is refused.
  runTask(rig.loop, sheet->startLivePreview());
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), 1);

  // The weak pointer shows that neither the pending start nor a timer keeps the state alive once
  // the test has dropped its own reference.
  std::weak_ptr<VisionSetupSheetState> weak = sheet;
  const int rebuildsBefore = rebuilds;
  sheet->close();
  sheet.reset();
  // The first step passes the 500 ms start delay, so the start finishes after the close. The
  // second covers two watchdog periods, in which a surviving timer would log another start.
  rig.loop.advance(600);
  rig.loop.advance(10000);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(rig.vision->handPoses().listenerCount(), 0u);
  EXPECT_FALSE(rig.vision->hasHandAdapter());  // the late start was undone
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), 1);  // no watchdog restart
  EXPECT_EQ(rebuilds, rebuildsBefore);
}

TEST_F(VisionSheet, AFailedBodyStartReleasesTheCamera) {
  rig.engines->bodyInitializes = false;
  open();
  runTask(rig.loop, sheet->switchSource(PreviewSource::body));
  // A failed start does not fall back to the previous source: body stays selected, the switching
  // flag is cleared, and the camera and the pose listener are released.
  EXPECT_EQ(sheet->source(), PreviewSource::body);
  EXPECT_FALSE(sheet->switching());
  EXPECT_EQ(rig.cameras->openControllers, 0);
  EXPECT_EQ(rig.vision->bodyPoses().listenerCount(), 0u);
}

TEST_F(VisionSheet, SourceSwitchesExcludeEachOtherAndTheLineSourceHasNoRecogniser) {
  rig.engines->handStartDelayMs = 100;
  open();
  rig.loop.advance(100);
  ASSERT_TRUE(sheet->previewRunning());
  const auto before = rig.engines->calls.size();
  runTask(rig.loop, sheet->switchSource(PreviewSource::hand));  // already selected
  // Comparing the size of the whole log rules out a stop as well as a start.
  EXPECT_EQ(rig.engines->calls.size(), before);

  // Spawned and not run to the end, because the new start takes 100 ms and the next request has to
  // arrive within that time.
  spawn(sheet->switchSource(PreviewSource::linhaPluma));
  rig.loop.runUntilIdle();
  EXPECT_TRUE(sheet->switching());
  spawn(sheet->switchSource(PreviewSource::body));  // refused while switching
  rig.loop.advance(100);
  EXPECT_FALSE(sheet->switching());
  EXPECT_EQ(sheet->source(), PreviewSource::linhaPluma);
  EXPECT_TRUE(sheet->calibrationTileExpanded());
  // The line source still runs on the hand engine but matches no gestures, so callers must expect
  // a null recogniser while it is selected.
  EXPECT_EQ(sheet->recognizer(), nullptr);
  EXPECT_TRUE(sheet->previewRunning());
}

TEST_F(VisionSheet, ASwitchDuringTheOpeningStartWaitsForItAndLeavesOnePreview) {
  rig.engines->handStartDelayMs = 300;
  open();
  ASSERT_TRUE(sheet->previewStarting());
  spawn(sheet->switchSource(PreviewSource::linhaPluma));
  // Long enough for two starts of 300 ms one after the other, the opening's and then the line
  // source's.
  rig.loop.advance(1000);
  EXPECT_FALSE(sheet->switching());
  EXPECT_TRUE(sheet->previewRunning());
  EXPECT_EQ(sheet->source(), PreviewSource::linhaPluma);
  EXPECT_EQ(rig.vision->handPoses().listenerCount(), 1u);
  EXPECT_TRUE(rig.vision->hasHandAdapter());
  // The first start ran to its end before the stop, then the line source's start.
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), 2);
  EXPECT_EQ(countOf(rig.engines->calls, "hand.stop"), 1);
}

TEST_F(VisionSheet, CamerasCycleAndAnOutOfRangeIndexFallsBackToTheFirst) {
  rig.engines->handCameraOptions = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  open();
  EXPECT_EQ(sheet->cameraTooltip(), "A");
  std::vector<std::int64_t> seen;
  for (int i = 0; i < 3; ++i) {
    runTask(rig.loop, sheet->cycleCamera());
    seen.push_back(sheet->cameraIndex());
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 0}));
  EXPECT_EQ(countOf(rig.engines->calls, "hand.selectCamera c"), 1);
  // Goes from 0 through 1 to 2, so that the selected index lies outside the shorter list installed
  // next.
  runTask(rig.loop, sheet->cycleCamera());
  runTask(rig.loop, sheet->cycleCamera());
  ASSERT_EQ(sheet->cameraIndex(), 2);

  // With one camera left, index 2 is no longer valid. The reload resets it to 0, and cycling then
  // has nowhere to go.
  rig.engines->handCameraOptions = {{"solo", "Solo"}};
  runTask(rig.loop, sheet->changePerformanceLevel(1));  // restarts the preview, reloading the options
  EXPECT_EQ(sheet->cameraIndex(), 0);
  EXPECT_FALSE(sheet->canCycleCamera());
  runTask(rig.loop, sheet->cycleCamera());
  EXPECT_EQ(sheet->cameraIndex(), 0);
}

TEST_F(VisionSheet, RecordingStartsStopsAndEndsSilentlyWithThePreview) {
  open();
  runTask(rig.loop, sheet->stopLivePreview());
  runTask(rig.loop, sheet->toggleRecording());  // preview not running: nothing
  EXPECT_FALSE(sheet->isRecordingVideo());
  runTask(rig.loop, sheet->startLivePreview());

  runTask(rig.loop, sheet->toggleRecording());
  EXPECT_TRUE(sheet->isRecordingVideo());
  EXPECT_FALSE(sheet->recordingBusy());
  runTask(rig.loop, sheet->toggleRecording());
  EXPECT_FALSE(sheet->isRecordingVideo());
  EXPECT_EQ(notices, (std::vector<std::string>{"Vídeo salvo na biblioteca."}));

  runTask(rig.loop, sheet->toggleRecording());
  ASSERT_TRUE(sheet->isRecordingVideo());
  runTask(rig.loop, sheet->stopLivePreview());
  EXPECT_FALSE(sheet->isRecordingVideo());
  EXPECT_EQ(notices.size(), 1u);  // the stop with the preview says nothing
}

TEST(VisionSheetAbsent, TheDeliveredBuildsRecordingFailureIsShownAndCamerasStayEmpty) {
  // This rig stands for a build whose engine cannot list cameras or record. It is a local and not
  // a fixture member, so the test closes the sheet and drains the loop itself.
  VisionSheetRig rig(true);
  auto sheet = VisionSetupSheetState::create(rig.deps());
  std::vector<std::string> notices;
  auto sub = sheet->onNotice([&](const VisionSheetNotice& n) { notices.push_back(n.text); });
  sheet->open();
  rig.loop.runUntilIdle();
  EXPECT_TRUE(sheet->previewRunning());
  EXPECT_TRUE(sheet->cameraOptions().empty());  // "not implemented" is an empty list
  EXPECT_EQ(sheet->cameraTooltip(), "Câmera");
  runTask(rig.loop, sheet->toggleRecording());
  ASSERT_EQ(notices.size(), 1u);
  // Only the prefix is compared, because the text after it comes from the engine's own error.
  EXPECT_EQ(notices[0].rfind("Falha na gravação: ", 0), 0u);
  EXPECT_FALSE(sheet->isRecordingVideo());
  EXPECT_FALSE(sheet->recordingBusy());
  sheet->close();
  rig.loop.runUntilIdle();
}

// One calibration run: the vertical gap held between the two hands, whether that gap should be
// stored, and the message that should end the run.
struct CalibrationCase {
  LinhaCalibrationTarget target;
  double distance;
  bool saved;
  const char* message;
};

class VisionSheetCalibration : public VisionSheet, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(VisionSheetCalibration, ChecksTheGapToTheOtherDistance) {
  const auto c = GetParam();
  open();
  runTask(rig.loop, sheet->switchSource(PreviewSource::linhaPluma));
  // Armed on purpose, to show below that starting a calibration disarms the motors.
  sheet->toggleLinhaPlumaArmed();
  ASSERT_TRUE(sheet->lineController().armed());
  std::vector<CalibrationStatus> statuses;
  auto sub = sheet->calibrationStatus().listen([&](const CalibrationStatus& s) { statuses.push_back(s); });
  spawn(sheet->calibrateLinhaDistance(c.target));
  rig.loop.runUntilIdle();
  EXPECT_FALSE(sheet->lineController().armed());
  EXPECT_TRUE(sheet->calibrationRunning());
  const auto generation = sheet->calibrationGeneration();
  // The second press must be refused outright. A new run would raise the generation and start the
  // countdown again.
  spawn(sheet->calibrateLinhaDistance(c.target));  // a second press while one runs
  rig.loop.runUntilIdle();
  EXPECT_EQ(sheet->calibrationGeneration(), generation);
  // Passes the five-second countdown. The hands shown afterwards are the ones measured: six pairs
  // 100 ms apart, with the right hand lower than the left by the gap of the case.
  rig.loop.advance(5000);
  for (int i = 0; i < 6; ++i) {
    rig.engines->emitHand(wrist(Handedness::left, 0.5, 0.3));
    rig.engines->emitHand(wrist(Handedness::right, 0.5, 0.3 + c.distance));
    rig.loop.advance(100);
  }
  EXPECT_FALSE(sheet->calibrationRunning());
  EXPECT_EQ(sheet->calibrationStatus().value(), (CalibrationStatus{c.message, false}));
  const double stored = c.target == LinhaCalibrationTarget::handsTogether ? rig.display.linhaPlumaMinimumDistance()
                                                                          : rig.display.linhaPlumaMaximumDistance();
  // The values in place before the run, 0.12 for hands together and 0.5 for hands apart. A refused
  // measurement must leave them as they are.
  const double before = c.target == LinhaCalibrationTarget::handsTogether ? 0.12 : 0.5;
  EXPECT_NEAR(stored, c.saved ? c.distance : before, 1e-9);
  // The new minimum has to reach the running line controller too, not just the stored settings.
  if (c.saved && c.target == LinhaCalibrationTarget::handsTogether) {
    EXPECT_NEAR(sheet->lineController().minimumDistance(), c.distance, 1e-9);
  }
  // One preparing line, five countdown lines from 5 to 1, and at least one closing line.
  ASSERT_GE(statuses.size(), 7u);
  EXPECT_EQ(statuses[0], (CalibrationStatus{"Preparando calibração...", true}));
  const std::string prompt = c.target == LinhaCalibrationTarget::handsTogether ? "Junte as mãos na vertical"
                                                                               : "Separe as mãos na vertical";
  EXPECT_EQ(statuses[1], (CalibrationStatus{prompt + " • 5", true}));
  EXPECT_EQ(statuses[5], (CalibrationStatus{prompt + " • 1", true}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisionSheetCalibration,
    ::testing::Values(CalibrationCase{LinhaCalibrationTarget::handsTogether, 0.45, true, "Posição de mãos juntas salva."},
                      CalibrationCase{LinhaCalibrationTarget::handsTogether, 0.46, false,
                                      "Distância mínima muito grande. Junte mais as mãos e tente novamente."},
                      CalibrationCase{LinhaCalibrationTarget::handsApart, 0.17, true, "Posição de mãos separadas salva."},
                      CalibrationCase{LinhaCalibrationTarget::handsApart, 0.16, false,
                                      "Distância máxima muito pequena. Abra mais as mãos e tente novamente."}));

TEST_F(VisionSheet, CalibrationWithoutTwoHandsChangesNothingAndClosingEndsIt) {
  open();
  runTask(rig.loop, sheet->switchSource(PreviewSource::linhaPluma));
  spawn(sheet->calibrateLinhaDistance(LinhaCalibrationTarget::handsApart));
  // The countdown takes 5000 ms and the remaining 600 ms cover the measuring, during which no hand
  // is emitted.
  rig.loop.advance(5600);
  EXPECT_EQ(sheet->calibrationStatus().value(),
            (CalibrationStatus{"Não encontrei duas mãos na vertical. Tente novamente.", false}));
  EXPECT_DOUBLE_EQ(rig.display.linhaPlumaMaximumDistance(), 0.5);

  // Closed in the middle of the countdown: the rest of it runs on nothing.
  spawn(sheet->calibrateLinhaDistance(LinhaCalibrationTarget::handsTogether));
  rig.loop.advance(2000);
  std::weak_ptr<VisionSetupSheetState> weak = sheet;
  sheet->close();
  sheet.reset();
  rig.loop.advance(10000);
  EXPECT_TRUE(weak.expired());
  EXPECT_DOUBLE_EQ(rig.display.linhaPlumaMinimumDistance(), 0.12);
}

TEST_F(VisionSheet, PerformanceLevelRestartsThePreviewOnlyWhenItChanges) {
  open();
  const int starts = countOf(rig.engines->calls, "hand.start false");
  runTask(rig.loop, sheet->changePerformanceLevel(0));  // already the level
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start false"), starts);
  runTask(rig.loop, sheet->changePerformanceLevel(2));
  EXPECT_EQ(countOf(rig.engines->calls, "hand.start true"), 1);
  EXPECT_EQ(rig.display.devicePerformance(), 2);
  EXPECT_FALSE(sheet->switching());
}

TEST_F(VisionSheet, TheRecorderKeepsThePreviewStoppedAndItsCloseReloadsAndRestarts) {
  auto pageClosed = std::make_shared<Completer>();
  std::vector<VisionRecorderRequest> requests;
  auto deps = rig.deps();
  // Stands in for the recorder page and stays open until pageClosed completes. It captures locals
  // by reference, so the page has to be completed before the test returns.
  deps.openRecorder = [&](VisionRecorderRequest request) -> Task<void> {
    requests.push_back(request);
    Task<void> waiting = pageClosed->future();
    co_await std::move(waiting);
  };
  sheet = VisionSetupSheetState::create(std::move(deps));
  sheet->open();
  rig.loop.runUntilIdle();
  spawn(sheet->recordExtraGesture());
  rig.loop.runUntilIdle();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].initialName, "Gesto extra");
  EXPECT_EQ(requests[0].initialAction.type, PoseActionType::playAudio);
  EXPECT_EQ(requests[0].blockedActionTypes.size(), 3u);
  EXPECT_TRUE(sheet->recorderOpen());
  EXPECT_FALSE(sheet->previewRunning());
  rig.loop.advance(20000);  // no watchdog start while the recorder is open
  EXPECT_FALSE(sheet->previewRunning());

  // What the recorder saved is seen once its page has closed.
  PoseGestureManager other{&rig.store, [] { return std::int64_t{1}; }};
  other.addPose(handPose("new"));
  pageClosed->complete();
  rig.loop.runUntilIdle();
  EXPECT_FALSE(sheet->recorderOpen());
  EXPECT_TRUE(sheet->previewRunning());
  EXPECT_EQ(sheet->recognizer()->poses().size(), 1u);
}

TEST_F(VisionSheet, MinHandAreaAndThresholdAreWrittenAtOnce) {
  rig.store.setReal("corvane_vision_min_hand_area", 0.02);
  open();
  for (const auto& preset : handAreaPresets()) EXPECT_FALSE(handAreaPresetSelected(sheet->minHandArea(), preset.value));
  sheet->setMinHandArea(0.06);
  // Read back with no loop run in between, so a write that was merely queued would fail here.
  EXPECT_EQ(rig.store.getReal("corvane_vision_min_hand_area"), 0.06);
  sheet->setMatchThreshold(0.6);
  EXPECT_EQ(rig.store.getReal("corvane_vision_match_threshold"), 0.6);
}

}  // namespace
}  // namespace corvane
