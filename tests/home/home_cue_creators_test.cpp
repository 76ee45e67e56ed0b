// New cells from the add-cue sheet: where they land, their ids, titles and notices.
#include "tests/home/home_cue_actions_fixture.h"

namespace corvane {
namespace {

// Needle 3 stands on "c", so tests can tell the cells before it from those after it.
std::vector<SimpleCue> five() {
  return {cueOf("a"), cueOf("b"), cueOf("c"), cueOf("d"), cueOf("e")};
}

TEST_F(CueActionsTest, NewCueLandsAfterTheNeedleAndTakesIt) {
  load(five());
  state->moveNeedleTo(3, false);
  // The creator waits for its editor's answer and for the save, so the loop has to run before the
  // list and the notice are checked.
  start(state->onAddWaitCue());
  loop.runUntilIdle();
  ASSERT_EQ(state->cues().size(), 6u);
  // Needle 3 means index 2, so the new cue lands at index 3 and the needle moves on to 4.
  const SimpleCue& added = cueAt(3);
  EXPECT_EQ(added.type(), CueType::wait);
  EXPECT_EQ(added.id(), "wait_" + std::to_string(loop.wallNow()));
  EXPECT_EQ(added.delayMs(), 2000);
  EXPECT_EQ(added.title(), "Wait");
  EXPECT_EQ(needle(), 4);
  EXPECT_EQ(blocIds(), ids());
  EXPECT_EQ(banner(), "Wait added.");
  // No time was advanced, so the new cue is written straight away, without the debounce that a
  // drag goes through.
  EXPECT_EQ(repository.playlists["pl1"].size(), 6u);

  load({});
  start(state->onAddWaitCue());
  loop.runUntilIdle();
  ASSERT_EQ(state->cues().size(), 1u);
  EXPECT_EQ(needle(), 1);
}

TEST_F(CueActionsTest, TwoVolumeCuesInOneMillisecondGetDifferentIds) {
  load({});
  start(state->onAddVolumeCue());
  // Started before the loop runs and with the clock standing still, so the time alone would give
  // both cues the same id.
  start(state->onAddVolumeCue());
  loop.runUntilIdle();
  ASSERT_EQ(state->cues().size(), 2u);
  EXPECT_NE(cueAt(0).id(), cueAt(1).id());
  EXPECT_EQ(cueAt(0).fadeOut(), 2.0);
  EXPECT_EQ(banner(), "Volume Adjust added.");
}

TEST_F(CueActionsTest, CancelledEditorAddsNothingAndAFailedSaveKeepsTheCueWithoutSuccess) {
  load({cueOf("a")});
  // An empty optional is a cancelled editor: no cell is added and no save is attempted.
  editorAnswer = [](const SimpleCue&) { return std::optional<SimpleCue>(); };
  start(state->onAddCommandCue(CueType::stop));
  loop.runUntilIdle();
  EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(repository.saves.empty());

  // With no function set, the editor again returns the cue unchanged.
  editorAnswer = {};
  repository.failSaves = true;
  start(state->onAddCommandCue(CueType::stop));
  loop.runUntilIdle();
  // The failed save does not take the cue out again; only the notice differs, telling of the
  // failure in place of the success.
  ASSERT_EQ(state->cues().size(), 2u);
  EXPECT_TRUE(cueAt(1).targetAll());
  EXPECT_EQ(cueAt(1).title(), "Stop");
  // With a start of 0, rfind tries only the first position, which makes this a test of the prefix.
  EXPECT_EQ(cueAt(1).id().rfind("stop_", 0), 0u);
  EXPECT_EQ(banner(), AppLocalizations::forLanguage(Language::en)->playlistCouldNotBe());

  repository.failSaves = false;
  start(state->onAddCommandCue(CueType::stopPlay));
  loop.runUntilIdle();
  EXPECT_EQ(banner(), "StopPlay (Stop ➡ Next) added.");
}

TEST_F(CueActionsTest, TurnPageOnTheLastPlaylistAsksForMoreThenConfirms) {
  // The loaded "pl1" is last in this order, so there is no following playlist for the title to
  // name. With "pl2" after it, further down, the title names the target.
  navigation.order = {"pl0", "pl1"};
  load({cueOf("a")});
  start(state->onAddTurnPageCue());
  loop.runUntilIdle();
  ASSERT_EQ(state->cues().size(), 2u);
  EXPECT_EQ(cueAt(1).title(), "Turn Page");
  EXPECT_EQ(cueAt(1).id().rfind("turnpage_", 0), 0u);
  EXPECT_EQ(banner(), "Turn Page added!");

  navigation.order = {"pl1", "pl2"};
  start(state->onAddTurnPageCue());
  loop.runUntilIdle();
  EXPECT_EQ(cueAt(2).title(), "Turn Page → Next");
}

TEST_F(CueActionsTest, ActDividerAtTheStartKeepsTheNeedleOnItsCue) {
  load(five());
  state->moveNeedleTo(3, false);
  start(state->onAddActDividerCue());
  ASSERT_EQ(dialogs.actRequests.size(), 1u);
  EXPECT_EQ(dialogs.actRequests[0], "Act 1");
  // True puts the divider at the start. All cells move down by one, so the needle has to go from 3
  // to 4 to stay on "c".
  dialogs.actAnswer(ActDividerAnswer{" Prologue ", true});
  loop.runUntilIdle();
  EXPECT_EQ(cueAt(0).type(), CueType::actDivider);
  EXPECT_EQ(cueAt(0).title(), "Prologue");
  EXPECT_EQ(needle(), 4);
  EXPECT_EQ(cueAt(needle() - 1).id(), "c");
  EXPECT_EQ(banner(), "🎭 Divider \"Prologue\" added at the start");

  start(state->onAddActDividerCue());
  // The suggested number is one more than the dividers already in the list.
  EXPECT_EQ(dialogs.actRequests.back(), "Act 2");
  // False puts it after the needle instead: with the needle on 4, it lands at index 4.
  dialogs.actAnswer(ActDividerAnswer{"", false});
  loop.runUntilIdle();
  EXPECT_EQ(cueAt(4).title(), "Act");
  EXPECT_EQ(banner(), "🎭 Divider \"Act\" added");

  start(state->onAddActDividerCue());
  dialogs.actAnswer(std::nullopt);
  loop.runUntilIdle();
  // Five cues and two dividers; the cancelled dialog added nothing.
  EXPECT_EQ(state->cues().size(), 7u);
}

TEST_F(CueActionsTest, GotoOffersOnlyOtherAudioCuesAndNamesItsTarget) {
  load({cueOf("w", CueType::wait)});
  start(state->onAddGotoCue());
  ASSERT_EQ(dialogs.repeatRequests.size(), 1u);
  // A wait cue is no target for a repeat, so the dialog opens with nothing to choose from.
  EXPECT_TRUE(dialogs.repeatRequests[0].choices.empty());
  dialogs.repeatAnswer(std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(state->cues().size(), 1u);

  load({cueOf("a"), cueOf("w", CueType::wait), cueOf("b")});
  start(state->onAddGotoCue());
  ASSERT_EQ(dialogs.repeatRequests.back().choices.size(), 2u);
  // The label numbers the cue by its place in the whole list, so the second choice is the third
  // cell.
  EXPECT_EQ(dialogs.repeatRequests.back().choices[1].label, "3. T-b");
  dialogs.repeatAnswer(std::string("b"));
  loop.runUntilIdle();
  // A copy, not a reference, because the edit below replaces this cell and the old id is still
  // needed for comparison.
  const SimpleCue added = cueAt(1);
  EXPECT_EQ(added.type(), CueType::goto_);
  EXPECT_EQ(added.targetId(), "b");
  EXPECT_EQ(added.title(), "Repeat Audio → T-b");
  EXPECT_EQ(banner(), "Audio repetition added.");

  // Edited from the cue menu: the cue itself is not offered and the result replaces it.
  state->onCueMenuSelected(1, "edit");
  const auto& choices = dialogs.repeatRequests.back().choices;
  EXPECT_EQ(dialogs.repeatRequests.back().initialCueId, "b");
  for (const auto& c : choices) EXPECT_NE(c.cueId, added.id());
  dialogs.repeatAnswer(std::string("a"));
  loop.runUntilIdle();
  // Still four cells, so the edit replaced the cue and did not add another.
  EXPECT_EQ(state->cues().size(), 4u);
  EXPECT_EQ(cueAt(1).targetId(), "a");
}

TEST_F(CueActionsTest, AddMenuEntriesRunTheirCreatorsAndRefusingOnesSayWhy) {
  load({cueOf("a")});
  state->showAddMenuResponsive();
  ASSERT_EQ(dialogs.menus.size(), 1u);
  // The entry is called directly, as the menu would call it. The same menu object goes on working
  // after the list has grown.
  dialogs.menus[0].onAddWait({}, {});
  loop.runUntilIdle();
  EXPECT_EQ(cueAt(1).type(), CueType::wait);
  dialogs.menus[0].onAddCommand(CueType::pause);
  loop.runUntilIdle();
  EXPECT_EQ(cueAt(2).title(), "Pause");

  dialogs.menus[0].onAddServo();
  EXPECT_EQ(banner(), "DC motor module unavailable in this version.");
  dialogs.menus[0].onAddKeyCommand();
  EXPECT_EQ(banner(), "Tecla remota indisponível nesta versão.");
  dialogs.menus[0].onAddLight();
  // The count is still "a", the wait and the pause: none of the last three entries added a cell.
  EXPECT_EQ(state->cues().size(), 3u);
}

}  // namespace
}  // namespace corvane
