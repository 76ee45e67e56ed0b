/*
 * Exercises four home-screen widgets on their own: a test builds one directly, with no page and no
 * controller behind it, pushes state in through its setters and reads the outcome from its
 * accessors or from a vector of recorded callbacks. The shared fixture prepares the application
 * and the language before a test runs and drops the language choice afterwards. Where a test shows
 * the widget, it lets the event loop run briefly before reading what depends on layout or focus.
 */
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "app/home/views/info_strip.h"
#include "app/home/views/home_volume_slider.h"
#include "app/home/views/touch_text_field.h"
#include "app/home/views/vision_live_overlay.h"
#include "tests/home/views/home_frame_fixture.h"

namespace corvane {
namespace {

class HomeFrameParts : public ::testing::Test {
 public:
  // The application comes first because Qt cannot build a widget without one. English is fixed
  // because the tooltips are compared with English literals.
  void SetUp() override {
    test::ensureWidgetApplication();
    HomeFrameTest::useLanguage("en");
  }
  void TearDown() override { resetLanguageSources(); }
};

TEST_F(HomeFrameParts, VolumeSliderUnmutesBeforeItsChange) {
  std::vector<std::string> calls;
  HomeVolumeSlider::Callbacks callbacks;
  callbacks.onToggleMute = [&] { calls.push_back("toggle"); };
  callbacks.onUnmute = [&] { calls.push_back("unmute"); };
  // The level arrives as a fraction and is recorded in whole percent, so 0.3 becomes "change:30".
  callbacks.onChanged = [&](double v) { calls.push_back("change:" + std::to_string(static_cast<int>(v * 100))); };
  HomeVolumeSlider compact(true, callbacks);
  // Rendered muted at 0.8: the slider must show 0 although the level is kept.
  compact.setState(0.8, true);
  EXPECT_EQ(compact.slider()->value(), 0);
  EXPECT_EQ(compact.percentLabel(), nullptr);
  EXPECT_EQ(compact.muteButton()->toolTip(), QStringLiteral("Unmute"));
  EXPECT_TRUE(calls.empty());  // rendering calls nobody back

  // The slider counts in thousandths, so 300 means 0.3. Leaving zero while muted must report the
  // unmute first, then the new level.
  compact.slider()->setValue(300);
  EXPECT_EQ(calls, (std::vector<std::string>{"unmute", "change:30"}));
  calls.clear();
  // Going to zero asks for silence, so it must not unmute, even though the last state rendered was
  // a muted one.
  compact.slider()->setValue(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"change:0"}));

  compact.setState(0.5, false);
  EXPECT_EQ(compact.slider()->value(), 500);
  EXPECT_EQ(compact.muteButton()->toolTip(), QStringLiteral("Mute"));
  compact.muteButton()->click();
  EXPECT_EQ(calls.back(), "toggle");
}

// The home page renders the slider on every GO and progress tick: a new icon each time piles
// its drawings up in Qt's process-wide pixmap cache.
TEST_F(HomeFrameParts, VolumeSliderKeepsItsIconAcrossRenders) {
  HomeVolumeSlider slider(false, {});
  slider.setState(0.8, false);
  // Equal cache keys mean that the very same icon was kept and not drawn again.
  const qint64 unmuted = slider.muteButton()->icon().cacheKey();
  // The level runs from 0.5 to 0.99, so a change of level alone must not renew the icon; only the
  // change of mute below may.
  for (int i = 0; i < 50; ++i) slider.setState(0.5 + i / 100.0, false);
  EXPECT_EQ(slider.muteButton()->icon().cacheKey(), unmuted);
  slider.setState(0.8, true);
  const qint64 muted = slider.muteButton()->icon().cacheKey();
  EXPECT_NE(muted, unmuted);
  for (int i = 0; i < 50; ++i) slider.setState(0.8, true);
  EXPECT_EQ(slider.muteButton()->icon().cacheKey(), muted);
}

TEST_F(HomeFrameParts, InfoStripCrossFadesWhenANoticeComes) {
  HomeInfoStrip strip(false, {});
  strip.resize(600, 44);
  strip.show();
  strip.setContent({std::nullopt, NotificationType::info, "Show", std::nullopt});
  EXPECT_EQ(strip.shownText(), QStringLiteral("Show"));
  strip.setContent({std::string("<b>Disk</b> full"), NotificationType::error, "Show", std::nullopt});
  // Outside texts are plain: the markup shows as typed.
  EXPECT_EQ(strip.findChild<QLabel*>("stripText")->textFormat(), Qt::PlainText);
  EXPECT_EQ(strip.shownText(), QStringLiteral("<b>Disk</b> full"));
  // The effect on the label is the trace the cross-fade leaves; its progress is not checked.
  auto* effect = strip.findChild<QLabel*>("stripText")->graphicsEffect();
  ASSERT_NE(effect, nullptr);

  // A notice longer than the strip holds ends in an ellipsis; the whole text stays its name.
  const std::string longNotice(400, 'x');
  strip.setContent({longNotice, NotificationType::urgent, "Show", std::nullopt});
  test::processEventsFor(5);
  EXPECT_EQ(strip.shownText().toStdString(), longNotice);
  EXPECT_TRUE(strip.fittedText().endsWith(QChar(0x2026)));
  EXPECT_LT(strip.fittedText().size(), 400);
}

TEST_F(HomeFrameParts, VisionOverlayShowsHoldAndHeatOnlyWhileRunning) {
  VisionLiveOverlay overlay;
  EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
  // Both values are set while the overlay is stopped. It has to remember them without showing
  // them, since setRunning below reveals both without their being set again.
  overlay.setHoldProgress(0.4);
  overlay.setHeatPaused(true);
  EXPECT_FALSE(overlay.holdBarShown());
  EXPECT_FALSE(overlay.heatChipShown());
  overlay.setRunning(true);
  EXPECT_TRUE(overlay.holdBarShown());
  EXPECT_TRUE(overlay.heatChipShown());
  // A hold progress of zero hides the bar even while the overlay is running.
  overlay.setHoldProgress(0);
  overlay.setHeatPaused(false);
  EXPECT_FALSE(overlay.holdBarShown());
  EXPECT_FALSE(overlay.heatChipShown());
}

TEST_F(HomeFrameParts, TouchTextFieldTakesTheFocusWhenShown) {
  QWidget dialog;
  auto* other = new QLineEdit(&dialog);
  auto* field = new TouchTextField(&dialog, TouchTextField::Capitalisation::words);
  field->move(0, 40);
  // The plain field asks for the focus first, so the touch field has to win it on being shown.
  other->setFocus();
  dialog.show();
  dialog.activateWindow();
  test::processEventsFor(20);
  EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == field);
  EXPECT_EQ(field->capitalisation(), TouchTextField::Capitalisation::words);
}

}  // namespace
}  // namespace corvane
