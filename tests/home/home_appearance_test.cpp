/*
 * Pins down the display rules of the home screen: the label, icon and colour of a cue, and the
 * arithmetic behind the list, grid, stage and info strip. Cues are built in memory by make and
 * passed straight to the rule functions, so no window is needed. Tests on several cues first turn
 * them into entries with visibleEntries, and the row numbers they expect are indexes into that
 * result. Needle positions count from one: needle 3 stands on row 2, and needle 0 on no row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "app/home/home_appearance.h"
#include "app/home/home_view_rules.h"
#include "app/library/act_manager_service.h"
#include "app/models/cue_rules.h"
#include "app/texts/app_localizations.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// The edit function runs after the defaults are set, so a test may override the id, type or title
// as well. The cues of a list share the id c1 unless edited, which means rules tested here cannot
// tell rows apart by id.
SimpleCue make(CueType type, const std::function<void(SimpleCue::Fields&)>& edit = {}) {
  SimpleCue::Fields f;
  f.id = "c1";
  f.type = type;
  f.title = "Title";
  if (edit) edit(f);
  return SimpleCue(f);
}

// Parses a literal into the shared, read-only form that moduleParams holds; malformed text throws
// and fails the test at once.
std::shared_ptr<const Json> params(const char* text) {
  return std::make_shared<const Json>(Json::parse(text));
}

// Supplies the context a label needs: English texts, one known title and the name of the next
// playlist. The context holds plain pointers into the fixture, so it is built afresh for each call
// and does not outlive it.
class AppearanceTest : public ::testing::Test {
 protected:
  std::string text(const SimpleCue& cue) const { return appearance(cue).text; }
  CueAppearance appearance(const SimpleCue& cue) const {
    CueAppearanceContext ctx;
    ctx.texts = en.get();
    ctx.titlesById = &titles;
    // Reads the member when it is called, so a test can change next between two labels without
    // rebuilding anything.
    ctx.nextPlaylistName = [this] { return next; };
    return computeCueAppearance(cue, ctx);
  }
  std::unique_ptr<AppLocalizations> en = AppLocalizations::forLanguage(Language::en);
  // Only a1 resolves to a title; a different target id counts as pointing to a cue that no longer
  // exists.
  std::unordered_map<std::string, std::string> titles{{"a1", "Overture"}};
  std::optional<std::string> next;
};

TEST_F(AppearanceTest, LabelsByKind) {
  struct Case {
    SimpleCue cue;
    std::string expected;
  };
  // Target rules show in the first rows: an unknown id reads Invalid, no id reads None, targetAll
  // wins over a single id, and a list of ids is shown as a count, also winning over the single id.
  // Module cues are listed with and without parameters to fix their fallbacks, such as 180° on
  // GPIO 3 for a servo. Numbers are rounded for display: power 71.6 reads 72 and volume 0.455
  // reads 46%.
  const std::vector<Case> cases = {
      {make(CueType::stop, [](auto& f) { f.targetId = "gone"; }), "Stop | Invalid"},
      {make(CueType::stop), "Stop | None"},
      {make(CueType::stop, [](auto& f) { f.targetAll = true; f.targetId = "a1"; }), "Stop | ALL"},
      {make(CueType::pause, [](auto& f) { f.targetId = "a1"; f.targetIds = {"x", "y", "z"}; }), "Pause | 3 targets"},
      {make(CueType::pause, [](auto& f) { f.targetId = "a1"; }), "Pause | Overture"},
      {make(CueType::stopPlay, [](auto& f) { f.targetId = "a1"; f.fadeOut = 2; }),
       "Stop/Play | Overture ➡ Next | Fade 2.0s"},
      {make(CueType::stopPlay, [](auto& f) { f.targetAll = true; }), "Stop/Play | ALL ➡ Next"},
      {make(CueType::wait, [](auto& f) { f.delayMs = 2500; }), "Wait | 2.50s"},
      {make(CueType::goto_, [](auto& f) { f.targetId = "a1"; }), "Go To | Target: Overture"},
      {make(CueType::volume, [](auto& f) { f.volume = 0.455; f.fadeOut = 0.5; }), "Master Fader: 46% (fade 0.5s)"},
      {make(CueType::actDivider), "Act Divider"},
      {make(CueType::unknown, [](auto& f) { f.rawType = "hologram"; }), "? hologram"},
      {make(CueType::unknown), "?"},
      {make(CueType::turnPage), "Turn Page (last playlist)"},
      {make(CueType::keyCommand), "Tecla Remota | ⏬ Page Down"},
      {make(CueType::keyCommand, [](auto& f) { f.moduleParams = params(R"({"key":"f5"})"); }), "Tecla Remota | F5 F5"},
      {make(CueType::keyCommand, [](auto& f) { f.moduleParams = params(R"({"key":"weird"})"); }),
       "Tecla Remota | weird"},
      {make(CueType::pluma, [](auto& f) { f.moduleParams = params(R"({"module_index":2,"power":71.6,"durationMs":1500})"); }),
       "Motor DC 2 | Forca 72 | 1.5s"},
      {make(CueType::pluma), "Motor DC null | Forca 0"},
      {make(CueType::servo, [](auto& f) { f.moduleParams = params(R"({"moduleIndex":1,"steps":[{"angle":90},{"angle":0}]})"); }),
       "Servo 1 | GPIO 3 | 90° → 0°"},
      {make(CueType::servo), "Servo 0 | GPIO 3 | 180°"},
      {make(CueType::vision, [](auto& f) { f.moduleParams = params(R"({"instrument_type":"poseDetector","group_name":"G"})"); }),
       "Vision | Poses: G"},
      {make(CueType::vision, [](auto& f) { f.moduleParams = params(R"({"instrument_type":"poseDetector"})"); }),
       "Vision | Detector de Poses"},
      {make(CueType::light, [](auto& f) { f.moduleParams = params(R"({"lightMode":"off"})"); }), "Luz | Desligar"},
      {make(CueType::light, [](auto& f) { f.moduleParams = params(R"({"lightMode":"strobe","brightness":80,"durationMs":2000})"); }),
       "Luz | Cor + Estrobo | 80% | 2.0s"},
      {make(CueType::light, [](auto& f) { f.moduleParams = params(R"({"lightMode":"white","strobeEnabled":true})"); }),
       "Luz | Branco + Estrobo | ?% | Mantém"},
  };
  // The type name goes into the failure message because the table rows have no names of their own.
  for (const Case& c : cases) EXPECT_EQ(text(c.cue), c.expected) << cueTypeName(c.cue.type());
}

TEST_F(AppearanceTest, AudioLabelTrimAndSuffixes) {
  // Folder and numeric prefix are dropped, with backslashes as well as slashes as separators. The
  // start is shown to one decimal, 12.34 as 12.3s, and an open end reads end.
  EXPECT_EQ(text(make(CueType::audio, [](auto& f) { f.path = "D:\\show\\07_Overture.mp3"; f.startAt = 12.34; })),
            "Audio | Overture.mp3 | ⏳️ 12.3s ➡ end");
  // A start of 0.01 s is too small to count as a trim, so the suffix is left out altogether.
  EXPECT_EQ(text(make(CueType::audio, [](auto& f) { f.path = "/shows/a/012_Intro.mp3"; f.startAt = 0.01; })),
            "Audio | Intro.mp3");
  // With only an end set, the start is written as 0s, so the range still has both sides.
  EXPECT_EQ(text(make(CueType::audio, [](auto& f) { f.path = "x.wav"; f.endAt = 3; })), "Audio | x.wav | ⏳️ 0s ➡ 3.0s");
  EXPECT_EQ(text(make(CueType::audio)), "Audio");
  // The lock mark comes before the delay. A delay of 1500 ms is shown in seconds, while 250 ms
  // below stays in milliseconds.
  EXPECT_EQ(text(make(CueType::audio, [](auto& f) { f.path = "a.wav"; f.isLocked = true; f.delayMs = 1500; })),
            "Audio | a.wav [LOCKED] | ⏳1.5s");
  EXPECT_EQ(text(make(CueType::stop, [](auto& f) { f.delayMs = 250; })), "Stop | None | ⏳250ms");
  // Only a leading "<digits>_" goes: digits without the underscore stay.
  EXPECT_EQ(cleanFileName("2024 song.mp3"), "2024 song.mp3");
  // A name that is nothing but the prefix ends up empty; there is no fallback to the original
  // name.
  EXPECT_EQ(cleanFileName("12_"), "");
}

TEST_F(AppearanceTest, TurnPageNamesTheNextPlaylist) {
  PlaylistNames names;
  names.set("p2", "Act Two");
  // Three outcomes are told apart: a known id gives its name, an unknown id gives the fallback
  // text passed in, and no id gives nullopt. The last is what makes the label read as the last
  // playlist.
  next = nextPlaylistNameOf(std::string("p2"), names, en->nextHome());
  EXPECT_EQ(text(make(CueType::turnPage)), "Turn Page → Act Two");
  next = nextPlaylistNameOf(std::string("p9"), names, "Próxima");
  EXPECT_EQ(text(make(CueType::turnPage)), "Turn Page → Próxima");
  EXPECT_EQ(nextPlaylistNameOf(std::nullopt, names, "x"), std::nullopt);
}

TEST_F(AppearanceTest, IconsAndColours) {
  // Two colour functions treat errors differently. For a stop cue computeCueAppearance keeps the
  // colour of the kind while cueAccentColor turns to the error red; for a servo cue
  // computeCueAppearance itself returns the error red.
  const auto a = appearance(make(CueType::stop, [](auto& f) { f.hasError = true; }));
  EXPECT_EQ(a.icon, "stop_circle_outlined");
  EXPECT_EQ(a.color, 0xFFE85D4Bu);  // the kind colour stays on an error
  EXPECT_EQ(cueAccentColor(make(CueType::stop, [](auto& f) { f.hasError = true; })), 0xFFFF5252u);
  EXPECT_EQ(appearance(make(CueType::servo, [](auto& f) { f.hasError = true; })).color, 0xFFFF5252u);
  EXPECT_EQ(appearance(make(CueType::vision, [](auto& f) {
              f.moduleParams = params(R"({"instrument_type":"wristVolume"})");
            })).icon,
            "tune");
}

TEST(CueAccentColor, ChosenColoursOfAudioCues) {
  // The inner function captures colour by reference, which holds because make calls it before
  // returning.
  const auto audio = [](std::optional<std::int64_t> colour) {
    return make(CueType::audio, [&](auto& f) { f.colorValue = colour; });
  };
  // Pure red as the stored colour is treated like no choice, so the cue gets its automatic colour.
  // The grey and the blue after it are used as stored.
  const SimpleCue red = audio(0xFFFF0000);
  EXPECT_EQ(cueAccentColor(red), autoColor(red));
  EXPECT_EQ(cueAccentColor(audio(0xFF808080)), 0xFF808080u);
  EXPECT_EQ(cueAccentColor(audio(0xFF448AFF)), 0xFF448AFFu);
  const SimpleCue plain = audio(std::nullopt);
  EXPECT_EQ(cueAccentColor(plain), autoColor(plain));
  EXPECT_EQ(cueAccentColor(make(CueType::light)), 0xFFFFD740u);
  EXPECT_EQ(cueAccentColor(make(CueType::pluma)), 0xFF7A5DA8u);
}

TEST(FormatMilliseconds, Table) {
  // Below a minute, whole seconds lose their decimals and others keep two. The unit is picked at
  // different points: 59999 ms is under a minute and rounds to 60s, not 1m, whereas 3599600 ms
  // rounds to 3600 whole seconds first and so reads 1h. From an hour up the seconds are dropped,
  // so 3661000 reads 1h 1m.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {-5, "0s"},       {0, "0s"},        {750, "0.75s"},   {2000, "2s"},         {2500, "2.50s"},
      {59999, "60s"},   {60000, "1m"},    {125000, "2m 5s"}, {3600000, "1h"},     {3660000, "1h 1m"},
      {3661000, "1h 1m"}, {3599600, "1h"},
  };
  for (const auto& [ms, expected] : cases) EXPECT_EQ(formatMillisecondsForDisplay(ms), expected) << ms;
}

std::vector<HomeEntry> entriesOf(const std::vector<SimpleCue>& cues) {
  return visibleEntries(cues);
}

TEST(ListRules, NumbersAndNeedlePairs) {
  const std::vector<SimpleCue> cues = {make(CueType::actDivider), make(CueType::audio), make(CueType::stopPlay),
                                       make(CueType::audio), make(CueType::stopPlay)};
  const auto e = entriesOf(cues);
  // The single divider is in row 0, so here the expected numbers equal the row indexes.
  EXPECT_EQ(view_rules::displayNumbers(e), (std::vector<int>{0, 1, 2, 3, 4}));
  // Needle on the stop-and-play cue in row 2: rows 2 and 3 form one block.
  EXPECT_TRUE(view_rules::listRowMarks(e, 2, 3).pairedWithNext);
  // The pair is marked from both sides: the stop-and-play row joins downwards and the row after it
  // joins upwards, and both count as highlighted although the needle is only on the first.
  EXPECT_TRUE(view_rules::listRowMarks(e, 3, 3).pairedWithPrevious);
  EXPECT_TRUE(view_rules::listRowMarks(e, 3, 3).highlighted());
  EXPECT_FALSE(view_rules::listRowMarks(e, 1, 3).pairedWithPrevious);
  // At the last row it pairs with nothing.
  EXPECT_FALSE(view_rules::listRowMarks(e, 4, 5).pairedWithNext);
  // Needle 0 is before the first row and 6 is past the end of five rows; neither may highlight
  // anything.
  for (int needle : {0, 6}) {
    for (int row = 0; row < 5; ++row) EXPECT_FALSE(view_rules::listRowMarks(e, row, needle).highlighted());
  }
  // Right above an act divider it keeps its whole outline: the divider row has none to join.
  const std::vector<SimpleCue> beforeAct = {make(CueType::stopPlay), make(CueType::actDivider), make(CueType::audio)};
  const auto acts = entriesOf(beforeAct);
  // The row still carries the needle; only the joining is suppressed, and the divider below must
  // not light up either.
  EXPECT_TRUE(view_rules::listRowMarks(acts, 0, 1).isNeedle);
  EXPECT_FALSE(view_rules::listRowMarks(acts, 0, 1).pairedWithNext);
  EXPECT_FALSE(view_rules::listRowMarks(acts, 1, 1).pairedWithPrevious);
  EXPECT_FALSE(view_rules::listRowMarks(acts, 1, 1).highlighted());
}

TEST(ListRules, FillCountdownAndReorder) {
  EXPECT_EQ(view_rules::progressFillFraction(0), 0);
  EXPECT_EQ(view_rules::progressFillFraction(-1), 0);
  // A cue that has just started shows at least a twentieth of the bar, so 0.01 becomes 0.05. Zero
  // and negative progress stay empty, and values above one are cut to a full bar.
  EXPECT_EQ(view_rules::progressFillFraction(0.01), 0.05);
  EXPECT_EQ(view_rules::progressFillFraction(0.5), 0.5);
  EXPECT_EQ(view_rules::progressFillFraction(3), 1.0);
  EXPECT_FALSE(view_rules::showsCountdown(0));
  EXPECT_FALSE(view_rules::showsCountdown(std::nullopt));
  EXPECT_TRUE(view_rules::showsCountdown(1));
  // The target is a slot counted while the moved row is still in place. With five rows, slot 5 is
  // the end and 6 is out of range, and slot 2 lies directly below row index 1, so nothing moves.
  EXPECT_TRUE(view_rules::isReorderReported(1, 5, 5));  // row 2 to the end of five
  EXPECT_FALSE(view_rules::isReorderReported(1, 6, 5));
  EXPECT_FALSE(view_rules::isReorderReported(5, 0, 5));
  EXPECT_FALSE(view_rules::isReorderReported(1, 2, 5));  // dropped where it was
  // A divider without a title still needs a readable row, so a default name takes its place.
  EXPECT_EQ(view_rules::dividerRowName(make(CueType::actDivider, [](auto& f) { f.title = ""; })), "Ato");
}

TEST(GridRules, PanelLayout) {
  using view_rules::panelLayout;
  const auto a = panelLayout(1000, 700, 1.0);
  EXPECT_EQ(a.columns, 6);
  EXPECT_FALSE(a.compact);
  EXPECT_FALSE(a.landscapePhone);
  EXPECT_NEAR(a.titleSize, 16.4, 1e-9);
  EXPECT_NEAR(a.smallTextSize, 9.4, 1e-9);
  EXPECT_NEAR(a.iconSize, 20, 1e-9);
  EXPECT_EQ(a.spacing, 8);
  // A smaller scale makes smaller tiles, so the same width holds seven columns instead of six.
  EXPECT_EQ(panelLayout(1000, 700, 0.5).columns, 7);
  // Wide but low: the height of 400 gives the landscape phone layout with tighter spacing, while
  // 1400 by 800 does not.
  const auto b = panelLayout(900, 400, 1.0);
  EXPECT_TRUE(b.landscapePhone);
  EXPECT_EQ(b.columns, 6);
  EXPECT_TRUE(b.compact);
  EXPECT_EQ(b.spacing, 6);
  EXPECT_FALSE(panelLayout(1400, 800, 1.0).landscapePhone);
  EXPECT_EQ(panelLayout(300, 600, 1.0).columns, 2);
  // Sizes that are not finite are replaced by 360 by 640 before any arithmetic, so a layout pass
  // without bounds still gives usable columns.
  EXPECT_EQ(panelLayout(INFINITY, NAN, 1.0), panelLayout(360, 640, 1.0));
  // Sweeps narrow to very wide panels at several scales, since the column count must stay between
  // 2 and 7 whatever the division gives.
  for (double scale : {0.42, 0.6, 1.0}) {
    for (double w : {200.0, 700.0, 2400.0}) {
      const auto l = panelLayout(w, 700, scale);
      EXPECT_GE(l.columns, 2);
      EXPECT_LE(l.columns, 7);
    }
  }
  // A starting distance of zero gives no ratio, hence nullopt. Otherwise the scale follows the
  // ratio within 0.42 to 1.0: fingers going from 100 to 10 would give 0.1 and are held at 0.42,
  // and 0.5 times four is held at 1.0.
  EXPECT_EQ(view_rules::pinchScale(1.0, 0, 50), std::nullopt);
  EXPECT_EQ(view_rules::pinchScale(1.0, 100, 10), 0.42);
  EXPECT_EQ(view_rules::pinchScale(0.5, 100, 400), 1.0);
  // A difference of 0.005 is too small to count as a change.
  EXPECT_FALSE(view_rules::isScaleChange(0.5, 0.505));
}

TEST(GridRules, SectionsAndTiles) {
  const std::vector<SimpleCue> cues = {make(CueType::audio), make(CueType::actDivider), make(CueType::actDivider),
                                       make(CueType::wait)};
  const auto blocks = view_rules::panelBlocks(entriesOf(cues));
  // Rows 0 and 3 become sections of one row each and the two dividers become headers. The rows in
  // a block are indexes into the entries, not positions within the section.
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_FALSE(blocks[0].isHeader);
  EXPECT_EQ(blocks[0].rows, std::vector<int>{0});
  EXPECT_TRUE(blocks[1].isHeader);
  EXPECT_TRUE(blocks[2].isHeader);  // two dividers in a row: no section between them
  EXPECT_EQ(blocks[3].rows, std::vector<int>{3});
  EXPECT_TRUE(view_rules::panelBlocks({}).empty());
  // The needle is brought into the valid rows at both ends: 0 goes to the first row, and 9 of 4
  // goes to row 3.
  EXPECT_EQ(view_rules::gridNeedleRow(0, 4), 0);
  EXPECT_EQ(view_rules::gridNeedleRow(9, 4), 3);
  const auto en = AppLocalizations::forLanguage(Language::en);
  const SimpleCue audio = make(CueType::audio);
  // The first flag says the cue is active and the second that it is sounding, so active but not
  // sounding reads PAUSED. An idle cue of another type shows its type name in capitals.
  EXPECT_EQ(view_rules::panelStatusText(audio, false, false, *en), "PLAY");
  EXPECT_EQ(view_rules::panelStatusText(audio, true, true, *en), "PLAYING");
  EXPECT_EQ(view_rules::panelStatusText(audio, true, false, *en), "PAUSED");
  EXPECT_EQ(view_rules::panelStatusText(make(CueType::stopPlay), false, false, *en), "STOPPLAY");
  // Only the part before the first separator is kept; an empty label falls back to the type name.
  EXPECT_EQ(view_rules::panelSubtitle("Audio | x.wav", audio), "Audio");
  EXPECT_EQ(view_rules::panelSubtitle("", make(CueType::goto_)), "goto");
}

TEST(StageRules, ExtentsCardsAndWheel) {
  // A third of the height, held to 64..180: 450 gives 150, 600 already meets the cap.
  EXPECT_EQ(view_rules::stageItemExtent(450), 150);
  // The edge space is half of what the card leaves free, so the first and last cards can sit in
  // the middle: (600 - 180) / 2 = 210.
  EXPECT_EQ(view_rules::stageEdgeSpace(450, 150), 150);
  EXPECT_EQ(view_rules::stageItemExtent(600), 180);
  EXPECT_EQ(view_rules::stageEdgeSpace(600, 180), 210);
  EXPECT_EQ(view_rules::stageItemExtent(150), 64);
  EXPECT_EQ(view_rules::stageItemExtent(900), 180);
  EXPECT_EQ(view_rules::stageEdgeSpace(900, 180), 360);
  // The offset divided by the extent gives the card, 300 / 200 = 1.5 and so 2, and the result is
  // held to the existing cards. With no cards it gives 0, so a caller must check for an empty list
  // before using the index.
  EXPECT_EQ(view_rules::stageNearestCard(300, 200, 5), 2);  // a half rounds away from zero
  EXPECT_EQ(view_rules::stageNearestCard(-500, 200, 5), 0);
  EXPECT_EQ(view_rules::stageNearestCard(99999, 200, 5), 4);
  EXPECT_EQ(view_rules::stageNearestCard(10, 200, 0), 0);
  // A wheel step at either end stays on the same card; it does not wrap around.
  EXPECT_EQ(view_rules::stageWheelStep(4, 1, 5), 4);
  EXPECT_EQ(view_rules::stageWheelStep(0, -1, 5), 0);
  const std::vector<SimpleCue> cues = {make(CueType::actDivider), make(CueType::audio), make(CueType::audio),
                                       make(CueType::actDivider), make(CueType::wait)};
  const auto stage = view_rules::stageCards(entriesOf(cues));
  ASSERT_EQ(stage.cards.size(), 3u);
  // Dividers take no card of their own. Each instead marks the card after it, so the flags run
  // parallel to the three remaining cards.
  EXPECT_EQ(stage.startsAct, (std::vector<bool>{true, false, true}));
}

TEST(InfoStrip, ActLabel) {
  ManualLoop loop;
  ActManagerService acts(loop);
  const auto act = [](std::string title) {
    return make(CueType::actDivider, [&](auto& f) { f.title = title; });
  };
  std::vector<SimpleCue> cues = {make(CueType::audio), act("One"), make(CueType::audio)};
  // Needle 3 is on the audio cue after the divider One, and a lone act is shown without a count.
  // Needle 1 is on the cue before that divider, so it belongs to no act.
  EXPECT_EQ(view_rules::actLabel(cues, 3, acts), "One");
  EXPECT_EQ(view_rules::actLabel(cues, 1, acts), std::nullopt);
  cues.push_back(act("Two"));
  cues.push_back(make(CueType::audio));
  // Once there is a second act the label adds the position and the total.
  EXPECT_EQ(view_rules::actLabel(cues, 5, acts), "Two (2/2)");
  EXPECT_EQ(view_rules::actLabel({make(CueType::audio)}, 1, acts), std::nullopt);
}

}  // namespace
}  // namespace corvane
