/*
 * Opens the pose detector page and the wrist volume page as real widgets over the fixture's
 * services and checks what they show: texts, visibility, knob angle, repaints and closing. Two
 * clocks are in play: the models follow `loop`, which a test advances by hand, while Qt's layout,
 * painting, animation and deletion need real event processing, so several tests drive both in
 * turn. Widgets are looked up by object name, which makes those names part of what the pages
 * promise. The second fixture renders the pages to pictures and asserts almost nothing.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/vision/views/open_vision_cue_screens.h"
#include "app/vision/views/corvane_vision_execution_screen.h"
#include "app/vision/views/vision_cue_view_kit.h"
#include "app/vision/views/wrist_volume_screen.h"
#include "tests/support/widget_test_env.h"
#include "tests/vision/cue_screen_fixture.h"

namespace corvane {
namespace {

using testing::handPose;
using testing::turnedHand;

// Registered during static initialisation, so the environment is set up before the first test
// runs. GoogleTest owns the object and deletes it; nothing may delete it through this pointer.
const auto* const kWidgets = ::testing::AddGlobalTestEnvironment(new test::WidgetTestEnvironment);

// Searches the whole subtree and gives null unless both the object name and the type T match, so
// changing either in a page breaks the lookup here.
template <typename T>
T* child(QWidget& page, const char* name) {
  return page.findChild<T*>(QString::fromLatin1(name));
}

// Whether `w` would show if its page were on screen.
bool shown(QWidget* w) { return w && !w->isHidden(); }

// The services are a base rather than a member, so `camera` and `gate` already exist when
// `absentVision` is built from them, and they outlive it.
struct ScreenFixture : testing::CueScreenServices {
  int closedCount = 0;
  // Volumes sent out by the wrist page, in order. An empty list means that the page has left the
  // volume alone.
  std::vector<double> volumes;
  VisionService absentVision{camera, std::make_shared<AbsentVisionEngines>(), gate};

  // The page gets no parent, so the test owns it: a unique_ptr when it stays open, a QPointer when
  // it closes itself and Qt deletes it later. An empty `groupId` gives a page with no pose to
  // detect.
  CorvaneVisionExecutionScreen* detector(std::string groupId, std::string groupName, bool absent = false) {
    auto deps = detectorDeps();
    // Deps is put together field by field so that the vision service can be swapped while the
    // loop, display, library and audio stay those of detectorDeps().
    auto model = std::make_unique<PoseDetectorScreenModel>(
        PoseDetectorScreenModel::Deps{deps.loop, absent ? absentVision : vision, deps.display, deps.library, deps.audio,
                                      deps.audioStorage, &store, nullptr, actions},
        std::move(groupId), std::move(groupName));
    auto* page = openPoseDetectorScreen(nullptr, std::move(model), [this] { ++closedCount; });
    // The start is asynchronous; running the loop lets it finish, so tests read a settled page and
    // not one still preparing.
    loop.runUntilIdle();
    return page;
  }
  // The volume callback captures the fixture, so the page must be gone before the fixture is.
  // Pages held by a local smart pointer in a test body meet this.
  VisionVolumeExecutionScreen* wrist(WristVolumeScreenModel::Options options, bool absent = false) {
    auto model = std::make_unique<WristVolumeScreenModel>(
        WristVolumeScreenModel::Deps{loop, absent ? absentVision : vision, display,
                                     [this](double v) { volumes.push_back(v); }},
        std::move(options));
    auto* page = openWristVolumeScreen(nullptr, std::move(model), [this] { ++closedCount; });
    loop.runUntilIdle();
    return page;
  }
};

class VisionDetectViews : public ::testing::Test, protected ScreenFixture {};

// With no pose to detect, the hint takes the place of the hand layer. The second half follows the
// closing: Escape runs the callback once, a repeated close is ignored, and the widget goes only
// when its deferred delete is handled.
TEST_F(VisionDetectViews, TheDetectorShowsItsGroupAndHintHasNoButtonsAndEscapeClosesIt) {
  QPointer<CorvaneVisionExecutionScreen> page = detector("", "Poses");
  auto* pill = child<vision_cue_view::Pill>(*page, "poseDetectorGroupPill");
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->text(), "Poses");
  EXPECT_TRUE(shown(child<QWidget>(*page, "poseDetectorError")));
  EXPECT_EQ(child<QLabel>(*page, "poseDetectorErrorText")->text(), "Nenhuma pose ativa neste grupo");
  // Plain text keeps Qt from guessing that a message with angle brackets is rich text.
  EXPECT_EQ(child<QLabel>(*page, "poseDetectorErrorText")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(page->findChildren<QAbstractButton*>().isEmpty());
  EXPECT_FALSE(shown(child<QWidget>(*page, "visionHandLayer")));

  QTest::keyClick(page.data(), Qt::Key_Escape);
  EXPECT_EQ(closedCount, 1);
  // The model can still be read here because closing only schedules the deletion; the page object
  // lives until the flush below.
  EXPECT_FALSE(page->model().isShown());
  page->closePage();  // a GO after the page closed itself does nothing more
  EXPECT_EQ(closedCount, 1);
  test::processEventsFor(20);
  // Qt does not carry out deferred deletes in plain event processing outside a running event loop,
  // so they are flushed by type. Without this line the QPointer would still be set.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(page.isNull());
}

// The pill keeps two strings apart: text() is the whole name, shownText() is what fits. The
// tooltip exists only while they differ.
TEST_F(VisionDetectViews, ALongGroupNameIsElidedInItsPillAndKeptWholeInTheTooltip) {
  const std::string name = "Segundo ato — entrada do coro, luzes, fumaça e a sequência inteira do final";
  std::unique_ptr<CorvaneVisionExecutionScreen> page(detector("", name));
  // Eliding depends on the laid-out width, so the page must be sized, shown and given event time
  // before the pill is read.
  page->resize(640, 480);
  page->show();
  test::processEventsFor(20);
  auto* pill = child<vision_cue_view::Pill>(*page, "poseDetectorGroupPill");
  ASSERT_TRUE(pill);
  // At 640 wide the pill's right edge may reach 500 at most, which keeps 140 pixels to its right
  // free.
  EXPECT_LE(pill->geometry().right(), 640 - 140);
  EXPECT_EQ(pill->text().toStdString(), name);
  EXPECT_TRUE(pill->shownText().endsWith(QChar(0x2026))) << pill->shownText().toStdString();
  EXPECT_EQ(pill->toolTip().toStdString(), name);
  // Room again: the whole name shows.
  page->resize(1920, 720);
  test::processEventsFor(20);
  EXPECT_EQ(pill->shownText().toStdString(), name);
  EXPECT_TRUE(pill->toolTip().isEmpty());
}

// Follows a sample from the engine to the widgets. The hand layer is visible before any hand is
// seen, but the frame rate pill and the banner wait for data.
TEST_F(VisionDetectViews, SamplesReachTheHandLayerTheFrameRateAndTheMatchBanner) {
  std::unique_ptr<CorvaneVisionExecutionScreen> page(detector(groupOf({handPose("go", 0.0, PoseActionType::back)}), "Palco"));
  auto* hand = child<vision_cue_view::HandLayer>(*page, "visionHandLayer");
  ASSERT_TRUE(shown(hand));
  EXPECT_FALSE(hand->hasSample());
  auto* fps = child<QLabel>(*page, "visionFrameRatePill");
  EXPECT_FALSE(shown(fps));
  auto* banner = child<QWidget>(*page, "poseDetectorMatchBanner");
  EXPECT_FALSE(shown(banner));

  holdHand(turnedHand(0), 400);
  EXPECT_TRUE(hand->hasSample());
  EXPECT_EQ(fps->text(), "10 FPS");
  EXPECT_TRUE(shown(banner));
  EXPECT_EQ(child<QLabel>(*page, "poseDetectorMatchName")->text(), "Pose go");
  EXPECT_EQ(actions->actions, (std::vector<std::string>{"back"}));
  // The banner goes by a timer on `loop`, not by a new sample: none is sent here.
  loop.advance(PoseDetectorScreenState::kMatchShownMs);
  EXPECT_FALSE(shown(banner));
}

TEST_F(VisionDetectViews, TheKnobPointsAtTheInitialVolumeAndAWristMovesIt) {
  std::unique_ptr<VisionVolumeExecutionScreen> page(wrist({0.5, std::nullopt, "", 180}));
  EXPECT_EQ(child<QLabel>(*page, "wristVolumeTitle")->text(), "VOLUME KNOB");
  EXPECT_EQ(child<KnobDial>(*page, "wristVolumeKnobDial")->rotation(), 0.0);  // straight up
  auto* value = child<QLabel>(*page, "wristVolumeValue");
  // The dial already points at the initial volume, but the number stays a dash until a wrist has
  // set it.
  EXPECT_EQ(value->text(), QString::fromUtf8("—"));
  EXPECT_FALSE(shown(child<QWidget>(*page, "wristVolumeErrorPage")));
  EXPECT_FALSE(shown(child<QWidget>(*page, "wristVolumeLoading")));

  engines->emitHand(turnedHand(45));
  EXPECT_EQ(value->text(), "75%");
  EXPECT_NEAR(child<KnobDial>(*page, "wristVolumeKnobDial")->rotation(), 270 * 0.75 - 135, 1e-9);
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_NEAR(volumes[0], 0.75, 1e-9);
}

TEST_F(VisionDetectViews, TheScalePaintsAgainOnlyForANewValue) {
  KnobArcPainter scale;
  scale.setValue(0.3);
  scale.show();
  test::processEventsFor(30);
  // Showing a widget can paint it more than once, so the first count is taken as a baseline rather
  // than compared with 1.
  const int painted = scale.paintCount();
  ASSERT_GT(painted, 0);
  scale.setValue(0.3);
  test::processEventsFor(30);
  EXPECT_EQ(scale.paintCount(), painted);
  scale.setValue(0.4);
  test::processEventsFor(30);
  EXPECT_GT(scale.paintCount(), painted);
}

TEST_F(VisionDetectViews, AFailingSettingsLoadShowsVoltarWhichClosesThePage) {
  // Must be set before the page opens, because the settings are read during its start.
  store.failReads = true;
  QPointer<VisionVolumeExecutionScreen> page = wrist({0.8, std::nullopt, "Palco A", 180});
  ASSERT_TRUE(shown(child<QWidget>(*page, "wristVolumeErrorPage")));
  EXPECT_EQ(child<QLabel>(*page, "wristVolumeErrorTitle")->text(), "Palco A");
  EXPECT_EQ(child<QLabel>(*page, "wristVolumeErrorText")->text(), QString::fromUtf8("preferências ilegíveis"));
  EXPECT_FALSE(shown(child<QWidget>(*page, "wristVolumeColumn")));
  auto* back = child<QPushButton>(*page, "wristVolumeBackButton");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text(), "Voltar");
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(closedCount, 1);
  test::processEventsFor(20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(page.isNull());
}

// The start takes 400 ms of loop time and the page is deleted before that. Advancing by 1000 lets
// the late start finish with no page left; the engine must then be stopped, disposed and left
// without listeners.
TEST_F(VisionDetectViews, ClosingThePageWhileTheEngineStartsLeavesNothingRunning) {
  engines->handStartDelayMs = 400;
  QPointer<VisionVolumeExecutionScreen> page = wrist({});
  page->closePage();  // the home screen's GO
  test::processEventsFor(10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(page.isNull());
  loop.advance(1000);
  EXPECT_EQ(engines->calls, (std::vector<std::string>{"hand.start true", "hand.stop", "hand.dispose"}));
  EXPECT_EQ(vision.handPoses().listenerCount(), 0u);
}

// Pictures of both pages at 1280 x 720.
class VisionDetectScreenshots : public ::testing::Test, protected ScreenFixture {
 protected:
  // A page not shown yet, as it looks before it starts.
  static void saveUnstarted(QWidget& page, const std::string& name) {
    const QByteArray dir = qgetenv("CORVANE_SCREENSHOT_DIR");
    page.resize(1280, 720);
    // grab() renders the widget without showing it. It runs even when no directory is set, so the
    // painting code is exercised on machines that keep no pictures.
    const QPixmap picture = page.grab();
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    picture.save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png");
  }
};

TEST_F(VisionDetectScreenshots, PoseDetector) {
  {
    // Each page lives in its own block, so it is destroyed before the next one opens on the same
    // services.
    std::unique_ptr<CorvaneVisionExecutionScreen> page(detector(groupOf({handPose("go", 0.0, PoseActionType::go)}), "Palco"));
    test::saveScreenshot(*page, "vision_detect_waiting_for_hand", 1280, 720);
    for (int i = 0; i < 5; ++i) {
      engines->emitHand(turnedHand(10, 0.0));
      loop.advance(33);
    }
    holdHand(turnedHand(10, 0.0), 400);
    // The match has happened on `loop`, but the widgets animate in real time and need these 150 ms
    // before the picture is taken.
    test::processEventsFor(150);
    test::saveScreenshot(*page, "vision_detect_match_flash", 1280, 720);
    loop.advance(PoseDetectorScreenState::kFlashMs);
    test::processEventsFor(150);  // the flash eased out
    test::saveScreenshot(*page, "vision_detect_match", 1280, 720);
    test::saveScreenshot(*page, "vision_detect_match_small", 1024, 600);
  }
  {
    std::unique_ptr<CorvaneVisionExecutionScreen> page(detector("", "ポーズ・第二幕のきっかけ"));
    test::saveScreenshot(*page, "vision_detect_no_poses_japanese", 1280, 720);
  }
  {
    std::unique_ptr<CorvaneVisionExecutionScreen> page(
        detector("", "第二幕・合唱の入りと照明とスモークとフィナーレまでの長いきっかけの一覧"));
    test::saveScreenshot(*page, "vision_detect_long_group_1024x600", 1024, 600);
  }
  {
    // The delivered build: no hand engine, so the page shows only its group and hint.
    std::unique_ptr<CorvaneVisionExecutionScreen> page(detector(groupOf({handPose("a")}), "Poses", true));
    test::saveScreenshot(*page, "vision_detect_absent_engine", 1280, 720);
  }
}

TEST_F(VisionDetectScreenshots, WristVolume) {
  {
    // Built without wrist(), which would run the loop and so finish the start that this picture
    // wants to precede.
    auto model = std::make_unique<WristVolumeScreenModel>(wristDeps(), WristVolumeScreenModel::Options{});
    VisionVolumeExecutionScreen page(std::move(model), {});
    saveUnstarted(page, "vision_volume_starting");
  }
  {
    std::unique_ptr<VisionVolumeExecutionScreen> page(wrist({0.5, Handedness::right, "Volume da plateia", 180}));
    test::saveScreenshot(*page, "vision_volume_waiting_for_hand", 1280, 720);
    engines->emitHand(turnedHand(-30));
    loop.advance(33);
    engines->emitHand(turnedHand(40));
    test::processEventsFor(120);
    test::saveScreenshot(*page, "vision_volume_turned", 1280, 720);
    test::saveScreenshot(*page, "vision_volume_turned_small", 1024, 600);
  }
  {
    std::unique_ptr<VisionVolumeExecutionScreen> page(wrist({0.8, std::nullopt, "", 180}, true));
    test::saveScreenshot(*page, "vision_volume_absent_engine", 1280, 720);
  }
  {
    // This stays set on the shared store, so the block has to come last in the test.
    store.failReads = true;
    // The fixture's `display` was loaded by the pages above and does not read the store twice, so
    // only a fresh settings object meets the failing read.
    VisionDisplaySettings unread{&store};
    auto model = std::make_unique<WristVolumeScreenModel>(
        WristVolumeScreenModel::Deps{loop, vision, unread, {}},
        WristVolumeScreenModel::Options{0.8, std::nullopt, "音量ノブ 第三幕", 180});
    VisionVolumeExecutionScreen page(std::move(model), {});
    page.show();
    loop.runUntilIdle();
    test::saveScreenshot(page, "vision_volume_error_japanese", 1280, 720);
    // Guards the picture: without an error text it would show the ordinary page under the error's
    // name.
    EXPECT_TRUE(page.model().state().errorText);
  }
}

}  // namespace
}  // namespace corvane
