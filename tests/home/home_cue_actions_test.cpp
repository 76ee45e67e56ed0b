// The cue menu, drags, removals, act divider names, edits and copies of the home screen.
#include <nlohmann/json.hpp>

#include "app/home/home_action_rules.h"
#include "tests/home/home_cue_actions_fixture.h"

namespace corvane {
namespace {

// Gives the cues the ids c0, c1 and so on; only their titles matter to the title rule.
std::vector<SimpleCue> titled(const std::vector<std::string>& titles) {
  std::vector<SimpleCue> cues;
  int n = 0;
  for (const auto& t : titles) {
    cues.push_back(cueOf("c" + std::to_string(n++), CueType::audio, [&](SimpleCue::Fields& f) { f.title = t; }));
  }
  return cues;
}

TEST(CueActionRules, DuplicateTitleTable) {
  struct Case {
    std::string title;
    std::vector<std::string> list;
    std::string expected;
  };
  // The copy takes the highest two-digit number in use plus one, and gaps are not filled: 02 and
  // 05 give 06. The copied title counts even when the list is empty, so "Intro 99" gives 100. A
  // single digit belongs to the name, hence "Song 7 02". Old copy marks are stripped in either
  // case, even when repeated.
  const std::vector<Case> cases = {
      {"Intro", {"Intro"}, "Intro 02"},
      {"Intro", {"Intro", "Intro 02", "Intro 05"}, "Intro 06"},
      {"Intro 09", {"Intro 09"}, "Intro 10"},
      {"Song 7", {"Song 7"}, "Song 7 02"},
      {"Intro (Cópia) (cópia)", {}, "Intro 02"},
      {"Intro  (Cópia)", {"Intro 03"}, "Intro 04"},
      {"Intro 99", {}, "Intro 100"},
      // A run of digits too long to count on is left as part of the title.
      {"Take 12345678901234567890", {}, "Take 12345678901234567890 02"},
      {"", {}, " 02"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cue_actions::duplicateTitle(c.title, titled(c.list)), c.expected) << c.title;
  }
}

TEST(CueActionRules, IdsStayUniqueWhenTheClockRepeatsOrStepsBack) {
  std::set<std::string> taken;
  const auto isTaken = [&](const std::string& id) { return taken.contains(id); };
  // Each id is taken before the next is asked for. The second and third 1000 get _2 and _3, 999 is
  // free and stays bare, and the last 1000 has to go on to _4.
  for (std::int64_t now : {1000, 1000, 1000, 999, 1000}) taken.insert(cue_actions::uniqueCueId("vol_", now, isTaken));
  EXPECT_EQ(taken, (std::set<std::string>{"vol_1000", "vol_1000_2", "vol_1000_3", "vol_999", "vol_1000_4"}));
}

TEST(CueActionRules, KeyCommandSaveRules) {
  auto params = std::make_shared<const Json>(Json{{"key", "f5"}, {"port", 9000}, {"modifiers", Json::array({"ctrl"})}});
  const SimpleCue withParams = cueOf("k", CueType::keyCommand, [&](SimpleCue::Fields& f) { f.moduleParams = params; });
  EXPECT_EQ(cue_actions::keyCommandInitialKey(withParams), "f5");
  EXPECT_EQ(cue_actions::keyCommandInitialPort(withParams), "9000");
  const SimpleCue bare = cueOf("k", CueType::keyCommand);
  EXPECT_EQ(cue_actions::keyCommandInitialKey(bare), "pagedown");
  EXPECT_EQ(cue_actions::keyCommandInitialPort(bare), "9877");

  // A blank title is replaced by the name of the key, and a port that is no number falls back to
  // 9877. The bare cue has no modifiers, so an empty array is written.
  const SimpleCue empty = cue_actions::keyCommandResult(bare, "   ", "pagedown", "abc");
  EXPECT_EQ(empty.title(), "⌨️ Page Down");
  EXPECT_EQ(*empty.moduleParams(), (Json{{"key", "pagedown"}, {"port", 9877}, {"modifiers", Json::array()}}));

  // The rule is given no modifiers, so it has to carry over those of the cue or an edit would lose
  // them. The title and the port are trimmed before use.
  const SimpleCue kept = cue_actions::keyCommandResult(withParams, " Next slide ", "right", " 7000 ");
  EXPECT_EQ(kept.title(), "Next slide");
  EXPECT_EQ(*kept.moduleParams(), (Json{{"key", "right"}, {"port", 7000}, {"modifiers", Json::array({"ctrl"})}}));
}

TEST(CueActionRules, ReorderTargetsAndColourValues) {
  // A drop place is counted with the dragged row still in the list. Taking row 1 out moves the
  // later places up by one, so 5 becomes 4; a move upwards needs no such step. A target below zero
  // is clamped, but a source outside the list gives no answer.
  EXPECT_EQ(cue_actions::reorderTarget(1, 5, 5), 4);  // dropped below the last row
  EXPECT_EQ(cue_actions::reorderTarget(3, 0, 5), 0);
  EXPECT_EQ(cue_actions::reorderTarget(2, -4, 5), 0);
  EXPECT_EQ(cue_actions::reorderTarget(5, 0, 5), std::nullopt);
  // -1 is a real answer, the default colour, and must stay distinct from nullopt, which means the
  // text could not be read.
  EXPECT_EQ(cue_actions::parseColourValue("color:default"), -1);
  // The value is above the largest signed 32-bit number, so it needs the 64-bit literal.
  EXPECT_EQ(cue_actions::parseColourValue("color:4282682111"), 4282682111LL);
  EXPECT_EQ(cue_actions::parseColourValue("color:abc"), std::nullopt);
  EXPECT_EQ(cue_actions::parseColourValue("color:12x"), std::nullopt);
  EXPECT_EQ(cue_actions::parseColourValue("color:"), std::nullopt);
}

TEST(CueActionRules, WaitDurations) {
  // Up to a minute the time is shown in seconds with two decimals, which are dropped when they are
  // zero. 59999 therefore rounds to "60s", while the minute form begins at exactly 60000.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0s"},      {2500, "2.50s"},    {2000, "2s"},       {750, "0.75s"},
      {59999, "60s"}, {60000, "1m"},      {125000, "2m 5s"},  {3'600'000, "1h"},
      {3'660'000, "1h 1m"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(cue_actions::formatMillisecondsForDisplay(ms), text) << ms;
}

TEST_F(CueActionsTest, DragToTheEndMovesTheCueLastAndTheNeedleWithIt) {
  load({cueOf("a"), cueOf("b"), cueOf("c"), cueOf("d"), cueOf("e")});
  // The needle counts from 1 and list indexes from 0, so 2 stands on "b", the very cue dragged
  // next from index 1 to index 4. That is why the needle must end on 5.
  state->moveNeedleTo(2, false);
  state->onReorder(1, 5);
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "c", "d", "e", "b"}));
  EXPECT_EQ(blocIds(), ids());
  // The cell that stood by still does, wherever it was dragged.
  EXPECT_EQ(needle(), 5);
  EXPECT_EQ(playlistBloc->state().currentIndex(), 5);
  state->onReorder(7, 0);  // outside the list
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "c", "d", "e", "b"}));
  // A drag only schedules its save, so the debounce time has to pass before the repository can be
  // looked at.
  loop.advance(CorvaneHomePageState::kSaveDebounceMs);
  loop.runUntilIdle();
  ASSERT_FALSE(repository.saves.empty());
  EXPECT_EQ(repository.playlists["pl1"].back().id(), "b");
}

TEST_F(CueActionsTest, ConfirmedRemovalOfTheLastAndOfTheOnlyCue) {
  load({cueOf("a"), cueOf("b"), cueOf("c")});
  state->moveNeedleTo(3, false);
  // Index 2 is the cue under needle 3. With only two cues left, the needle has to step back to 2.
  state->onCueMenuSelected(2, "remove");
  ASSERT_EQ(dialogs.confirmRequests.size(), 1u);
  EXPECT_EQ(dialogs.confirmRequests[0].message, "Remove \"T-c\"?\nThis action cannot be undone.");
  dialogs.confirmAnswer(true);
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(needle(), 2);
  EXPECT_EQ(playlistBloc->state().currentIndex(), 2);

  load({cueOf("only")});
  state->confirmRemoveCueAt(0);
  dialogs.confirmAnswer(true);
  EXPECT_TRUE(state->cues().empty());
  // In an empty list the needle rests on 1, not 0.
  EXPECT_EQ(needle(), 1);

  // Cancelled: nothing goes.
  load({cueOf("x")});
  state->confirmRemoveCueAt(0);
  dialogs.confirmAnswer(false);
  EXPECT_EQ(ids(), (std::vector<std::string>{"x"}));
}

TEST_F(CueActionsTest, RemovalAfterTheListChangedTakesTheConfirmedCue) {
  load({cueOf("a"), cueOf("b"), cueOf("c")});
  state->confirmRemoveCueAt(1);  // asks about "b"
  // "b" moves up to index 0 and "c" takes index 1. Had the question kept the place instead of the
  // cue, the answer would remove "c".
  state->removeCueAt(0);         // a remote edit while the question is up
  dialogs.confirmAnswer(true);
  EXPECT_EQ(ids(), (std::vector<std::string>{"c"}));

  load({cueOf("a"), cueOf("b")});
  state->confirmRemoveCueAt(1);
  state->removeCueById("b");  // gone meanwhile
  dialogs.confirmAnswer(true);
  EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
}

// The protection here is the kind of the cell: a place that no longer holds a divider is left
// alone, whatever stands there now.
TEST_F(CueActionsTest, DividerRemovalNeverTakesAnotherCellAtItsOldPlace) {
  load({cueOf("a"), divider("act"), cueOf("b")});
  state->removeCueAt(0);           // the row's question was asked for place 1
  state->onRemoveActDivider(1);    // now "b" stands there
  EXPECT_EQ(ids(), (std::vector<std::string>{"act", "b"}));
  state->onRemoveActDivider(0);
  EXPECT_EQ(ids(), (std::vector<std::string>{"b"}));
}

TEST_F(CueActionsTest, ActDividerRenameFindsTheDividerByIdAfterItsDialog) {
  load({cueOf("a"), cueOf("b"), cueOf("act", CueType::actDivider, [](SimpleCue::Fields& f) { f.title = ""; }),
        cueOf("c")});
  state->onEditActDivider(2);
  ASSERT_EQ(dialogs.textRequests.size(), 1u);
  EXPECT_EQ(dialogs.textRequests[0].initial, "Act");
  EXPECT_TRUE(dialogs.textRequests[0].capitalizeWords);
  state->removeCueAt(0);  // the divider is now at index 1; index 2 holds "c"
  // The name is trimmed before it is stored.
  dialogs.textAnswer("  Finale ");
  EXPECT_EQ(cueAt(1).title(), "Finale");
  EXPECT_EQ(cueAt(2).title(), "T-c");

  // Saved empty: the fallback name. Removed meanwhile: nothing is written anywhere.
  state->onEditActDivider(1);
  dialogs.textAnswer("");
  EXPECT_EQ(cueAt(1).title(), "Act");
  state->onEditActDivider(1);
  state->removeCueById("act");
  // Taken after the removal, when the list is "b" and "c". An answer written to the old place 1
  // would rename "c" and show up in the comparison.
  const std::vector<std::string> before = {cueAt(0).title(), cueAt(1).title()};
  dialogs.textAnswer("Lost");
  EXPECT_EQ((std::vector<std::string>{cueAt(0).title(), cueAt(1).title()}), before);
}

TEST_F(CueActionsTest, ColourPickerSetsAndRestoresTheDefaultColour) {
  load({cueOf("a"), cueOf("w", CueType::wait)});
  state->onCueMenuSelected(0, "color");
  ASSERT_EQ(dialogs.colourPicks, 1);
  dialogs.colourAnswer(0xFF69F0AE);
  EXPECT_EQ(cueAt(0).colorValue(), 0xFF69F0AE);
  state->onCueMenuSelected(0, "color");
  // The picker's -1 clears the stored colour; it is not kept as a colour itself.
  dialogs.colourAnswer(-1);
  EXPECT_EQ(cueAt(0).colorValue(), std::nullopt);
  EXPECT_EQ(playlistBloc->state().cues()[0].colorValue(), std::nullopt);

  state->onCueMenuSelected(0, "color:nope");
  EXPECT_EQ(cueAt(0).colorValue(), std::nullopt);
  state->onCueMenuSelected(1, "color");  // not an audio cue: no picker
  EXPECT_EQ(dialogs.colourPicks, 2);
  // The value can be read, but the wait cue refuses a colour, so the kind is checked on this path
  // as well as on the one to the picker.
  state->onCueMenuSelected(1, "color:123");
  EXPECT_EQ(cueAt(1).colorValue(), std::nullopt);
}

TEST_F(CueActionsTest, LockAndProtectionToggleAndTheMenuMovesTheNeedle) {
  load({cueOf("a"), cueOf("b")});
  state->onCueMenuSelected(1, "toggle_lock");
  EXPECT_TRUE(cueAt(1).isLocked());
  EXPECT_EQ(needle(), 2);
  state->onCueMenuSelected(1, "toggle_go_protection");
  EXPECT_TRUE(cueAt(1).protectUntilFinished());
  state->onCueMenuSelected(1, "toggle_lock");
  EXPECT_FALSE(cueAt(1).isLocked());
  state->onCueMenuSelected(9, "toggle_lock");  // outside the list
  // Even an unknown action moves the needle to its row, here from 2 to 1, whereas a row outside
  // the list is ignored altogether.
  state->onCueMenuSelected(0, "bogus");
  EXPECT_EQ(needle(), 1);
}

TEST_F(CueActionsTest, EditingAPlayingAudioCueStopsItAndPreloadsItAgain) {
  load({cueOf("a"), cueOf("b")});
  // Marks "b" as sounding, so the edit has something to stop.
  engine.playing.insert("b");
  editorAnswer = [](const SimpleCue& c) { return c.copyWith({.title = std::string("New"), .volume = 0.5}); };
  state->onCueMenuSelected(1, "edit");
  loop.runUntilIdle();
  EXPECT_EQ(cueAt(1).title(), "New");
  EXPECT_TRUE(logged("EDIT", "🔄 Repreload após edição: \"New\""));
  const auto& calls = engine.calls;
  // Each search starts from the hit before it, which proves the order stop, unload, preload. Three
  // searches over the whole record would pass in any order.
  const auto stopAt = std::find(calls.begin(), calls.end(), "stop:b:0");
  ASSERT_NE(stopAt, calls.end());
  const auto unloadAt = std::find(stopAt, calls.end(), "unload:b");
  ASSERT_NE(unloadAt, calls.end());
  EXPECT_NE(std::find(unloadAt, calls.end(), "preload:b"), calls.end());
}

TEST_F(CueActionsTest, EditResultGoesToTheCueByItsIdAndUneditableKindsGiveTheirNotices) {
  load({cueOf("w", CueType::wait), cueOf("m", CueType::pluma), cueOf("v", CueType::vision)});
  bool moved = false;
  editorAnswer = [&](const SimpleCue& c) {
    // The list changes while the editor is open.
    if (!moved) {
      moved = true;
      // The wait cue goes from index 0 to 2 while its editor is open, so a result stored by place
      // would land on "m". The flag keeps this move to one.
      state->onReorder(0, 3);
    }
    return c.copyWith({.delayMs = std::int64_t{5000}});
  };
  state->editCueAt(0);
  loop.runUntilIdle();
  EXPECT_EQ(ids(), (std::vector<std::string>{"m", "v", "w"}));
  EXPECT_EQ(cueAt(2).delayMs(), 5000);
  EXPECT_EQ(cueAt(0).delayMs(), 0);

  // After the move "m" is at 0 and "v" at 1; for these kinds a notice takes the place of an
  // editor.
  state->editCueAt(0);
  EXPECT_EQ(banner(), "DC motor module unavailable in this version.");
  state->editCueAt(1);
  EXPECT_EQ(banner(), "Vision is unavailable in this version.");
}

TEST_F(CueActionsTest, KeyCommandDialogSavesThroughItsRules) {
  load({cueOf("k", CueType::keyCommand)});
  state->editCueAt(0);
  ASSERT_EQ(dialogs.keyRequests.size(), 1u);
  // The cue has no params, so the dialog opens with the default key and port. The answer then
  // passes through the save rules, which is why the unreadable port comes back as 9877.
  EXPECT_EQ(dialogs.keyRequests[0].keyName, "pagedown");
  EXPECT_EQ(dialogs.keyRequests[0].portText, "9877");
  dialogs.keyAnswer(KeyCommandDialogAnswer{"", "pagedown", "abc"});
  EXPECT_EQ(cueAt(0).title(), "⌨️ Page Down");
  EXPECT_EQ(cueAt(0).moduleParams()->at("port"), 9877);
}

TEST_F(CueActionsTest, TitleDialogsKeepTheTextAsTyped) {
  // Puts a playlist after the loaded "pl1", so the note of the turn-page cue has one to name.
  navigation.order = {"pl1", "pl2"};
  load({cueOf("u", CueType::unknown), cueOf("t", CueType::turnPage)});
  state->editCueAt(0);
  EXPECT_EQ(dialogs.textRequests.back().title, "Edit unknown");
  // The spaces stay, unlike in the name of an act divider, which is trimmed.
  dialogs.textAnswer(" spaced ");
  EXPECT_EQ(cueAt(0).title(), " spaced ");
  state->editCueAt(1);
  EXPECT_EQ(dialogs.textRequests.back().note, "➡ Next playlist: Next");
  EXPECT_EQ(dialogs.textRequests.back().noteColor, 0xFF64FFDAu);
}

TEST_F(CueActionsTest, DuplicatesGetFreshIdsEvenWithinOneMillisecond) {
  load({cueOf("a", CueType::audio, [](SimpleCue::Fields& f) {
          f.title = "Intro";
          f.moduleParams = std::make_shared<const Json>(Json{{"list", Json::array({Json{{"x", 1}}})}});
        }),
        cueOf("b")});
  state->moveNeedleTo(1, false);
  // The virtual clock stands still between the two copies, so both start from this same time.
  const std::string stamp = std::to_string(loop.wallNow());
  state->duplicateCueAt(0);
  state->duplicateCueAt(0);
  ASSERT_EQ(state->cues().size(), 4u);
  // A copy goes directly after its original, so the second one pushes the first to index 2. The
  // later id suffix and the later title number therefore come earlier in the list.
  EXPECT_EQ(cueAt(1).id(), "audio_copy_" + stamp + "_2");
  EXPECT_EQ(cueAt(2).id(), "audio_copy_" + stamp);
  EXPECT_EQ(cueAt(1).title(), "Intro 03");
  EXPECT_EQ(cueAt(2).title(), "Intro 02");
  EXPECT_EQ(*cueAt(2).moduleParams(), *cueAt(0).moduleParams());
  // Equal content but a different object: the copy has params of its own and shares none with the
  // original.
  EXPECT_NE(cueAt(2).moduleParams(), cueAt(0).moduleParams());
  EXPECT_EQ(needle(), 1);

  // The clock steps back onto the time of the first copy.
  loop.setWallNow(loop.wallNow() - 5);
  state->duplicateCueAt(3);
  loop.setWallNow(loop.wallNow() + 5);
  // The plain id and _2 are already taken for this time, so this copy needs yet another suffix.
  // The set is as large as the list only if no id occurs twice.
  state->duplicateCueAt(3);
  std::set<std::string> unique;
  for (const auto& c : state->cues()) unique.insert(c.id());
  EXPECT_EQ(unique.size(), state->cues().size());
}

}  // namespace
}  // namespace corvane
