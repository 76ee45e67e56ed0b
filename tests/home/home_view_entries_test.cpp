/*
 * Checks the translation between the full cue list and the shorter list on screen, where hidden
 * cells are left out. The visible entries keep their original indexes; the needle is mapped to a
 * row through them, and row actions are mapped back before they reach the real target.
 */
#include <gtest/gtest.h>

#include "app/home/cue_list_actions.h"
#include "app/home/home_view_entries.h"

namespace corvane {
namespace {

SimpleCue cue(const std::string& id, CueType type = CueType::audio, bool hidden = false) {
  SimpleCue c(id, type, id, "");
  if (!hidden) return c;
  SimpleCue::Changes change;
  change.tags = std::vector<std::string>{"corvane:hidden"};
  return c.copyWith(change);
}

struct Recorder final : CueListActions {
  std::vector<std::pair<std::string, int>> calls;
  void onCueTap(int i) override { calls.emplace_back("tap", i); }
  void onCueMenuSelected(int i, const std::string&) override { calls.emplace_back("menu", i); }
  // Records both ends as separate entries, so a test can see that each was mapped.
  void onReorder(int a, int b) override {
    calls.emplace_back("from", a);
    calls.emplace_back("to", b);
  }
  void onEditActDivider(int i) override { calls.emplace_back("edit", i); }
  void onRemoveActDivider(int i) override { calls.emplace_back("remove", i); }
  void onPanelTap(int i) override { calls.emplace_back("panel", i); }
  void onPanelPauseResume(int i) override { calls.emplace_back("pause", i); }
  void onPanelStop(int i) override { calls.emplace_back("stop", i); }
};

TEST(HomeViewEntries, HiddenCellsLeaveTheViewAndTheNeedleFollowsTheShownPosition) {
  const std::vector<SimpleCue> cues{cue("a"), cue("h", CueType::audio, true), cue("act", CueType::actDivider),
                                    cue("b")};
  const auto entries = visibleEntries(cues);
  EXPECT_EQ(cueIndexesOf(entries), (std::vector<int>{0, 2, 3}));
  // Needle values count from 1 and 0 means no row: needle 4 is "b" at list index 3, shown as the
  // third row, while 9 lies past the end.
  EXPECT_EQ(viewNeedleOf(entries, 1), 1);
  EXPECT_EQ(viewNeedleOf(entries, 2), 0);  // the needle's cell is hidden: no row lit
  EXPECT_EQ(viewNeedleOf(entries, 4), 3);
  EXPECT_EQ(viewNeedleOf(entries, 9), 0);
}

TEST(HomeViewEntries, MappedActionsReachTheListIndexes) {
  Recorder target;
  MappedCueListActions mapped(target, {0, 2, 3});
  struct Case {
    int view;
    int expected;
  };
  // With rows mapped to 0, 2 and 3, row 1 gives 2. Rows past the end give the last shown index
  // plus one, so 3 and 7 both give 4; a negative row passes through.
  for (const Case c : {Case{-1, -1}, Case{0, 0}, Case{1, 2}, Case{2, 3}, Case{3, 4}, Case{7, 4}}) {
    EXPECT_EQ(mapped.toCueIndex(c.view), c.expected) << c.view;
  }
  // With no rows there is nothing to map, so the index comes back unchanged.
  MappedCueListActions empty(target, {});
  EXPECT_EQ(empty.toCueIndex(5), 5);

  mapped.onReorder(0, 3);  // a drop below the last shown row lands after the last shown cell
  mapped.onPanelStop(1);
  EXPECT_EQ(target.calls, (std::vector<std::pair<std::string, int>>{{"from", 0}, {"to", 4}, {"stop", 2}}));
}

}  // namespace
}  // namespace corvane
