/*
 * Drives the real Qt widgets of the vision setup sheet over the scripted rig and compares what
 * they show with the sheet's state, the stores and the engines. Two loops are at work: rig.loop
 * runs the state's coroutines and Qt's event loop runs layout, painting and deferred work, so most
 * steps run the first and then the second. Widgets are looked up by object name, which makes those
 * names part of what is tested. The last tests bring the sheet into typical situations and save
 * screenshots at two window sizes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "app/vision/views/vision_camera_panel.h"
#include "app/vision/views/vision_line_panel.h"
#include "app/vision/views/vision_setup_sheet.h"
#include "app/vision/views/vision_sheet_widgets.h"
#include "tests/support/widget_test_env.h"
#include "tests/vision/vision_fixtures.h"
#include "tests/vision/vision_sheet_fixture.h"

namespace corvane {
namespace {

using testing::handPose;
using testing::VisionSheetRig;

// Registered during static initialisation because googletest needs its environments before
// RUN_ALL_TESTS. The framework takes ownership of the object, so it is not deleted here.
const auto* const kWidgets = ::testing::AddGlobalTestEnvironment(new test::WidgetTestEnvironment);

// The sheet's widget classes carry no meta-object of their own, so they are found by name.
template <typename T = QWidget>
T* find(QWidget* root, const char* name) {
  // The cast is unchecked, so T must be the widget's actual class. A name that is not found gives
  // null, and a caller that is unsure has to test for it before use.
  return static_cast<T*>(root->findChild<QWidget*>(QString::fromUtf8(name)));
}

// Opens the sheet inside a plain window. Member order matters: owned comes before rig, which
// refers into it, and before window, so the window and its child widgets are destroyed while the
// rig still exists.
class SheetView : public ::testing::Test {
 protected:
  explicit SheetView(bool absent = false) : owned(std::make_unique<VisionSheetRig>(absent)), rig(*owned) {}
  std::unique_ptr<VisionSheetRig> owned;
  VisionSheetRig& rig;
  QWidget window;
  QWidget* host = nullptr;
  int closedCount = 0;
  std::vector<VisionRecorderRequest> recorded;

  void open(int w = 1280, int h = 720) {
    window.resize(w, h);
    VisionSetupSheetDeps deps{rig.deps(), {}, {}};
    // This recorder returns at once, as if its page had been closed as soon as it opened. The
    // request is kept for the test to inspect.
    deps.openRecorder = [this](QWidget*, VisionRecorderRequest request) -> Task<void> {
      recorded.push_back(std::move(request));
      co_return;
    };
    host = openVisionSetupSheet(&window, std::move(deps), [this] { ++closedCount; });
    rig.loop.runUntilIdle();
    window.show();
    test::processEventsFor(20);
  }
  VisionSetupSheet* sheet() { return find<VisionSetupSheet>(host, "visionSetupSheet"); }
  // Clicks, then runs both loops so that the result is visible on return. A failed assertion
  // leaves only this helper and not the calling test. A disabled button ignores the click.
  void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    button->click();
    rig.loop.runUntilIdle();
    test::processEventsFor(10);
  }
  // Closes the sheet the way a user would. A test that has already closed it must set host to
  // null, or the key event would go to a dead widget.
  void TearDown() override {
    if (host) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(host, &escape);
    }
    rig.loop.runUntilIdle();
    test::processEventsFor(10);
  }
};

TEST_F(SheetView, ShowsItsPanelsAndTheLineSourceSwapsTheRecognitionPartForTheCalibration) {
  open();
  for (const char* name : {"visionQuickSlotCard_go", "visionQuickSlotCard_stop", "visionQuickSlotCard_back",
                           "visionSourceHand", "visionSourceBody", "visionSourceLine", "visionPanelCameraButton",
                           "visionPanelRecordButton", "visionPanelSkeletonButton", "visionPanelPictureButton",
                           "visionPanelFullscreenButton", "visionLineArmButton", "visionCalibrationTileHeader",
                           "visionThresholdSlider", "visionHandAreaPreset0", "visionAddExtraGesture",
                           "visionExtrasEmpty"}) {
    EXPECT_NE(find(host, name), nullptr) << name;
  }
  EXPECT_EQ(find<QLabel>(host, "visionExtrasCount")->text(), "0/0");
  EXPECT_EQ(find<QLabel>(host, "visionRecognitionResult")->text(), "Nenhum gesto detectado ainda");
  EXPECT_EQ(find<QLabel>(host, "visionThresholdDescription")->text(), "Equilibrado (recomendado)");
  EXPECT_EQ(find<QLabel>(host, "visionLineMotorText")->text(), "Nenhum motor DC online");
  EXPECT_FALSE(find<QToolButton>(host, "visionPanelCameraButton")->isEnabled());  // no camera option
  EXPECT_EQ(find<QToolButton>(host, "visionPanelCameraButton")->toolTip(), "Câmera");

  auto* line = find<vision_views::SourceButton>(host, "visionSourceLine");
  click(line);
  EXPECT_TRUE(line->selected());
  EXPECT_EQ(sheet()->state()->source(), PreviewSource::linhaPluma);
  // isHidden() reports the panel's own hidden flag and does not depend on whether the window is on
  // screen.
  EXPECT_TRUE(find(host, "visionRecognitionPanel")->isHidden());
  EXPECT_TRUE(find<vision_views::VisionCalibrationTile>(host, "visionCalibrationTile")->expanded());
  auto* motor = find<vision_views::CalibSection>(host, "visionCalibSectionMotor");
  EXPECT_FALSE(motor->expanded());  // sections start collapsed
  motor->header()->click();
  // isVisibleTo(host) also takes the parents up to the host into account, so it holds only if the
  // section around the button really opened.
  EXPECT_TRUE(find(host, "visionCalibrateTogether")->isVisibleTo(host));
  EXPECT_NE(find<QLabel>(host, "visionCalibrationMessage")->text().indexOf("5 segundos"), -1);
}

TEST_F(SheetView, ThresholdSliderAndHandPresetsWriteThroughTheState) {
  open();
  auto* slider = find<QSlider>(host, "visionThresholdSlider");
  slider->setValue(12);
  EXPECT_EQ(find<QLabel>(host, "visionThresholdDescription")->text(), "Muito tolerante — pode ter falsos positivos");
  // Step 12 of 14 gives 0.2 + 0.45 * 12 / 14, about 0.586. If nothing was stored, value_or(0)
  // makes the comparison fail instead of reading an empty optional.
  EXPECT_NEAR(rig.store.getReal("corvane_vision_match_threshold").value_or(0), 0.2 + 0.45 * 12 / 14, 1e-9);
  auto* perto = find<vision_views::PresetButton>(host, "visionHandAreaPreset2");
  click(perto);
  EXPECT_TRUE(perto->selected());
  EXPECT_FALSE(find<vision_views::PresetButton>(host, "visionHandAreaPreset0")->selected());
  EXPECT_EQ(rig.store.getReal("corvane_vision_min_hand_area"), 0.06);
}

TEST_F(SheetView, ArmingNeedsTheLongPressAndATapDisarms) {
  rig.controls = {{3, 1, OstrandModuleType::pluma, true, true}, {5, 2, OstrandModuleType::pluma, true, true}};
  open();
  EXPECT_EQ(find<QLabel>(host, "visionLineMotorText")->text(), "Motores DC 3/5");
  auto* arm = find<vision_views::HoldButton>(host, "visionLineArmButton");
  // An ordinary click must not arm: motors start only on the deliberate long press sent below.
  click(arm);
  EXPECT_FALSE(sheet()->state()->lineController().armed());
  // The button takes a context menu event as its long press. sendEvent delivers it synchronously,
  // so the armed state can be checked right away.
  QContextMenuEvent press(QContextMenuEvent::Keyboard, QPoint(4, 4), arm->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(arm, &press);
  EXPECT_TRUE(sheet()->state()->lineController().armed());
  EXPECT_EQ(arm->text(), "Desarmar motores");
  EXPECT_EQ(find<QLabel>(host, "visionLineStateText")->text(), "Sem rastreamento • mantendo altura 500/1000");
  click(arm);
  EXPECT_FALSE(sheet()->state()->lineController().armed());

  // The controller's change notification redraws the motor line.
  rig.controls = {};
  rig.controllerChanged.notify();
  EXPECT_EQ(find<QLabel>(host, "visionLineMotorText")->text(), "Nenhum motor DC online");
}

TEST_F(SheetView, FullscreenOpensOnceSharesTheSkeletonSwitchAndClosesWithVoltar) {
  rig.engines->handCameraOptions = {{"a", "Frontal"}, {"b", "Traseira"}};
  open();
  auto* cameraButton = find<QToolButton>(host, "visionPanelCameraButton");
  EXPECT_TRUE(cameraButton->isEnabled());
  EXPECT_EQ(cameraButton->toolTip(), "Frontal");
  click(cameraButton);
  EXPECT_EQ(cameraButton->toolTip(), "Traseira");

  auto* full = find<QToolButton>(host, "visionPanelFullscreenButton");
  click(full);
  // The second click comes while the page is open and must not stack another one on top.
  click(full);
  EXPECT_EQ(window.findChildren<QWidget*>("visionFullscreenPage").size(), 1);
  EXPECT_TRUE(find(host, "visionPreviewBlackBox")->isVisibleTo(host));
  auto* page = static_cast<vision_views::VisionFullscreenPage*>(window.findChild<QWidget*>("visionFullscreenPage"));
  ASSERT_NE(page, nullptr);
  // The skeleton switch is a shared display setting. It is flipped here on the fullscreen page,
  // and the panel's own button shows the change at the end of the test.
  click(find<QToolButton>(page, "visionFullscreenSkeleton"));
  EXPECT_FALSE(rig.display.showSkeletonOverlay());
  click(find<QToolButton>(page, "visionFullscreenTune"));
  EXPECT_TRUE(page->calibrating());
  EXPECT_TRUE(sheet()->state()->calibrationTileExpanded());
  // This click ends the page, which is gone once the events have run, so the page pointer must not
  // be used after it.
  click(find<QToolButton>(page, "visionFullscreenBack"));
  test::processEventsFor(20);
  EXPECT_TRUE(window.findChildren<QWidget*>("visionFullscreenPage").isEmpty());
  EXPECT_FALSE(sheet()->state()->fullscreenOpen());
  EXPECT_EQ(find<QToolButton>(host, "visionPanelSkeletonButton")->toolTip(), "Mostrar esqueleto");
}

TEST_F(SheetView, ExtraGestureRowsAreFoundByIdAndShowOutsideTextsPlainly) {
  auto pose = handPose("x1");
  // The markup has to come back character for character, since names are user text and are not to
  // be read as rich text.
  pose.name = "<b>ポーズ</b>";
  rig.library.addPose(pose);
  rig.library.addPose(handPose("x2"));
  open();
  EXPECT_EQ(find<QLabel>(host, "visionExtrasCount")->text(), "2/2");
  auto* row = find(host, "visionExtraRow_x1");
  ASSERT_NE(row, nullptr);
  const auto labels = row->findChildren<QWidget*>("visionExtraName");
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(static_cast<vision_views::ElidedLabel*>(labels[0])->text(), QString::fromUtf8("<b>ポーズ</b>"));

  // Widgets are looked up again after each click, so the test does not depend on a row surviving a
  // refresh of the list.
  click(find<QToolButton>(host, "visionExtraToggle_x1"));
  EXPECT_EQ(find<QLabel>(host, "visionExtrasCount")->text(), "1/2");
  EXPECT_EQ(find<QToolButton>(host, "visionExtraToggle_x1")->toolTip(), "Ativar");
  click(find<QToolButton>(host, "visionExtraRerecord_x2"));
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].existingPoseId, "x2");
  EXPECT_TRUE(sheet()->state()->previewRunning());  // restarted after the page closed
  // x1 is already off and x2 was the last active pose, so removing x2 leaves none of one active:
  // 0/1.
  click(find<QToolButton>(host, "visionExtraRemove_x2"));
  test::processEventsFor(10);
  EXPECT_EQ(find<QLabel>(host, "visionExtrasCount")->text(), "0/1");
}

TEST_F(SheetView, EscapeClosesTheSheetAndStopsItsPreview) {
  // The delay keeps the engine start pending when Escape arrives, so the close has to deal with a
  // preview that is not yet running.
  rig.engines->handStartDelayMs = 300;
  open();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(host, &escape);
  host = nullptr;
  test::processEventsFor(20);
  EXPECT_EQ(closedCount, 1);
  // Passes the 300 ms start and two watchdog periods. A late start that was not undone would show
  // up as a listener or an adapter.
  rig.loop.advance(10000);
  EXPECT_EQ(rig.vision->handPoses().listenerCount(), 0u);
  EXPECT_FALSE(rig.vision->hasHandAdapter());
}

// --- screenshots ---

class VisionSheetScreenshots : public SheetView {
 protected:
  explicit VisionSheetScreenshots(bool absent = false) : SheetView(absent) {}
  // Resizes the already open window, so one test can capture the same sheet at several sizes.
  void shoot(const std::string& name, int w, int h) {
    window.resize(w, h);
    window.show();
    test::processEventsFor(250);  // past the 180-ms selection animation
    EXPECT_FALSE(window.grab().isNull());
    test::saveScreenshot(window, name, w, h);
  }
};

// TEST_F constructs its fixture without arguments, so the rig without camera support needs a class
// of its own to pass true.
class VisionSheetAbsentScreenshots : public VisionSheetScreenshots {
 protected:
  VisionSheetAbsentScreenshots() : VisionSheetScreenshots(true) {}
};

TEST_F(VisionSheetAbsentScreenshots, NoCameraAtBothSizes) {
  open();
  shoot("vision_sheet_absent_1280x720", 1280, 720);
  shoot("vision_sheet_absent_1024x600", 1024, 600);
}

TEST_F(VisionSheetScreenshots, ScriptedEngineWithPosesAndAHand) {
  rig.engines->handCameraOptions = {{"a", "Frontal"}, {"b", "USB"}};
  rig.quickSlots.assignSlot(VisionSlot::go, handPose("g"));
  auto p1 = handPose("e1", 0.0, PoseActionType::stop);
  p1.name = "Mão aberta";
  rig.library.addPose(p1);
  rig.library.addPose(handPose("e2", 0.0, PoseActionType::back));
  // e2 is switched off, so the picture shows one active and one inactive row.
  rig.library.togglePoseActive("e2");
  open();
  CorvaneHandPose hand;
  hand.handedness = Handedness::right;
  // 21 points on a slanted line from (0.4, 0.3) to (0.6, 0.6), enough for the overlay to draw a
  // hand inside the picture.
  for (int i = 0; i < 21; ++i) hand.landmarks.push_back({0.4 + 0.01 * i, 0.3 + 0.015 * i, 0});
  rig.engines->emitHand(hand);
  find<QScrollArea>(host, "visionSheetScroll")->ensureWidgetVisible(find(host, "visionPreviewArea"), 0, 0);
  shoot("vision_sheet_scripted_1280x720", 1280, 720);
  find<QScrollArea>(host, "visionSheetScroll")->ensureWidgetVisible(find(host, "visionExtrasPanel"), 0, 0);
  shoot("vision_sheet_scripted_extras_1024x600", 1024, 600);
}

TEST_F(VisionSheetScreenshots, LinePanelWithCalibration) {
  rig.controls = {{3, 1, OstrandModuleType::pluma, true, true}};
  open();
  auto* line = find<QAbstractButton>(host, "visionSourceLine");
  line->click();
  rig.loop.runUntilIdle();
  // Calls the long-press handler directly. The gesture itself is covered by the arming test; here
  // the armed look is all that is needed.
  find<vision_views::HoldButton>(host, "visionLineArmButton")->onLongPress();
  for (const char* section : {"visionCalibSectionMotor", "visionCalibSectionCamera"}) {
    find<vision_views::CalibSection>(host, section)->setExpanded(true);
  }
  test::processEventsFor(20);
  find<QScrollArea>(host, "visionSheetScroll")->ensureWidgetVisible(find(host, "visionLineStatus"), 0, 0);
  shoot("vision_sheet_line_1280x720", 1280, 720);
  // The margin of 40 pixels keeps some of the content around the button in view.
  find<QScrollArea>(host, "visionSheetScroll")->ensureWidgetVisible(find(host, "visionCalibrateApart"), 0, 40);
  shoot("vision_sheet_line_1024x600", 1024, 600);
}

TEST_F(VisionSheetScreenshots, JapaneseNamesAndFullscreen) {
  auto p1 = handPose("j1");
  // Much longer than its row is wide at 1024 pixels, to show how the name is cut and whether
  // Japanese glyphs are drawn.
  p1.name = "ピースサインで次のキューへ進む長い名前のジェスチャー";
  rig.library.addPose(p1);
  rig.quickSlots.assignSlot(VisionSlot::stop, handPose("s"));
  rig.engines->handCameraOptions = {{"a", "内蔵カメラ"}, {"b", "外部カメラ"}};
  open(1024, 600);
  find<QScrollArea>(host, "visionSheetScroll")->ensureWidgetVisible(find(host, "visionExtrasPanel"), 0, 0);
  shoot("vision_sheet_japanese_1024x600", 1024, 600);
  find<QToolButton>(host, "visionPanelFullscreenButton")->click();
  auto* page = static_cast<vision_views::VisionFullscreenPage*>(window.findChild<QWidget*>("visionFullscreenPage"));
  ASSERT_NE(page, nullptr);
  find<QToolButton>(page, "visionFullscreenTune")->click();
  shoot("vision_fullscreen_calibrating_1280x720", 1280, 720);
}

}  // namespace
}  // namespace corvane
