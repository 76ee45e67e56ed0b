/*
 * Checks the text helpers of the show manager without building a widget. Hand-made act blocks and
 * shows go in, and the exact English subtitle is expected back. The file name and export progress
 * helpers take no localizations object.
 */
#include "app/manager/show_manager_texts.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The start counts and the end does not, so a block from 3 to 7 holds 4 cells. A divider of -1
// marks cells that belong to no act.
ActBlock block(int divider, int start, int end, bool hidden = false) {
  ActBlock b;
  b.dividerIndex = divider;
  b.start = start;
  b.end = end;
  b.hidden = hidden;
  return b;
}

TEST(ShowManagerTextsTest, CardSubtitles) {
  const auto t = AppLocalizations::forLanguage(Language::en);
  const DateTime when = DateTime::fromFields(2024, 3, 1);
  const Show none("s", "S", {}, when);
  const Show one("s", "S", {"p"}, when);
  const Show two("s", "S", {"p", "q"}, when);
  const std::vector<ActBlock> looseAndTwo{block(-1, 0, 1), block(1, 2, 3), block(3, 4, 5)};
  const std::vector<ActBlock> twoActs{block(0, 1, 2), block(2, 3, 4)};
  struct Case {
    const Show* show;
    std::optional<std::vector<ActBlock>> acts;
    bool active;
    std::string expected;
  };
  // One playlist has its acts described, and missing or empty acts give an empty text. None or
  // several are counted instead.
  const std::vector<Case> cases{
      {&one, std::nullopt, false, ""},
      {&one, std::vector<ActBlock>{}, false, ""},
      {&one, looseAndTwo, false, "2 Acts + no act"},
      {&one, twoActs, true, "2 Acts \xE2\x80\xA2 Active Playlist"},
      {&none, std::nullopt, false, "0 playlist(s)"},
      {&two, std::nullopt, true, "2 playlist(s) \xE2\x80\xA2 Active Playlist"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(manager_texts::showSubtitle(*t, *c.show, c.acts, c.active), c.expected) << c.expected;
  }
}

TEST(ShowManagerTextsTest, ActRowsAndFileNames) {
  const auto t = AppLocalizations::forLanguage(Language::en);
  EXPECT_EQ(manager_texts::actRowSubtitle(*t, block(-1, 0, 1)), "1 cell outside acts");
  EXPECT_EQ(manager_texts::actRowSubtitle(*t, block(2, 3, 7, true)), "Hidden from playback \xE2\x80\xA2 4 cells");
  EXPECT_EQ(manager_texts::actRowSubtitle(*t, block(2, 3, 4)), "1 cell");
  EXPECT_EQ(manager_texts::safeFileName(" a/b:c? "), "a_b_c_");
  // With nothing usable left after trimming, the fixed name stands in.
  EXPECT_EQ(manager_texts::safeFileName("  "), "export");
  EXPECT_EQ(manager_texts::safeFileName(".."), "export");
  EXPECT_EQ(manager_texts::showExportProgressText(2, 4, false), "Empacotando playlist 2/3...");
}

}  // namespace
