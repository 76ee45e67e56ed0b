// The setup sheet with its seams joined: real quick-slot cards and the quick recorder over
// the scripted engines, in virtual time, offscreen; and their screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "app/vision/pose_recognizer.h"
#include "app/vision/views/action_config_panels.h"
#include "app/vision/views/vision_quick_recorder.h"
#include "app/vision/views/vision_setup_sheet.h"
#include "app/vision/views/vision_setup_sheet_defaults.h"
#include "app/vision/vision_audio_storage.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_test_env.h"
#include "tests/vision/recorder_fixture.h"
#include "tests/vision/vision_fixtures.h"
#include "tests/vision/vision_sheet_fixture.h"

namespace corvane {
namespace {

using testing::VisionSheetRig;

const auto* const kWidgets = ::testing::AddGlobalTestEnvironment(new test::WidgetTestEnvironment);

CorvaneHandPose openHand(double dx = 0) { return testing::openHandSample(0.2, dx); }

// The visible top-level dialog of that name (dialogs open as windows of their own).
QDialog* openDialog(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // A dialog that has been closed can linger, hidden, until it is deleted, so only a visible one
    // counts.
    if (w->objectName() == QString::fromLatin1(name) && w->isVisible()) return qobject_cast<QDialog*>(w);
  }
  return nullptr;
}

class JoinedSheet : public ::testing::Test {
 protected:
  // Declared before the window and the state, so the services outlive the widgets and the sheet
  // state that refer to them.
  VisionSheetRig rig;
  testing::TempFolder docs;
  VisionAudioStorage audio{docs.path().string(), [this] { return rig.loop.wallNow(); }};
  QWidget window;
  // The widget returned when the sheet opens. It is null before open() and after closeSheet(), and
  // TearDown uses that to tell whether a sheet is still up.
  QWidget* host = nullptr;
  // Held by the test as well, so the preview can still be queried once the sheet itself is gone.
  std::shared_ptr<VisionSetupSheetState> state;

  void open(int w = 1280, int h = 720) {
    window.resize(w, h);
    window.show();
    host = openVisionSetupSheet(&window, joinedVisionSetupSheetDeps(rig.deps(), audio), {});
    settle();
    state = sheet()->state();
  }
  // Loop work can post Qt events and those can start more loop work, so the loop is run on both
  // sides of the event processing. Virtual time does not advance, so a delay such as a slow engine
  // start stays pending.
  void settle(int ms = 10) {
    rig.loop.runUntilIdle();
    test::processEventsFor(ms);
    rig.loop.runUntilIdle();
  }
  // The vision widgets carry no meta-object of their own, so they are found by name.
  VisionSetupSheet* sheet() { return static_cast<VisionSetupSheet*>(host->findChild<QWidget*>("visionSetupSheet")); }
  VisionQuickRecorder* recorder() {
    return static_cast<VisionQuickRecorder*>(window.findChild<QWidget*>("visionQuickRecorder"));
  }
  // A null root gives null, so a lookup in a page that did not open ends in the caller's own
  // check.
  template <class T = QWidget>
  T* find(QWidget* root, const char* name) {
    return root ? root->findChild<T*>(QString::fromUtf8(name)) : nullptr;
  }
  void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // click() needs no position on screen, so buttons scrolled out of view work too.
    button->click();
    settle();
  }
  void closeSheet() {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the sheet, so it does not depend on which widget has the focus.
    QApplication::sendEvent(host, &escape);
    // Cleared before settling because the sheet is deleted while events run, and TearDown must not
    // close it a second time.
    host = nullptr;
    settle(20);
  }
  // A good capture: the countdown, then samples through the capture.
  void capture(int samples = 12) {
    rig.loop.advance(3000);
    for (int i = 0; i < samples; ++i) {
      // The hand drifts by 0.002 per sample, so twelve samples span 0.022: lively input, but
      // steady enough to count as one pose.
      rig.engines->emitHand(openHand(i * 0.002));
      rig.loop.advance(66);
    }
    // Fills the capture up to 3630 ms whatever the number of samples: 12 × 66 = 792 leaves 2838.
    // More than 55 samples would make the rest negative.
    rig.loop.advance(3630 - 66 * samples);
    test::processEventsFor(10);
  }
  // The hand engine was started after its last stop: detection runs.
  bool handDetectionRunning() const {
    const auto& calls = rig.engines->calls;
    // Both begin at -1, so a log without a start gives false. For start, stop, start the indices
    // are 2 and 1, which means running.
    int lastStart = -1;
    int lastStop = -1;
    for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
      // Matched by prefix because the logged start carries an argument after the name.
      if (calls[static_cast<std::size_t>(i)].rfind("hand.start", 0) == 0) lastStart = i;
      if (calls[static_cast<std::size_t>(i)] == "hand.stop") lastStop = i;
    }
    return lastStart > lastStop;
  }
  void TearDown() override {
    if (host) closeSheet();
    settle();
    // Runs the remaining timers while the rig and window still exist, so nothing queued is left
    // for their destruction.
    rig.loop.advanceUntilIdle();
  }
};

TEST_F(JoinedSheet, SlotRecordingLandsInTheSlotTheCardShowsItAndThePreviewComesBackAfter) {
  open();
  ASSERT_NE(find(host, "quickSlotCard_go"), nullptr);
  EXPECT_EQ(find(host, "visionQuickSlotCard_go"), nullptr);  // no placeholder
  ASSERT_TRUE(state->previewRunning());
  click(find<QPushButton>(host, "quickSlotRecord_go"));

  // The recorder owns the camera while it is open: the preview is stopped and stays so.
  QPointer<VisionQuickRecorder> page = recorder();
  // The QPointer becomes null when the recorder is deleted, which is how the test later sees that
  // the page has really gone.
  ASSERT_FALSE(page.isNull());
  EXPECT_TRUE(state->recorderOpen());
  EXPECT_FALSE(state->previewRunning());
  EXPECT_EQ(find<QLabel>(page, "recorderTitle")->text(), "Gravando → GO");

  capture();  // longer than the watchdog's period: the watchdog leaves the recorder alone
  ASSERT_EQ(page->model().state().phase, RecPhase::done);
  EXPECT_FALSE(state->previewRunning());
  const auto stored = rig.quickSlots.goPose();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name, "GO");
  // The id ends with the slot's name.
  EXPECT_TRUE(stored->id.ends_with("_go"));
  // The card follows the slot at once.
  EXPECT_TRUE(find<QPushButton>(host, "quickSlotEdit_go")->isVisibleTo(host));
  EXPECT_FALSE(find<QPushButton>(host, "quickSlotRecord_go")->isVisibleTo(host));

  click(find<QPushButton>(page, "recorderFinish"));
  EXPECT_TRUE(page.isNull());
  EXPECT_FALSE(state->recorderOpen());
  EXPECT_TRUE(state->previewRunning());
  // The recorder's stop came before the sheet's start, so the preview's detection runs.
  EXPECT_TRUE(handDetectionRunning());
  ASSERT_NE(state->recognizer(), nullptr);
  const auto poses = state->posesForRecognizer();
  // Only one slot is filled and the library is empty, so the recogniser must get exactly the pose
  // just recorded.
  ASSERT_EQ(poses.size(), 1u);
  EXPECT_EQ(poses.front().id, stored->id);
  // One more sample shows that the preview is connected to the engine again and not merely marked
  // as running.
  rig.engines->emitHand(openHand());
  EXPECT_NE(state->currentHandPose().value(), nullptr);
}

TEST_F(JoinedSheet, ExtraGestureFromTheSheetLandsInTheLibraryWithTheActionItsPanelSet) {
  open();
  click(find<QPushButton>(host, "visionAddExtraGesture"));
  QPointer<VisionQuickRecorder> page = recorder();
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page->model().state().phase, RecPhase::setup);
  auto* name = find<QLineEdit>(page, "recorderName");
  ASSERT_NE(name, nullptr);
  name->setText("Sino");
  // setText does not send textEdited, which stands for typing by the user, so the signal is
  // emitted by hand for the recorder to take the name.
  emit name->textEdited(name->text());
  // The chooser's panel is the real volume panel; its change reaches the action.
  click(find<QAbstractButton>(page, "recorderTile_adjustVolume"));
  auto* panel = find(page, "volumeActionPanel");
  ASSERT_NE(panel, nullptr);
  click(find<QAbstractButton>(panel, "volumeLowerCard"));
  // The exact amount is left to the panel. It only has to be negative, and the same value must be
  // found in the stored gesture below.
  const double delta = page->model().state().currentAction.volumeDelta.value_or(0);
  EXPECT_LT(delta, 0);

  click(find<QPushButton>(page, "recorderRecord"));
  capture();
  ASSERT_EQ(page->model().state().phase, RecPhase::done);
  click(find<QPushButton>(page, "recorderFinish"));
  const auto poses = rig.library.poses();
  ASSERT_EQ(poses.size(), 1u);
  EXPECT_EQ(poses.front().name, "Sino");
  EXPECT_EQ(poses.front().action.type, PoseActionType::adjustVolume);
  EXPECT_DOUBLE_EQ(poses.front().action.volumeDelta.value_or(0), delta);
  // Rows of the extras list are named after the id of their pose.
  const std::string row = "visionExtraRow_" + poses.front().id;
  EXPECT_NE(find(host, row.c_str()), nullptr);
  EXPECT_TRUE(state->previewRunning());
  EXPECT_TRUE(handDetectionRunning());
}

TEST_F(JoinedSheet, ClosingTheSheetWhileTheRecorderIsOpenClosesItAndLeavesNothingRunning) {
  open();
  click(find<QPushButton>(host, "quickSlotRecord_stop"));
  QPointer<VisionQuickRecorder> page = recorder();
  ASSERT_FALSE(page.isNull());
  rig.loop.advance(1000);  // mid-countdown
  closeSheet();
  EXPECT_TRUE(page.isNull());
  rig.loop.advanceUntilIdle();
  // The countdown had 2000 of its 3000 ms left, so its timer must have ended together with the
  // recorder.
  EXPECT_EQ(rig.loop.pendingTimers(), 0u);
  EXPECT_FALSE(handDetectionRunning());
  EXPECT_FALSE(state->previewRunning());
  EXPECT_FALSE(rig.quickSlots.stopPose().has_value());
}

TEST_F(JoinedSheet, ClosingWhileThePreviewIsStillStoppingNeverOpensTheRecorder) {
  // The engine takes 500 virtual ms to start, so the preview stays in its starting state until the
  // test moves time on.
  rig.engines->handStartDelayMs = 500;
  window.resize(1280, 720);
  window.show();
  host = openVisionSetupSheet(&window, joinedVisionSetupSheetDeps(rig.deps(), audio), {});
  rig.loop.runUntilIdle();
  test::processEventsFor(10);
  state = sheet()->state();
  ASSERT_TRUE(state->previewStarting());
  // "Gravar" while the preview starts: the stop waits for the start, and the sheet closes.
  find<QPushButton>(host, "quickSlotRecord_back")->click();
  // Closed with no settling after the press, so the request to record is still waiting when the
  // sheet goes.
  closeSheet();
  // Time now passes the 500 ms: the start completes, the waiting stop follows, and what comes
  // after it must see that the sheet has closed.
  rig.loop.advanceUntilIdle();
  test::processEventsFor(10);
  EXPECT_EQ(recorder(), nullptr);
  EXPECT_EQ(rig.loop.pendingTimers(), 0u);
  EXPECT_FALSE(handDetectionRunning());
}

TEST_F(JoinedSheet, EditAndClearGoThroughTheirDialogsAndASheetClosedMeanwhileWritesNothing) {
  PoseGesture pose = testing::handPose("100_go");
  pose.name = "GO";
  rig.quickSlots.assignSlot(VisionSlot::go, pose);
  open();
  ASSERT_TRUE(find<QPushButton>(host, "quickSlotEdit_go")->isVisibleTo(host));

  // The clear confirmation is still open when the sheet closes: the slot stays.
  click(find<QPushButton>(host, "quickSlotClear_go"));
  QPointer<QDialog> confirm = openDialog("quickSlotClearDialog");
  ASSERT_FALSE(confirm.isNull());
  closeSheet();
  EXPECT_TRUE(confirm.isNull());
  ASSERT_TRUE(rig.quickSlots.goPose().has_value());
  // Reads the slot from the store as well, since the value in memory alone would not show that
  // nothing was written.
  EXPECT_TRUE(rig.quickSlots.readSlot(rig.store, VisionSlot::go).has_value());
  rig.loop.advanceUntilIdle();
  EXPECT_FALSE(handDetectionRunning());

  // Reopened: a clear that cannot be written reports it on the sheet.
  open();
  // Set after the sheet has opened, so the clear is the write that fails.
  rig.store.failWrites(true);
  click(find<QPushButton>(host, "quickSlotClear_go"));
  QDialog* dialog = openDialog("quickSlotClearDialog");
  ASSERT_NE(dialog, nullptr);
  click(dialog->findChild<QPushButton*>("quickSlotClearConfirm"));
  auto* notice = find<QLabel>(host, "visionSheetNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisibleTo(host));
  // Only the beginning is compared, because the rest is the cause of the failure.
  EXPECT_TRUE(notice->text().startsWith("Falha ao salvar o gesto GO: ")) << notice->text().toStdString();
  rig.store.failWrites(false);
}

TEST_F(JoinedSheet, EditSavesIntoTheSlotAndRerecordOpensTheRecorderForTheSameSlot) {
  PoseGesture pose = testing::handPose("100_go");
  pose.name = "GO";
  rig.quickSlots.assignSlot(VisionSlot::go, pose);
  open();
  click(find<QPushButton>(host, "quickSlotEdit_go"));
  QDialog* dialog = openDialog("quickSlotEditDialog");
  ASSERT_NE(dialog, nullptr);
  click(dialog->findChild<QPushButton*>("detectHands_leftOnly"));
  click(dialog->findChild<QPushButton*>("quickSlotEditSave"));
  ASSERT_TRUE(rig.quickSlots.goPose().has_value());
  EXPECT_EQ(rig.quickSlots.goPose()->detectionMode, HandDetectionMode::leftOnly);
  EXPECT_FALSE(rig.quickSlots.goPose()->acceptAnyHand);
  // The edit must be in the store too, or it would be lost at the next start.
  EXPECT_EQ(rig.quickSlots.readSlot(rig.store, VisionSlot::go)->detectionMode, HandDetectionMode::leftOnly);
  // Editing does not use the camera, so the preview runs on, unlike during a recording.
  EXPECT_TRUE(state->previewRunning());

  click(find<QPushButton>(host, "quickSlotEdit_go"));
  // Looked up again because the first dialog was closed by saving and its pointer may no longer be
  // valid.
  dialog = openDialog("quickSlotEditDialog");
  ASSERT_NE(dialog, nullptr);
  click(dialog->findChild<QPushButton*>("quickSlotRerecord"));
  QPointer<VisionQuickRecorder> page = recorder();
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(find<QLabel>(page, "recorderTitle")->text(), "Gravando → GO");
  EXPECT_FALSE(state->previewRunning());
  // Left without a recording: the slot keeps its pose and the preview comes back.
  click(find<QToolButton>(page, "recorderClose"));
  EXPECT_TRUE(page.isNull());
  EXPECT_EQ(rig.quickSlots.goPose()->id, "100_go");
  EXPECT_TRUE(state->previewRunning());
  EXPECT_TRUE(handDetectionRunning());
}

TEST(ActionPanelFactory, GivesEachTypeItsPanelAndNothingElse) {
  test::ensureWidgetApplication();
  QWidget parent;
  // A null name marks a type that has no settings, for which the factory must return null and not
  // an empty panel.
  struct Case {
    PoseActionType type;
    const char* name;
  };
  for (const Case& c : {Case{PoseActionType::stopPlay, "stopActionPanel"},
                        Case{PoseActionType::adjustVolume, "volumeActionPanel"},
                        Case{PoseActionType::sendModuleCommand, "moduleActionPanel"},
                        Case{PoseActionType::playAudio, nullptr}, Case{PoseActionType::pause, nullptr},
                        Case{PoseActionType::go, nullptr}}) {
    std::optional<PoseAction> changed;
    QWidget* panel = makeActionConfigPanel(&parent, c.type, PoseAction(c.type),
                                           [&](PoseAction a) { changed = std::move(a); });
    if (!c.name) {
      EXPECT_EQ(panel, nullptr) << memberName(c.type);
      continue;
    }
    ASSERT_NE(panel, nullptr) << memberName(c.type);
    EXPECT_EQ(panel->objectName(), c.name);
    EXPECT_FALSE(changed.has_value());  // a panel emits nothing when it opens
    // Freed within the pass, because its callback refers to changed, which ends here.
    delete panel;
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Reuses the joined sheet and its clean-up, adding a way to picture the whole window, recorder
// included.
class VisionJoinScreenshots : public JoinedSheet {
 protected:
  // The window is resized before the wait, so layout and animations have ended at the size that is
  // saved.
  void shoot(const std::string& name, int w, int h) {
    window.resize(w, h);
    test::processEventsFor(250);  // past the selection animations
    test::saveScreenshot(window, name, w, h);
  }
  static PoseGesture recorded(const std::string& id, const std::string& name, PoseSource source) {
    PoseGesture pose = testing::handPose(id);
    pose.name = name;
    pose.poseSource = source;
    // Drops the single point of handPose, so the card draws just the landmarks of a full open
    // hand, moved by 0.1 in y.
    pose.landmarkSnapshot.clear();
    for (const auto& l : openHand().landmarks) pose.landmarkSnapshot.push_back({l.x, l.y - 0.1, l.z});
    return pose;
  }
};

TEST_F(VisionJoinScreenshots, SheetWithTheRealSlotCards) {
  // Filled before the sheet opens, so the first drawing of the cards already shows both slots. The
  // stop slot uses the combined source to show the other label.
  rig.quickSlots.assignSlot(VisionSlot::go, recorded("1_go", "GO", PoseSource::hand));
  rig.quickSlots.assignSlot(VisionSlot::stop, recorded("1_stop", "STOP", PoseSource::both));
  PoseGesture bell = recorded("1_extra", "ベルの合図 — 第二幕の入り", PoseSource::hand);
  bell.action = PoseAction(PoseActionType::adjustVolume);
  rig.library.addPose(bell);
  open();
  shoot("vision_join_sheet_cards_1280x720", 1280, 720);
  shoot("vision_join_sheet_cards_1024x600", 1024, 600);
  auto* scroll = find<QScrollArea>(host, "visionSheetScroll");
  // Scrolled after the change to 1024x600, as the position needed depends on the size of the view.
  scroll->ensureWidgetVisible(find(host, "visionExtrasPanel"), 0, 0);
  shoot("vision_join_sheet_extras_1024x600", 1024, 600);
}

TEST_F(VisionJoinScreenshots, RecorderFromTheSheetWithARealConfigPanel) {
  open();
  click(find<QPushButton>(host, "visionAddExtraGesture"));
  auto* page = recorder();
  ASSERT_NE(page, nullptr);
  auto* name = find<QLineEdit>(page, "recorderName");
  name->setText("ベルの合図");
  emit name->textEdited(name->text());
  // Holds the pulsing element at one point, so the picture does not depend on when it is taken.
  page->freezePulse(0.6);
  auto* chooser = page->findChild<QScrollArea*>();
  ASSERT_NE(chooser, nullptr);
  const auto showPanel = [&](const char* tile, const char* panel, const std::string& shot, int w, int h) {
    click(find<QAbstractButton>(page, tile));
    // The resize comes before scrolling, since a new size lays the chooser out again and would
    // move the panel out of view.
    window.resize(w, h);
    test::processEventsFor(50);
    QWidget* shown = find(page, panel);
    // A fatal failure leaves only this lambda, so the remaining panels are still tried.
    ASSERT_NE(shown, nullptr) << panel;
    chooser->ensureWidgetVisible(shown, 0, 0);
    shoot(shot, w, h);
  };
  showPanel("recorderTile_adjustVolume", "volumeActionPanel", "vision_join_recorder_volume_1280x720", 1280, 720);
  showPanel("recorderTile_stopPlay", "stopActionPanel", "vision_join_recorder_stop_1024x600", 1024, 600);
  showPanel("recorderTile_executeCue", "executeCuePanel", "vision_join_recorder_cue_1280x720", 1280, 720);
}

}  // namespace
}  // namespace corvane
