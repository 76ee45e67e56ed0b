/*
 * Pins down the rules that work on a plain list of cues: which cell comes next, how far an instant
 * chain reaches, and the fixed form of keys and numbers. They take lists and indexes and return
 * values, so no screen is built here.
 */
#include "app/home/home_cell_rules.h"

#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

using namespace home_rules;

// Both flags can be set together, so that a table row can pit looping against the instant trigger.
SimpleCue instant(std::string id, bool loop = false) {
  return cueOf(std::move(id), CueType::audio, [loop](SimpleCue::Fields& f) {
    f.triggerNextInstant = true;
    f.loop = loop;
  });
}

TEST(HomeCellRules, SearchesForwardWithoutWrappingAndWrappingWhenAsked) {
  const std::vector<SimpleCue> cues = {divider("d0"), cueOf("a"), hidden("h"), divider("d1"), cueOf("b")};
  // Dividers stand at 0 and 3 and the hidden cell at 2, so a search from 2 passes two cells and
  // lands on 4. A start of 5, one past the end, finds nothing.
  EXPECT_EQ(nextVisibleIndexFrom(cues, 0), 1);
  EXPECT_EQ(nextVisibleIndexFrom(cues, 2), 4);
  EXPECT_EQ(nextVisibleIndexFrom(cues, 5), std::nullopt);
  EXPECT_EQ(nextUnhiddenIndexFrom(cues, 2), 3);  // a divider is not hidden
  EXPECT_EQ(nextVisibleIndexWrapping(cues, 2, 1), 4);
  EXPECT_EQ(nextVisibleIndexWrapping(cues, -1, 1), 4);  // counted from the end
  EXPECT_EQ(nextVisibleIndexWrapping(cues, 0, -1), 4);  // backwards past the start
  EXPECT_EQ(nextVisibleIndexWrapping(cues, 3, -1), 1);
  EXPECT_EQ(nextVisibleIndexWrapping({hidden("x"), divider("y")}, 0, 1), std::nullopt);
  EXPECT_EQ(nextVisibleIndexWrapping({}, 0, 1), std::nullopt);
}

TEST(HomeCellRules, InstantChainsStepOverDividersAndStopAtTheFirstCellWithout) {
  struct Case {
    const char* name;
    std::vector<SimpleCue> cues;
    int start;
    int end;
  };
  // A chain runs through hidden cells but never ends on a divider: "over a divider" goes 0, 2, 3,
  // while "divider at the end" falls back to 0. A looping cell holds the chain at itself.
  const std::vector<Case> cases = {
      {"no chain", {cueOf("a"), cueOf("b")}, 0, 0},
      {"two cells", {instant("a"), cueOf("b"), cueOf("c")}, 0, 1},
      {"over a divider", {instant("a"), divider("d"), instant("b"), cueOf("c")}, 0, 3},
      {"hidden cells chain", {instant("a"), hidden("h"), cueOf("c")}, 0, 1},
      {"loop wins", {instant("a", true), cueOf("b")}, 0, 0},
      {"chain to the end", {instant("a"), instant("b")}, 0, 1},
      {"divider at the end", {instant("a"), divider("d")}, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(findInstantChainEnd(c.cues, c.start), c.end) << c.name;
}

TEST(HomeCellRules, KeysAndTextsHaveTheirFixedForm) {
  EXPECT_EQ(delayGroupKey(7, "cue_1"), "delay:7:5:cue_1");
  EXPECT_EQ(delayCueMarker("cue_1"), ":5:cue_1:");
  // The number counts letters, not bytes: this id has 4 letters but takes 6 bytes in UTF-8.
  EXPECT_EQ(delayCueMarker("ação"), ":4:ação:");
  EXPECT_EQ(bracketed({"a", "b"}), "[a, b]");
  EXPECT_EQ(bracketed({}), "[]");
  EXPECT_EQ(decimal(2), "2.0");
  EXPECT_EQ(decimal(0.5), "0.5");
  EXPECT_EQ(decimal(1.25), "1.25");
  // With the third argument on, either of the first two being true is enough to turn auto-next
  // off.
  EXPECT_FALSE(autoNextEnabled(true, false, true, false));
  EXPECT_TRUE(autoNextEnabled(false, false, true, false));
  EXPECT_FALSE(autoNextEnabled(false, true, true, false));
}

}  // namespace
}  // namespace corvane
