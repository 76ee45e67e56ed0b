/*
 * Checks where the needle lands and what follows from its moves: preloading, error marks, the
 * switch to the next playlist and list scrolling. Needle positions count from 1 over all cells,
 * including dividers and hidden ones, while vectors and the engine's memory manager count from 0.
 * A move changes the position first, and preloads then finish on the virtual loop, so tests run or
 * advance it before reading the logs.
 */
#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

using NeedleTest = HomeTest;

TEST_F(NeedleTest, MovesLandOnVisibleCellsOnly) {
  struct Case {
    const char* name;
    std::vector<SimpleCue> cues;
    int to;
    int lands;
  };
  // A target that cannot be landed on passes to the next visible cell, wrapping to the first if
  // none follows. Numbers outside the list are clamped before that (9 of 2 gives 2, -3 gives 1),
  // and a list with nothing visible falls back to 1.
  const std::vector<Case> cases = {
      {"onto a divider", {cueOf("a"), divider("d"), cueOf("b")}, 2, 3},
      {"onto a divider at the end", {cueOf("a"), cueOf("b"), divider("d")}, 3, 1},
      {"onto a hidden cell", {cueOf("a"), hidden("h"), cueOf("b")}, 2, 3},
      {"past the end", {cueOf("a"), cueOf("b")}, 9, 2},
      {"before the start", {cueOf("a"), cueOf("b")}, -3, 1},
      {"nothing visible", {hidden("h"), divider("d"), hidden("i")}, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    load(c.cues);
    state->moveNeedleTo(c.to, true);
    loop.runUntilIdle();
    EXPECT_EQ(needle(), c.lands);
    // The playlist state must follow to the corrected position, not the requested one.
    EXPECT_EQ(playlistBloc->state().currentIndex(), c.lands);
  }
}

TEST_F(NeedleTest, BackStepsToTheNearestVisibleCellBeforeTheNeedleAndWraps) {
  load({cueOf("a"), divider("d"), cueOf("b"), cueOf("c")}, "pl1", [](HomeSettings& s) { s.flashOnGo = true; });
  // The needle starts at 1, so the first step back wraps to 4; later steps reach 3 and then 1,
  // skipping the divider at 2.
  state->goBack();
  EXPECT_EQ(needle(), 4);
  EXPECT_EQ(banner(), "Positioned: T-c");
  EXPECT_EQ(state->notices().flashType(), HomeCommandFlashType::back);
  state->goBack();
  EXPECT_EQ(needle(), 3);
  state->goBack();
  EXPECT_EQ(needle(), 1);
  EXPECT_TRUE(dispatchedIds().empty());

  build();
  // On an empty list the flash still acknowledges the command, but there is no position to
  // announce.
  load({}, "pl1", [](HomeSettings& s) { s.flashOnGo = true; });
  state->goBack();
  EXPECT_TRUE(state->notices().flashVisible());
  EXPECT_EQ(banner(), "");
}

TEST_F(NeedleTest, OnlyTheLastOfQuickMovesReportsItsPreparation) {
  std::vector<SimpleCue> cues;
  for (int i = 1; i <= 10; ++i) cues.push_back(cueOf("c" + std::to_string(i)));
  engine.preloadDelayMs = 300;
  load(cues);
  // Lets the preloads started by the load finish, so that the lines counted next belong to the
  // load and everything after them to the moves.
  loop.advance(1000);
  const auto before = logs("PRELOAD").size();
  // No time passes between these moves, while a preload takes 300 ms. The first three are
  // overtaken before they finish, and only c9 may report; its index is 8 in the memory manager.
  for (int p = 6; p <= 9; ++p) state->moveNeedleTo(p, false);
  loop.advance(1000);
  const auto after = logs("PRELOAD");
  EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<long>(before), after.end()),
            (std::vector<std::string>{"✅o. Pronto: T-c9"}));
  EXPECT_EQ(logs("PREPARE").back(), "Agulha em #9. Preparando célula para execução...");
  EXPECT_EQ(engine.memoryManager().currentIndex(), 8);
}

TEST_F(NeedleTest, AFailedPreloadMarksTheCellAndALaterSuccessClearsTheMark) {
  engine.failingPreloads = {"b"};
  load({cueOf("a"), cueOf("b"), cueOf("c")});
  state->moveNeedleTo(2, false);
  loop.runUntilIdle();
  EXPECT_TRUE(state->cues()[1].hasError());
  EXPECT_TRUE(playlistBloc->state().cues()[1].hasError());
  EXPECT_EQ(logs("PRELOAD"), (std::vector<std::string>{"✅o. Pronto: T-a", "❌O Falha: T-b"}));
  EXPECT_EQ(levelOf("PRELOAD", "❌O Falha: T-b"), LogLevel::error);
  engine.failingPreloads.clear();  // the file is back
  // Leaving the cell and coming back starts a new preload. Since the cell carries an error mark,
  // success is logged as recovered and the mark is cleared in both cue lists.
  state->moveNeedleTo(1, false);
  state->moveNeedleTo(2, false);
  loop.runUntilIdle();
  EXPECT_FALSE(state->cues()[1].hasError());
  EXPECT_TRUE(logged("PRELOAD", "✅o. Recuperado: T-b"));
}

TEST_F(NeedleTest, TheCellsAheadArePreloadedAndATurnPageWarmsTheNextPlaylist) {
  navigation.order = {"pl1", "pl2"};
  navigation.firstCues.emplace("pl2", cueOf("n1"));
  // The three cells ahead of a are w, b and tp, of which only b has audio to preload, hence the
  // count of 1. The cell far is fourth and stays out, while the turn-page cell brings in the first
  // cue of pl2.
  load({cueOf("a"), cueOf("w", CueType::wait), cueOf("b"), cueOf("tp", CueType::turnPage), cueOf("far")});
  EXPECT_TRUE(logged("LOOKAHEAD", "Precarregando 1 cues (lookahead=3)"));
  EXPECT_TRUE(engine.called("preload:b"));
  EXPECT_FALSE(engine.called("preload:far"));
  EXPECT_TRUE(engine.called("preload:n1"));
  EXPECT_TRUE(logged("TURNPAGE_WARM", "🔥 Preload warming: \"T-n1\" da próxima playlist"));
}

TEST_F(NeedleTest, ANextPlaylistThatCannotBeReadKeepsTheOpenOneAndSaysSoUntilDismissed) {
  navigation.order = {"pl1", "pl2"};
  repository.unreadable = {"pl2"};
  load({cueOf("a"), cueOf("b")});
  // GO on the last cell leads on to pl2, which cannot be read, so playlist and needle must stay as
  // they were.
  state->moveNeedleTo(2, false);
  go();
  loop.advance(150);
  EXPECT_EQ(state->document().currentPlaylistId(), "pl1");
  EXPECT_EQ(needle(), 2);
  EXPECT_EQ(banner(), "The new playlist could not be activated. Try again.");
  EXPECT_EQ(state->notices().bannerType(), NotificationType::urgent);
  // Ten more seconds show that this banner does not expire by itself.
  loop.advance(10'000);
  EXPECT_EQ(banner(), "The new playlist could not be activated. Try again.");
  state->dismissBanner();
  EXPECT_EQ(banner(), "");
}

TEST_F(NeedleTest, TheListScrollsTheNeedleTo40PercentOfItsHeight) {
  std::vector<SimpleCue> cues;
  for (int i = 0; i < 40; ++i) cues.push_back(cueOf("c" + std::to_string(i)));
  load(cues);
  // Drops the scrolling caused by the load, so the comparison sees this move alone. Position 10 is
  // row index 9, and 9 x 50 gives the 450 in the sum.
  view.moves.clear();
  state->moveNeedleTo(10, true);
  EXPECT_EQ(view.moves, (std::vector<std::string>{"animate:275:300"}));  // 450 + 25 - 200

  // Where the operator scrolled while the needle stayed, the list goes back there.
  state->recordListScroll(120);
  state->scrollToNeedle();
  EXPECT_EQ(view.moves.back(), "animate:120:100");

  // A snap to a row not built yet pages towards it, then snaps once it is built.
  view.offset = 0;
  // Position 16 is row index 15, outside the built rows 0 to 9, so its exact place cannot be used
  // yet.
  view.builtRange = std::pair{0, 9};
  state->moveNeedleTo(16, false);
  state->scrollToNeedle(true);
  EXPECT_EQ(view.moves.back(), "jump:500");
  // The new range includes row 15. The test runs the deferred frame callback by hand, and it makes
  // the final jump.
  view.builtRange = std::pair{8, 19};
  ASSERT_EQ(view.frames.size(), 1u);
  view.frames.front()();
  EXPECT_EQ(view.moves.back(), "jump:575");  // 500 + (15 x 50 - 500) + 25 - 200
}

}  // namespace
}  // namespace corvane
