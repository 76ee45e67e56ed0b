/*
 * Puts the home page into chosen states and saves pictures of it at several window sizes. A test
 * first sets the fixture's inputs (language, playlist index, settings, engine data), then opens
 * the page, changes it through the controller, settles it and saves the picture under a name of
 * its own. The inputs come before the opening because the page starts up from them. One test also
 * measures the app bar's labels with font metrics, so a label that does not fit fails without
 * anyone looking at a picture.
 */
#include <QFontMetricsF>

#include "app/home/views/docked_cue_player.h"
#include "app/home/views/home_app_bar.h"
#include "tests/home/views/home_frame_fixture.h"

namespace corvane {
namespace {

// The empty subclass gives the pictures a suite name of their own, by which a test filter can pick
// them or leave them out.
class HomeFrameScreenshots : public HomeFrameTest {};

// Needle positions count from 1 and include the divider: 2 is "Overture", 3 the long Japanese
// title, 4 the wait cue.
std::vector<SimpleCue> showCues() {
  return {frameCue("d1", CueType::actDivider, "Primeiro ato"), frameCue("a1", CueType::audio, "Overture"),
          frameCue("a2", CueType::audio, "夜明けのテーマ（長いタイトルの確認用）"), frameCue("w1", CueType::wait)};
}

TEST_F(HomeFrameScreenshots, WholePage) {
  index = PlaylistIndexSnapshot{"pl1", {{"pl1", "Opening Night 初日"}}};
  open(showCues(), 1280, 720);
  state->moveNeedleTo(2, false);
  // A full refresh period has to pass for the docked player to take up the cue at the new needle
  // before the picture is taken.
  settle(DockedCuePlayer::kRefreshMs);
  test::saveScreenshot(*page, "home_frame_1280x720", 1280, 720);
  page->resize(1024, 600);
  settle();
  test::saveScreenshot(*page, "home_frame_1024x600", 1024, 600);
  page->resize(600, 1024);
  settle();
  test::saveScreenshot(*page, "home_frame_portrait_600x1024", 600, 1024);
}

TEST_F(HomeFrameScreenshots, DockedPlayerWithACue) {
  // The engine counts in microseconds: 187'000'000 is 3:07 long and 64'000'000 is 1:04 into it.
  engine.durations["a2"] = 187'000'000;
  engine.positions["a2"] = 64'000'000;
  engine.playing.insert("a2");
  open(showCues(), 1280, 720);
  // Position 3 is a2, the cue whose duration and position were given to the engine above.
  state->moveNeedleTo(3, false);
  state->showTopSnackbar("Cue error: file missing", NoticeFlags{.isError = true});
  settle(DockedCuePlayer::kRefreshMs);
  test::saveScreenshot(*page, "home_frame_docked_player", 1280, 720);
  page->resize(1024, 600);
  settle();
  test::saveScreenshot(*page, "home_frame_docked_player_1024x600", 1024, 600);
}

TEST_F(HomeFrameScreenshots, FailureView) {
  failSettings = true;
  open(showCues(), 1280, 720);
  // Stops here if the start-up did not fail, so no other screen is saved under the failure view's
  // name.
  ASSERT_EQ(page->screen(), HomePage::Screen::failure);
  test::saveScreenshot(*page, "home_frame_failure", 1280, 720);
  test::saveScreenshot(*page, "home_frame_failure_1024x600", 1024, 600);
}

TEST_F(HomeFrameScreenshots, CommandFlash) {
  // Set before the page opens, so the start-up already finds the flash switched on.
  settings.flashOnGo = true;
  open(showCues(), 1280, 720);
  state->showCommandFlash(HomeCommandFlashType::go);
  settle();
  // Qt's own animations run on real time, which settling the loop does not stand in for, so some
  // real time passes before the picture.
  test::processEventsFor(150);
  test::saveScreenshot(*page, "home_frame_command_flash", 1280, 720);
}

TEST_F(HomeFrameScreenshots, JapaneseInterface) {
  useLanguage("ja");
  index = PlaylistIndexSnapshot{"pl1", {{"pl1", "初日公演"}}};
  open(showCues(), 1024, 600);
  state->moveNeedleTo(3, false);
  state->showTopSnackbar("ファイルが見つかりません：夜明けのテーマ.wav（長い通知の確認用テキスト、折り返しと省略を確認します）",
                         NoticeFlags{.isError = true});
  settle();
  test::saveScreenshot(*page, "home_frame_japanese_1024x600", 1024, 600);
  page->resize(600, 1024);
  settle();
  test::saveScreenshot(*page, "home_frame_japanese_portrait", 600, 1024);
}

// The app bar's labels break between words only (a Japanese label is one word), keep to two
// lines inside their button and are shrunk, not cut, in every language.
TEST_F(HomeFrameScreenshots, AppBarLabelsInEveryLanguage) {
  index = PlaylistIndexSnapshot{"pl1", {{"pl1", "初日公演"}}};
  useLanguage("ja");
  open(showCues(), 1280, 720);
  state->moveNeedleTo(2, false);
  settle(DockedCuePlayer::kRefreshMs);
  test::saveScreenshot(*page, "home_app_bar_japanese_1280x720", 1280, 720);
  page->resize(1024, 600);
  settle();
  test::saveScreenshot(*page, "home_app_bar_japanese_1024x600", 1024, 600);
  for (const char* code : {"de", "en", "es", "fr", "it", "ja", "pt", "zh"}) {
    // The language changes under a page that is already built. No application root is there to
    // pass the change on, so the bar is told by hand below.
    useLanguage(code);
    auto* bar = dynamic_cast<HomeAppBar*>(page->findChild<QWidget*>("homeAppBar"));
    ASSERT_TRUE(bar);
    bar->refreshTexts();
    // Both modes are measured, so whatever the toggle says in either of them is covered.
    for (bool grid : {false, true}) {
      state->setGridMode(grid);
      settle();
      for (const char* name : {"appBarGridToggle", "appBarShowManagerButton"}) {
        auto* action = dynamic_cast<LabeledAppBarAction*>(page->findChild<QWidget*>(name));
        ASSERT_TRUE(action) << name;
        const cue_style::FittedText fitted = action->labelLayout();
        const std::string tag = std::string(code) + " " + name + " \"" + action->label().toStdString() + "\"";
        ASSERT_FALSE(fitted.lines.isEmpty()) << tag;
        EXPECT_LE(fitted.lines.size(), 2) << tag;
        // Joining the lines with spaces gives the label back only if the breaks fell on spaces and
        // nothing was dropped. "Manage" and "Shows" pass; "Mana" and "ge Shows" would join to
        // "Mana ge Shows" and fail.
        EXPECT_EQ(fitted.lines.join(' '), action->label().simplified()) << tag << ": broken inside a word or cut";
        // Measured in the font the layout chose, since a shrunk label is narrower than the
        // button's own font would suggest.
        const QFontMetricsF metrics(fitted.font);
        for (const QString& line : fitted.lines)
          EXPECT_LE(metrics.horizontalAdvance(line), action->width() - 6) << tag << ": wider than its button";
        // Two lines may take 14.25 pixels each at most; the half pixel allows for fractional font
        // metrics.
        EXPECT_LE(metrics.lineSpacing() * fitted.lines.size(), 28 + 0.5) << tag << ": beyond the bar's bottom";
      }
    }
  }
}

// The notice of a save refused because the playlist changed elsewhere names the kept list from
// the data folder on, whole, in the longest language, on the smallest windows.
TEST_F(HomeFrameScreenshots, PlaylistChangedElsewhereNoticeInGerman) {
  useLanguage("de");
  open(showCues(), 1024, 600);
  // The path has no space in it, so the strip meets one very long word that offers no ordinary
  // place to break.
  state->showTopSnackbar(AppLocalizations::current()->playlistChangedElsewhere(
                             "CorvaneData/Backups/pl_1700000000000_refused_20231114T221320.123Z.json"),
                         NoticeFlags{.isError = true, .requiresUserAction = true});
  settle();
  test::saveScreenshot(*page, "home_frame_changed_elsewhere_de_1024x600", 1024, 600);
  page->resize(600, 1024);
  settle();
  test::saveScreenshot(*page, "home_frame_changed_elsewhere_de_portrait", 600, 1024);
}

TEST_F(HomeFrameScreenshots, LockedAndMutedCompact) {
  open(showCues(), 1024, 600);
  // Locked and muted in landscape and only then turned to portrait, so the picture also shows that
  // both states survive the change of layout.
  state->toggleScreenLock();
  state->toggleMute();
  settle();
  page->resize(700, 1000);
  settle();
  test::saveScreenshot(*page, "home_frame_locked_muted_portrait", 700, 1000);
}

TEST_F(HomeFrameScreenshots, LockedAndMutedInGerman) {
  useLanguage("de");
  open(showCues(), 1280, 720);
  state->toggleScreenLock();
  state->toggleMute();
  settle();
  test::saveScreenshot(*page, "home_frame_locked_muted_de_1280x720", 1280, 720);
}

}  // namespace
}  // namespace corvane
