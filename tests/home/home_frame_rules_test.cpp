/*
 * Pins the rules that turn screen sizes, volumes, times and cue lists into what the home screen
 * shows, by calling free functions with plain values. No fixture object is set up; the shared
 * header supplies the cue builders for hidden cells and dividers. Two numberings meet here: needle
 * arguments are 1-based positions while returned cell indexes are 0-based, so needle 3 is the cell
 * at index 2. An empty optional means there is nothing to show or nowhere to go.
 */
#include "app/home/home_frame_rules.h"

#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

TEST(HomeFrameRules, LayoutChoice) {
  struct Case {
    int w, h;
    HomeBodyLayout want;
  };
  // The pairs sit at the edges of the rule: 710x500 is wider than tall yet too narrow, 720x719 is
  // wide by a single pixel, and the square 800x800 is compact because width must exceed height.
  for (const Case& c : {Case{1000, 700, HomeBodyLayout::wide}, Case{700, 1000, HomeBodyLayout::compact},
                        Case{710, 500, HomeBodyLayout::compact}, Case{720, 719, HomeBodyLayout::wide},
                        Case{800, 800, HomeBodyLayout::compact}}) {
    EXPECT_EQ(chooseBodyLayout(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
  EXPECT_TRUE(keepsAppBarLabels(900));
  EXPECT_FALSE(keepsAppBarLabels(899));
  EXPECT_EQ(paneShares(true).left, 2);
  EXPECT_EQ(paneShares(true).right, 1);
  EXPECT_EQ(paneShares(false).left, 5);
  EXPECT_EQ(paneShares(false).right, 3);
}

TEST(HomeFrameRules, ControlBlockShrinksOnlyWhenTallerThanNinetyPercent) {
  // The block may fill nine tenths of the space, here 360 of 400, before it shrinks; a block of
  // 450 is scaled by 360 / 450 = 0.8. A zero on either side gives 1.0 rather than a division by
  // zero or a vanished block.
  EXPECT_DOUBLE_EQ(controlBlockScale(300, 400), 1.0);
  EXPECT_DOUBLE_EQ(controlBlockScale(360, 400), 1.0);
  EXPECT_DOUBLE_EQ(controlBlockScale(450, 400), 0.8);
  EXPECT_DOUBLE_EQ(controlBlockScale(0, 400), 1.0);
  EXPECT_DOUBLE_EQ(controlBlockScale(100, 0), 1.0);
}

TEST(HomeFrameRules, StripTexts) {
  PlaylistNames names{{"pl1", "Act One"}, {"pl2", ""}};
  EXPECT_EQ(playlistLabel(names, "pl1"), "Act One");
  // An empty stored name falls back to the id, just as an unlisted playlist does.
  EXPECT_EQ(playlistLabel(names, "pl2"), "pl2");
  EXPECT_EQ(playlistLabel(names, "missing"), "missing");

  ActBlock act;
  act.title = "Intro";
  act.pos = 2;
  EXPECT_EQ(actLabel(std::nullopt, 3), std::nullopt);
  // A total of zero drops the label even when an act is given, and a total of one leaves out the
  // count.
  EXPECT_EQ(actLabel(act, 0), std::nullopt);
  EXPECT_EQ(actLabel(act, 1), "Intro");
  EXPECT_EQ(actLabel(act, 3), "Intro (2/3)");

  EXPECT_EQ(stripInfoText("Show", std::nullopt), "Show");
  EXPECT_EQ(stripInfoText("Show", std::string("Intro (2/3)")), "Show \u2022 \U0001F3AD Intro (2/3)");
}

TEST(HomeFrameRules, StripLooks) {
  struct Case {
    NotificationType type;
    Argb from, to;
    std::string icon;
  };
  for (const Case& c : {Case{NotificationType::info, 0xFF1D3557, 0xFF457B9D, "info_outline"},
                        Case{NotificationType::success, 0xFF2A9D8F, 0xFF40916C, "check_circle_outline"},
                        Case{NotificationType::error, 0xFFD90429, 0xFFEF233C, "warning"},
                        Case{NotificationType::urgent, 0xFFFF5E36, 0xFFFFA036, "pause_circle_filled"}}) {
    const StripLook look = stripLookOf(c.type);
    EXPECT_EQ(look.from, c.from);
    EXPECT_EQ(look.to, c.to);
    EXPECT_EQ(look.icon, c.icon);
  }
  EXPECT_EQ(stripIdleLook().from, 0xFF15151Cu);
}

TEST(HomeFrameRules, VolumeWhileMuted) {
  EXPECT_DOUBLE_EQ(shownVolume(0.8, true), 0.0);
  EXPECT_EQ(volumePercent(0.8, true), 0);
  EXPECT_EQ(volumePercent(0.8, false), 80);
  // 0.125 is 12.5 percent, which rounds up to 13.
  EXPECT_EQ(volumePercent(0.125, false), 13);
  EXPECT_TRUE(sliderChangeUnmutes(true, 0.3));
  EXPECT_FALSE(sliderChangeUnmutes(true, 0.0));
  EXPECT_FALSE(sliderChangeUnmutes(false, 0.3));
}

TEST(HomeFrameRules, PlayerTimes) {
  struct Case {
    std::int64_t ms;
    std::string want;
  };
  // 187'000 ms is 187 s, or 3 * 60 + 7. Parts of a second are cut, not rounded, and an hour stays
  // in minutes.
  for (const Case& c : {Case{0, "0:00"}, Case{187'000, "3:07"}, Case{7'999, "0:07"}, Case{-5, "0:00"},
                        Case{3'600'000, "60:00"}}) {
    EXPECT_EQ(formatPlayerTime(c.ms), c.want) << c.ms;
  }
  // No reported duration: the trim span of 12.5 s .. 20 s.
  EXPECT_EQ(playerDurationMs(std::nullopt, 12.5, 20.0), 7500);
  // A reported duration of zero counts as not reported.
  EXPECT_EQ(playerDurationMs(0, 12.5, 20.0), 7500);
  EXPECT_EQ(playerDurationMs(9000, 12.5, 20.0), 9000);
  // A trim end before the start gives 0, not -5000.
  EXPECT_EQ(playerDurationMs(std::nullopt, 5.0, 0.0), 0);

  // With no known length the maximum is still 1, so the slider keeps a range and position 500 is
  // clamped to 1.
  EXPECT_EQ(playerSliderMax(0), 1);
  EXPECT_EQ(playerSliderValue(500, std::nullopt, 0), 1);
  // The optional value, when present, is shown in place of the playing position.
  EXPECT_EQ(playerSliderValue(500, std::optional<std::int64_t>(200), 1000), 200);
  EXPECT_EQ(playerSliderValue(5000, std::nullopt, 1000), 1000);

  EXPECT_EQ(playerSkipTarget(175'000, 10'000, 180'000), 180'000);  // +10 s at 2:55 of 3:00
  EXPECT_EQ(playerSkipTarget(4'000, -10'000, 180'000), 0);         // -10 s at 0:04
  EXPECT_EQ(playerSkipTarget(60'000, 10'000, 180'000), 70'000);
}

TEST(HomeFrameRules, DockedCueChoice) {
  const std::vector<SimpleCue> cues = {cueOf("a1"), cueOf("w", CueType::wait), cueOf("a2"), cueOf("a3")};
  // The selected cell first, when it is audio.
  EXPECT_EQ(dockedCueIndex(cues, std::string("a2"), {"a3"}, 1, false), 2);
  // A selected cell that is gone or not audio falls to the last sounding one.
  EXPECT_EQ(dockedCueIndex(cues, std::string("gone"), {"a1", "a3"}, 1, false), 3);
  EXPECT_EQ(dockedCueIndex(cues, std::string("w"), {"a1"}, 1, false), 0);
  // Nothing sounding: the needle's cell when it is audio, else none.
  EXPECT_EQ(dockedCueIndex(cues, std::string("gone"), {}, 3, false), 2);
  // Needle 2 is the wait cell at index 1; needle 9 in the next check lies past the four cells.
  EXPECT_EQ(dockedCueIndex(cues, std::string("gone"), {}, 2, false), std::nullopt);
  EXPECT_EQ(dockedCueIndex(cues, std::nullopt, {}, 9, false), std::nullopt);
  // The coach demo shows no player.
  EXPECT_EQ(dockedCueIndex(cues, std::string("a2"), {}, 1, true), std::nullopt);
  // A hidden cell is neither framed nor run: selected or under the needle, it is not shown.
  const std::vector<SimpleCue> withHidden = {cueOf("a1"), hidden("h"), cueOf("a2")};
  EXPECT_EQ(dockedCueIndex(withHidden, std::string("h"), {}, 3, false), 2);
  EXPECT_EQ(dockedCueIndex(withHidden, std::string("h"), {}, 2, false), std::nullopt);
}

TEST(HomeFrameRules, WheelSkipsHiddenCellsAndDividers) {
  const std::vector<SimpleCue> cues = {cueOf("a1"), divider("d1"), hidden("h1"), cueOf("a2"), cueOf("a3")};
  // From index 0 the walk passes the divider at 1 and the hidden cell at 2 and lands on 3; the way
  // back passes the same two.
  EXPECT_EQ(wheelNeedleTarget(cues, 1, 120), 3);
  EXPECT_EQ(wheelNeedleTarget(cues, 4, -120), 0);
  EXPECT_EQ(wheelNeedleTarget(cues, 5, 120), std::nullopt);  // past the end: the needle stays
  EXPECT_EQ(wheelNeedleTarget(cues, 1, -1), std::nullopt);
  EXPECT_EQ(wheelNeedleTarget(cues, 1, 0), std::nullopt);
  EXPECT_EQ(wheelNeedleTarget({}, 1, 120), std::nullopt);
  // A needle on a hidden cell walks on from there.
  EXPECT_EQ(wheelNeedleTarget(cues, 3, 120), 3);
}

}  // namespace
}  // namespace corvane
