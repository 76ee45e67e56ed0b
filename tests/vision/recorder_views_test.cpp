/*
 * Drives the recorder page through its real widgets, with scripted engines and a manual loop in
 * place of camera and clock. The fixture opens the page on a host widget, finds controls by object
 * name, clicks them, then checks both the widgets and the model's state. Time moves only when a
 * test advances the loop, while Qt's own deferred work needs a separate round of event processing.
 * The audio hooks park their callbacks, so a test answers a file pick or a cue edit when it
 * chooses. A last test walks the page through its phases and saves pictures of them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <fstream>

#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_audio_storage.h"
#include "app/vision/vision_quick_slots.h"
#include "app/vision/vision_service.h"
#include "app/vision/views/vision_quick_recorder.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_test_env.h"
#include "tests/vision/recorder_fixture.h"
#include "tests/vision/scripted_vision.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane {
namespace {

// Initialising this constant registers the environment before the tests run; GoogleTest then owns
// the object, so nothing here deletes it.
const auto* const kWidgets = ::testing::AddGlobalTestEnvironment(new test::WidgetTestEnvironment);

CorvaneHandPose handSample(double shape, double dx = 0) { return testing::openHandSample(shape, dx); }

// The rig is a base class, so it is built before the host and destroyed after it. A page still
// parented to the host therefore goes while the loop and services it refers to are alive.
class RecorderViewsTest : public ::testing::Test, protected testing::RecorderRig {
 protected:
  QWidget host;

  // Counted apart from the pose, because closing hands over an empty pose that would otherwise
  // look like no call at all.
  int doneCount = 0;
  std::optional<PoseGesture> donePose;

  void SetUp() override { host.resize(1280, 720); }

  QuickRecorderDeps deps(QuickRecorderOptions options) {
    QuickRecorderServices s = services();
    return QuickRecorderDeps{std::move(s), std::move(options), {}};
  }

  VisionQuickRecorder* open(QuickRecorderOptions options) {
    auto* screen = openQuickRecorder(&host, deps(std::move(options)), [this](std::optional<PoseGesture> pose) {
      ++doneCount;
      donePose = std::move(pose);
    });
    // Opening the page starts the hand engine through the loop; running it here means the tests
    // begin with that start already settled, whether it worked or failed.
    loop.runUntilIdle();
    return screen;
  }

  template <class T>
  static T* find(QWidget* root, const char* name) {
    auto* w = root->findChild<T*>(name);
    // A fatal assertion cannot be used in a function that returns a value, so a missing widget is
    // reported by name and null is still returned. Callers that use the result directly rely on
    // the widget being there.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Asks whether the widget would be visible if its window were, so tests can check it without
  // showing the host.
  static bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()); }

  // Runs one whole recording: 3000 ms of countdown, then a 3630 ms capture with a sample every 66
  // ms. The last step fills up what the samples left over: 10 samples use 660 ms, so 2970 ms
  // remain. At most 55 samples fit, since 55 * 66 is 3630. The small sideways drift makes the
  // samples differ slightly while the hand still counts as steady.
  void capture(int samples) {
    loop.advance(3000);
    for (int i = 0; i < samples; ++i) {
      engines->emitHand(handSample(0.2, i * 0.002));
      loop.advance(66);
    }
    loop.advance(3630 - 66 * samples);
  }
};

TEST_F(RecorderViewsTest, QuickSlotRecordsAndLeavesWithItsPose) {
  host.show();
  // QPointer turns null when the widget is deleted, so the check at the end can ask whether the
  // page is gone without touching freed memory.
  QPointer<VisionQuickRecorder> screen = open(QuickRecorderOptions::forSlot(VisionSlot::go));
  EXPECT_EQ(screen->geometry(), host.rect());
  EXPECT_EQ(find<QLabel>(screen, "recorderTitle")->text(), "Gravando → GO");
  EXPECT_FALSE(shown(find<QWidget>(screen, "recorderName")));  // no name field for a slot
  EXPECT_TRUE(shown(find<QWidget>(screen, "recorderCountdown")));
  capture(10);
  ASSERT_EQ(screen->model().state().phase, RecPhase::done);
  EXPECT_TRUE(shown(find<QWidget>(screen, "recorderFinish")));
  EXPECT_EQ(find<QLabel>(screen, "recorderQualityLabel")->text(), "Pose estável");
  find<QPushButton>(screen, "recorderFinish")->click();
  EXPECT_EQ(doneCount, 1);
  ASSERT_TRUE(donePose.has_value());
  EXPECT_EQ(donePose->name, "GO");
  test::processEventsFor(20);
  EXPECT_TRUE(screen.isNull());  // the page went with its model
  loop.advanceUntilIdle();
}

TEST_F(RecorderViewsTest, ExtraGestureSetupNamesChoosesAndRecords) {
  auto* screen = open(QuickRecorderOptions::newExtraGesture());
  auto* name = find<QLineEdit>(screen, "recorderName");
  ASSERT_TRUE(shown(name));
  name->clear();
  name->insert("Sino");
  emit name->textEdited(name->text());
  EXPECT_EQ(find<QLabel>(screen, "recorderTitle")->text(), "Gravando → Sino");

  EXPECT_EQ(screen->findChild<QWidget*>("recorderTile_go"), nullptr);  // no go, stop or back tile
  auto* pause = find<QAbstractButton>(screen, "recorderTile_pause");
  pause->click();
  EXPECT_EQ(screen->model().state().selectedActionType, PoseActionType::pause);
  EXPECT_NE(screen->findChild<QWidget*>("recorderPausePanel"), nullptr);
  find<QAbstractButton>(screen, "recorderTile_adjustVolume")->click();
  // The old panel may leave through the event queue, so events are processed before looking for
  // it.
  test::processEventsFor(10);
  EXPECT_EQ(screen->findChild<QWidget*>("recorderPausePanel"), nullptr);

  // A file that cannot be copied shows the orange notice; the action stays.
  find<QAbstractButton>(screen, "recorderTile_playAudio")->click();
  ASSERT_TRUE(pendingPick);
  // The file was never written, so the copy must fail. Exchanging the callback for an empty one
  // before calling it means that each pick is answered once and a stale callback cannot satisfy a
  // later check.
  std::exchange(pendingPick, {})(RecorderAudioPick{docs.file("none.mp3"), "none.mp3"});
  loop.runUntilIdle();
  auto* notice = find<QLabel>(screen, "recorderNotice");
  EXPECT_TRUE(shown(notice));
  EXPECT_TRUE(notice->text().startsWith("Erro ao salvar áudio: "));
  EXPECT_EQ(screen->model().state().selectedActionType, PoseActionType::adjustVolume);

  find<QPushButton>(screen, "recorderRecord")->click();
  EXPECT_EQ(screen->model().state().phase, RecPhase::countdown);
  // Countdown and capture pass without a single sample, which ends in the failed phase.
  loop.advance(3000 + 3630);  // nothing seen
  EXPECT_EQ(find<QLabel>(screen, "recorderFailTitle")->text(), "Mão não detectada");
  find<QPushButton>(screen, "recorderAdjust")->click();
  EXPECT_EQ(screen->model().state().phase, RecPhase::setup);
  find<QToolButton>(screen, "recorderClose")->click();
  EXPECT_EQ(doneCount, 1);
  EXPECT_FALSE(donePose.has_value());
  test::processEventsFor(10);
}

TEST_F(RecorderViewsTest, CameraThatFailsOffersOnlyClose) {
  // Must be set before the page opens, because the engine reads it when detection starts.
  engines->handStarts = false;
  auto* screen = open(QuickRecorderOptions::forSlot(VisionSlot::back));
  auto* close = find<QPushButton>(screen, "recorderCameraClose");
  ASSERT_NE(close, nullptr);
  host.show();
  EXPECT_TRUE(shown(close));
  close->click();
  EXPECT_EQ(doneCount, 1);
  test::processEventsFor(10);
}

TEST_F(RecorderViewsTest, ConfigPanelIsMadeOncePerChosenTypeAndItsEditsReachTheAction) {
  auto d = deps(QuickRecorderOptions::newExtraGesture());
  int made = 0;
  std::function<void(PoseAction)> edit;
  // The factory keeps the change callback so that the test can play the part of a panel whose
  // value was edited.
  d.makeConfigPanel = [&](QWidget* parent, PoseActionType type, const PoseAction& action,
                          std::function<void(PoseAction)> onChanged) -> QWidget* {
    ++made;
    EXPECT_EQ(type, PoseActionType::adjustVolume);
    EXPECT_EQ(action.type, PoseActionType::adjustVolume);
    edit = std::move(onChanged);
    return new QLabel("panel", parent);
  };
  auto* screen = openQuickRecorder(&host, std::move(d), {});
  loop.runUntilIdle();
  find<QAbstractButton>(screen, "recorderTile_adjustVolume")->click();
  ASSERT_TRUE(edit);
  PoseAction changed = screen->model().state().currentAction;
  changed.volumeDelta = 0.2;
  edit(changed);
  EXPECT_EQ(screen->model().state().currentAction.volumeDelta, 0.2);
  // Still one: the edit changed a value of the action but not its type, so the panel was kept.
  // Rebuilding it on each edit would take the control away from under the user.
  EXPECT_EQ(made, 1);
  // The factory refers to locals of this test, so the page is deleted before they go out of scope;
  // the loop then finishes whatever was still queued.
  delete screen;
  loop.advanceUntilIdle();
}

class VisionRecorderScreenshots : public RecorderViewsTest {
 protected:
  void shoot(VisionQuickRecorder* screen, const char* name) {
    // The pulse is held at one point so that pictures do not depend on when they are taken; the
    // events processed next let the page repaint before the shot.
    screen->freezePulse(0.6);
    test::processEventsFor(30);
    test::saveScreenshot(host, name, 1280, 720);
  }
};

// All pages share the rig's engines, store and loop, so each one is deleted and the loop drained
// before the next opens.
TEST_F(VisionRecorderScreenshots, EachPhase) {
  auto* screen = open(QuickRecorderOptions::forSlot(VisionSlot::go));
  // One second into the three-second countdown; the 2000 ms after the shot complete it.
  loop.advance(1000);
  engines->emitHand(handSample(0.2));
  shoot(screen, "vision_recorder_countdown");
  loop.advance(2000);
  // 20 samples take 1320 ms of the 3630 ms capture, so the shot still falls inside it.
  for (int i = 0; i < 20; ++i) {
    engines->emitHand(handSample(0.2, i * 0.003));
    loop.advance(66);
  }
  shoot(screen, "vision_recorder_capturing");
  // A full capture length on top of the 1320 ms already spent, which is certain to pass the end.
  loop.advance(3630);
  ASSERT_EQ(screen->model().state().phase, RecPhase::done);
  shoot(screen, "vision_recorder_done_quality");
  delete screen;
  loop.advanceUntilIdle();

  screen = open(QuickRecorderOptions::forSlot(VisionSlot::stop));
  loop.advance(3000 + 3630);
  shoot(screen, "vision_recorder_failed");
  delete screen;
  loop.advanceUntilIdle();

  screen = open(QuickRecorderOptions::newExtraGesture());
  auto* name = find<QLineEdit>(screen, "recorderName");
  name->setText("Sino do segundo ato");
  // setText does not emit textEdited, so the signal that typing would send is emitted by hand.
  emit name->textEdited(name->text());
  shoot(screen, "vision_recorder_naming");
  find<QAbstractButton>(screen, "recorderSection_playback")->click();
  find<QAbstractButton>(screen, "recorderTile_pause")->click();
  shoot(screen, "vision_recorder_action_choice");

  find<QAbstractButton>(screen, "recorderTile_playAudio")->click();
  std::exchange(pendingPick, {})(RecorderAudioPick{audioFile("Sino grande.mp3"), "Sino grande.mp3"});
  loop.runUntilIdle();
  // Handing back the cue that the editor was given accepts it unchanged. The loop ran first
  // because the editor is asked for only after the pick has been handled.
  std::exchange(pendingEdit, {})(editedCue);
  loop.runUntilIdle();
  engines->emitHand(handSample(0.3));
  shoot(screen, "vision_recorder_audio");
  delete screen;
  loop.advanceUntilIdle();

  auto options = QuickRecorderOptions::newExtraGesture();
  options.initialName = "ベルの合図（第二幕）";
  screen = open(options);
  shoot(screen, "vision_recorder_japanese");
  find<QPushButton>(screen, "recorderRecord")->click();
  capture(12);
  shoot(screen, "vision_recorder_japanese_done");
  delete screen;
  loop.advanceUntilIdle();

  // The smallest window the screens must work in.
  screen = open(QuickRecorderOptions::forSlot(VisionSlot::stop));
  loop.advance(3000 + 3630);
  screen->freezePulse(0.6);
  test::saveScreenshot(host, "vision_recorder_failed_1024", 1024, 600);
  screen->model().adjust();
  test::processEventsFor(30);
  test::saveScreenshot(host, "vision_recorder_setup_1024", 1024, 600);
  delete screen;
  loop.advanceUntilIdle();

  // Comes last because the flag stays off for every engine started afterwards.
  engines->handStarts = false;
  screen = open(QuickRecorderOptions::forSlot(VisionSlot::back));
  shoot(screen, "vision_recorder_camera_failed");
  delete screen;
  loop.advanceUntilIdle();
}

}  // namespace
}  // namespace corvane
