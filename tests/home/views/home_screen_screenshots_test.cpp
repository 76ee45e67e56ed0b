// The whole home screen as an operator sees it: the frame with the real cue views. These are
// the README's pictures (scripts/screenshots.sh copies them into docs/screenshots).
#include "app/home/views/docked_cue_player.h"
#include "app/home/views/home_app_bar.h"
#include "app/home/views/home_cue_area.h"
#include "tests/home/views/home_frame_fixture.h"

namespace corvane {
namespace {

class HomeScreenScreenshots : public HomeFrameTest {
 protected:
  HomePageHooks withCueViews() {
    HomePageHooks hooks;
    hooks.makeCueArea = [](CorvaneHomePageState& c, QWidget* parent) -> QWidget* { return new HomeCueArea(c, c, parent); };
    hooks.refreshCueArea = [](QWidget* area) { static_cast<HomeCueArea*>(area)->refresh(); };
    return hooks;
  }
  static std::vector<SimpleCue> show() {
    std::vector<SimpleCue> cues = {frameCue("pre", CueType::audio, "Preshow music"),
                                   frameCue("act1", CueType::actDivider, "Act 1: The Beginning"),
                                   frameCue("ov", CueType::audio, "Overture"),
                                   frameCue("st", CueType::stop, "Stop the overture").copyWith({.targetId = "ov"}),
                                   frameCue("w", CueType::wait, "Hold for applause").copyWith({.delayMs = 2500}),
                                   frameCue("song", CueType::audio, "夜明けのテーマ"),
                                   frameCue("storm", CueType::audio, "Storm")};
    return cues;
  }
};

TEST_F(HomeScreenScreenshots, DemoRunningAndGrid) {
  index = PlaylistIndexSnapshot{"pl1", {{"pl1", "Opening Night"}}};
  open(show(), 1280, 720, withCueViews());
  settle(DockedCuePlayer::kRefreshMs);
  test::saveScreenshot(*page, "home-demo", 1280, 720);

  // The overture runs with its progress while the needle waits on the next cell.
  engine.durations["ov"] = 95'000'000;
  engine.positions["ov"] = 41'000'000;
  engine.playing.insert("ov");
  state->moveNeedleTo(3, false);
  state->startCueProgress(state->cues()[2]);
  settle(2'000);
  state->moveNeedleTo(4, false);
  settle(DockedCuePlayer::kRefreshMs);
  test::saveScreenshot(*page, "home-running", 1280, 720);

  state->setGridMode(true);
  settle(DockedCuePlayer::kRefreshMs);
  test::saveScreenshot(*page, "home-grid", 1280, 720);
}

// The app bar's list/grid switch says which mode is now on.
TEST_F(HomeScreenScreenshots, TheGridSwitchSaysWhichModeIsActive) {
  index = PlaylistIndexSnapshot{"pl1", {{"pl1", "Opening Night"}}};
  open(show(), 1280, 720, withCueViews());
  settle(DockedCuePlayer::kRefreshMs);
  page->appBar()->gridToggle()->click();
  settle(DockedCuePlayer::kRefreshMs);
  EXPECT_TRUE(state->fields().gridMode);
  EXPECT_EQ(state->notices().bannerMessage(), std::optional<std::string>("Panel Mode active"));
  test::saveScreenshot(*page, "home-grid-switch-notice", 1280, 720);
  page->appBar()->gridToggle()->click();
  settle(DockedCuePlayer::kRefreshMs);
  EXPECT_FALSE(state->fields().gridMode);
  EXPECT_EQ(state->notices().bannerMessage(), std::optional<std::string>("Classic Mode (List) active"));
}

// The output went away under the show: the urgent notice takes the strip, at full width and
// on a narrow window.
TEST_F(HomeScreenScreenshots, TheLostOutputsNotice) {
  index = PlaylistIndexSnapshot{"pl1", {{"pl1", "Opening Night"}}};
  open(show(), 1280, 720, withCueViews());
  engine.tellOutput(
      AudioOutputEvent{AudioOutputEvent::Kind::lost, "system (JACK Audio Connection Kit)", "the JACK server shut down"});
  settle(DockedCuePlayer::kRefreshMs);
  EXPECT_EQ(state->notices().bannerType(), NotificationType::urgent);
  test::saveScreenshot(*page, "home-output-lost", 1280, 720);
  page->resize(760, 720);
  settle(DockedCuePlayer::kRefreshMs);
  test::saveScreenshot(*page, "home-output-lost-narrow", 760, 720);
}

}  // namespace
}  // namespace corvane
