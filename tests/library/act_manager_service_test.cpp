/*
 * Checks the act service on short cue lists, where a divider cue opens an act and the cues up to
 * the next divider belong to it. Splitting a list gives numbered blocks, and the other list
 * operations address acts by those block numbers, so a loose prefix before the first divider
 * shifts the numbers by one. The operations return new lists, which the tests compare through
 * their ids joined in order. Ids that contain a time are checked against a loop driven by the
 * test. The last test works on real folders and checks the exported act file and its media.
 */
#include "app/library/act_manager_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/texts/language_sources.h"
#include "tests/library/library_graph.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

using Cues = std::vector<SimpleCue>;

// The id also serves as the title, and the path is empty, so a cue made here refers to no media.
SimpleCue cue(const std::string& id, CueType type = CueType::wait) {
  return SimpleCue(id, type, id, "");
}
SimpleCue divider(const std::string& id, const std::string& title = "") {
  return SimpleCue(id, CueType::actDivider, title, "");
}

// Joins the ids with single spaces, so that the order and content of a list can be compared as one
// string.
std::string ids(const Cues& cues) {
  std::string out;
  for (const auto& c : cues) out += (out.empty() ? "" : " ") + c.id();
  return out;
}

class ActManagerTest : public ::testing::Test {
 protected:
  // Fixes the language to English, so expected titles such as "Intro (Copy)" do not depend on the
  // machine. The setting outlives the fixture object, so the destructor resets it.
  ActManagerTest() {
    setLanguageSources(
        {[] { return std::optional<std::string>("en"); }, [] { return std::vector<std::string>{"en"}; }});
  }
  ~ActManagerTest() override { resetLanguageSources(); }

  // Members are built in this order: the clock needs the loop, and the service needs both.
  ManualLoop loop;
  StampClock clock{loop};
  ActManagerService acts{loop, &clock};
  // x y | A: a1 a2 | B (untitled): b1 | C: c1
  const Cues show{cue("x"),     cue("y"),  divider("A", "Intro"), cue("a1"), cue("a2"),
                  divider("B"), cue("b1"), divider("C", "End"),   cue("c1")};
};

TEST_F(ActManagerTest, SplitNamesEveryBlock) {
  // The list indices are x 0, y 1, A 2, a1 3, a2 4, B 5, b1 6, C 7 and c1 8. Act A is therefore
  // divider 2 with cues 3 to 5, the end being exclusive. The loose prefix has no divider, shown as
  // -1, and takes block number 0.
  const auto blocks = acts.splitIntoActs(show);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0], (ActBlock{-1, "act_loose_prefix", "Pre-show / No act", 0, 0, 2, false}));
  EXPECT_EQ(blocks[1], (ActBlock{2, "A", "Intro", 1, 3, 5, false}));
  // B has no title, so it is named by its number.
  EXPECT_EQ(blocks[2].title, "Ato 2");
  EXPECT_EQ(blocks[3], (ActBlock{7, "C", "End", 3, 8, 9, false}));
  EXPECT_EQ(blocks[1].toString(), "ActBlock(pos=1, title=\"Intro\", cues=3..5, count=2)");
  // The loose prefix is a block but not an act: four blocks, three acts.
  EXPECT_EQ(acts.countActs(show), 3);

  EXPECT_TRUE(acts.splitIntoActs({}).empty());
  const auto loose = acts.splitIntoActs({cue("a"), cue("b")});
  EXPECT_EQ(loose, (std::vector<ActBlock>{{-1, "act_loose", "Sem ato", 0, 0, 2, false}}));
  // Without a prefix, block 0 is the first act.
  EXPECT_EQ(acts.splitIntoActs({divider("D"), cue("d")}).front().id, "D");
}

TEST_F(ActManagerTest, ActAtPositionCountsTheDividerAndThePastEnd) {
  struct Case {
    int position;
    const char* act;  // nullptr: none
  };
  // A position is a gap between cues, and the act is that of the last divider before it. A stands
  // at index 2, so position 2 is still outside and position 3 is inside. Position 40 lies past the
  // nine cues and gives the last act.
  for (const Case c : {Case{1, nullptr}, Case{2, nullptr}, Case{3, "A"}, Case{5, "A"}, Case{6, "B"}, Case{9, "C"},
                       Case{40, "C"}, Case{0, nullptr}}) {
    const auto act = acts.actAtPosition(show, c.position);
    if (!c.act) {
      EXPECT_FALSE(act.has_value()) << c.position;
    } else {
      ASSERT_TRUE(act.has_value()) << c.position;
      EXPECT_EQ(act->id, c.act) << c.position;
    }
  }
  EXPECT_FALSE(acts.actAtPosition({cue("a")}, 1).has_value());
}

TEST_F(ActManagerTest, ListOperationsAddressBlocks) {
  struct Case {
    const char* what;
    Cues result;
    const char* expected;
  };
  // Blocks are 0 for the loose prefix, then 1 to 3 for A, B and C. A reorder target is a gap
  // counted before the block is taken out: moving 1 to 4 puts A at the end, while 1 to 2 is the
  // gap right behind A and changes nothing. The loose prefix stays first, so target 0 lands just
  // after it. Insertion may go before the prefix, and an index past the end appends.
  const std::vector<Case> cases = {
      {"act cues", acts.actCues(show, 1), "A a1 a2"},
      {"loose cues", acts.actCues(show, 0), "x y"},
      {"act cues out of range", acts.actCues(show, 9), ""},
      {"remove act", acts.removeAct(show, 2), "x y A a1 a2 C c1"},
      {"remove the loose prefix", acts.removeAct(show, 0), "x y A a1 a2 B b1 C c1"},
      {"reorder last to first", acts.reorderAct(show, 3, 1), "x y C c1 A a1 a2 B b1"},
      {"reorder to the end", acts.reorderAct(show, 1, 4), "x y B b1 C c1 A a1 a2"},
      {"reorder before the prefix", acts.reorderAct(show, 2, 0), "x y B b1 A a1 a2 C c1"},
      {"reorder onto itself", acts.reorderAct(show, 1, 1), "x y A a1 a2 B b1 C c1"},
      {"reorder to the next index", acts.reorderAct(show, 1, 2), "x y A a1 a2 B b1 C c1"},
      {"reorder from the loose block", acts.reorderAct(show, 0, 3), "x y A a1 a2 B b1 C c1"},
      {"reorder with one act", acts.reorderAct({divider("A"), cue("a")}, 0, 1), "A a"},
      {"insert after an act", acts.insertActCues(show, {cue("n")}, 2), "x y A a1 a2 n B b1 C c1"},
      {"insert on top", acts.insertActCues(show, {cue("n")}, 0), "n x y A a1 a2 B b1 C c1"},
      {"insert past the end", acts.insertActCues(show, {cue("n")}, 9), "x y A a1 a2 B b1 C c1 n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.result), c.expected) << c.what;
}

TEST_F(ActManagerTest, HiddenMarkIsSetOnceAndClearedOnTheWholeAct) {
  Cues tagged = show;
  // The repeated tag shows that hiding also drops duplicates: "red" is there once afterwards, and
  // still once when the act is shown again.
  tagged[3] = tagged[3].copyWith({.tags = std::vector<std::string>{"red", "red"}});
  const Cues hidden = acts.setActHidden(acts.setActHidden(tagged, 1, true), 1, true);
  // Indices 2 to 4 are divider A and its two cues; the mark goes on all three.
  for (int i = 2; i < 5; ++i) {
    const auto& tags = hidden[static_cast<std::size_t>(i)].tags();
    EXPECT_EQ(std::count(tags.begin(), tags.end(), ActManagerService::kHiddenTag), 1) << i;
  }
  EXPECT_EQ(hidden[3].tags(), (std::vector<std::string>{"red", "corvane:hidden"}));
  EXPECT_TRUE(acts.splitIntoActs(hidden)[1].hidden);
  EXPECT_TRUE(hidden[5].tags().empty());
  // A cue added to a hidden act afterwards carries no mark.
  EXPECT_TRUE(acts.insertActCues(hidden, {cue("late")}, 2)[5].tags().empty());
  const Cues shown = acts.setActHidden(hidden, 1, false);
  EXPECT_EQ(shown[3].tags(), (std::vector<std::string>{"red"}));
  // Block 0 is the loose prefix here, which cannot be hidden, so the list comes back unmarked.
  EXPECT_EQ(ids(acts.setActHidden(show, 0, true)), ids(show));
  EXPECT_TRUE(acts.setActHidden(show, 0, true)[0].tags().empty());
}

TEST_F(ActManagerTest, DuplicatesPointTheirTargetsAtTheCopies) {
  const SimpleCue song("s", CueType::audio, "Song", "media/s.mp3");
  // "s" lies inside the duplicated act and "out" does not. In targetIds only "s" is replaced by
  // the id of its copy; the single targetId keeps the old id.
  const SimpleCue stop =
      SimpleCue("t", CueType::stop, "Stop", "")
          .copyWith({.targetId = std::string("s"), .targetIds = std::vector<std::string>{"s", "out"}});
  const Cues act{divider("A", "Intro"), song, stop};
  const Cues copy = acts.duplicateCues(act);
  // The loop's wall time is multiplied by 1000 to get the number in the ids; the suffix is the
  // cue's place in the list.
  const std::string m = std::to_string(loop.wallNow() * 1000);
  EXPECT_EQ(ids(copy), "actDivider_dup_" + m + "_0 audio_dup_" + m + "_1 stop_dup_" + m + "_2");
  EXPECT_EQ(copy[0].title(), "Intro (Copy)");
  EXPECT_EQ(copy[2].targetIds(), (std::vector<std::string>{copy[1].id(), "out"}));
  EXPECT_EQ(copy[2].targetId(), std::optional<std::string>("s"));
  EXPECT_EQ(copy[1].path(), "media/s.mp3");
  EXPECT_EQ(acts.duplicateCues(act, false)[0].title(), "Intro");
  // A second copy in the same microsecond still gets ids of its own.
  EXPECT_NE(acts.duplicateCues(act)[0].id(), copy[0].id());
}

TEST_F(ActManagerTest, LeadingDividerIsAddedOnlyWhenMissing) {
  const Cues empty;
  const Cues led{divider("A"), cue("a")};
  const Cues same = acts.ensureLeadingActDivider(led, "T");
  ASSERT_EQ(same.size(), led.size());
  EXPECT_TRUE(same[0] == led[0] && same[1] == led[1]);  // the very same cues
  // An empty list stays empty and gets no divider.
  EXPECT_TRUE(acts.ensureLeadingActDivider(empty, "T").empty());
  const Cues added = acts.ensureLeadingActDivider({cue("a")}, "Title");
  ASSERT_EQ(added.size(), 2u);
  // This id uses the wall time as it is, without the factor of 1000 found in duplicate ids.
  EXPECT_EQ(added[0].id(), "act_auto_" + std::to_string(loop.wallNow()));
  EXPECT_EQ(added[0].type(), CueType::actDivider);
  EXPECT_EQ(added[0].title(), "Title");
  EXPECT_EQ(added[0].volume(), 1.0);
}

TEST(ActExportTest, WritesTheActFileAndTheMediaItHas) {
  TempFolder folder;
  LibraryGraph g(folder.path());
  // Relative media paths such as media/s.mp3 are resolved against this folder.
  const fs::path playlist = folder.path() / "pl";
  writeText(playlist / "media" / "s.mp3", "sound");
  const Cues act{divider("A", "Intro"), SimpleCue("s", CueType::audio, "Song", "media/s.mp3"),
                 SimpleCue("m", CueType::audio, "Missing", "media/missing.mp3")};
  const auto written =
      g.value(g.acts.exportActFolder(act, (folder.path() / "out" / "act").string(), playlist.string()));
  ASSERT_TRUE(written.has_value());
  const Json file = *json::parse(readText(*written));
  EXPECT_EQ(file["version"], 2);
  EXPECT_EQ(file["type"], "corvane_act");
  // The cue whose media file is missing is still written with its path; only the copy of the file
  // is left out.
  EXPECT_EQ(file["cues"].size(), 3u);
  EXPECT_EQ(file["cues"][2]["path"], "media/missing.mp3");
  EXPECT_EQ(readText(folder.path() / "out" / "act" / "media" / "s.mp3"), "sound");

  const auto bare =
      g.value(g.acts.exportActFolder({divider("B")}, (folder.path() / "bare").string(), playlist.string()));
  ASSERT_TRUE(bare.has_value());
  // The media folder is made only when there is something to put in it; a lone divider has no
  // media.
  EXPECT_FALSE(fs::exists(folder.path() / "bare" / "media"));
  // A target that cannot be a folder: none, never a failure.
  writeText(folder.path() / "file", "x");
  EXPECT_FALSE(g.value(g.acts.exportActFolder(act, (folder.path() / "file" / "act").string(), playlist.string())));
}

}  // namespace
