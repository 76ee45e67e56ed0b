/*
 * Drives GO on the home screen on a virtual clock and checks which cues are dispatched, where the
 * needle ends up and what is logged or shown. A typical test loads a list, places the needle,
 * presses GO and advances the clock to the millisecond at which a step is due. Dispatching a plain
 * cell happens at once, while the needle's move, cascades and page turns hang on timers or awaited
 * loads, so a STOP in between can still cancel them. Needle positions are 1-based, cue indexes
 * 0-based.
 */
#include <gtest/gtest.h>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

using GoTest = HomeTest;

// Starts the sound in the engine directly, past GO and the dispatcher, so a test can have a
// sounding cell without adding to the dispatched ids.
void play(HomeTest& t, const std::string& id) {
  t.start(t.engine.play(id, {}));
  t.loop.runUntilIdle();
}

// The first case meets two conditions for refusal at once, learn mode and a protected sound. Its
// empty banner shows that learn mode is asked first, since the protected cue on its own would have
// raised the message of the second case.
TEST_F(GoTest, RefusesInItsFixedOrder) {
  struct Case {
    const char* name;
    std::function<void(HomeTest&)> arrange;
    std::string banner;
    bool learned = false;
  };
  const auto protectedCue = [](SimpleCue::Fields& f) { f.protectUntilFinished = true; };
  const std::vector<Case> cases = {
      {"learn mode wins over everything",
       [&](HomeTest& t) {
         t.load({cueOf("p", CueType::audio, protectedCue), cueOf("b")});
         play(t, "p");
         t.learnMode.listening = true;
       },
       "", true},
      {"a protected cue still sounds",
       [&](HomeTest& t) {
         t.load({cueOf("p", CueType::audio, protectedCue), cueOf("b")});
         play(t, "p");
       },
       "GO ignored: T-p must finish. STOP remains available."},
      {"the list is not loaded yet",
       [](HomeTest& t) {
         // The list is applied directly instead of through load(), which would also mark the data
         // as loaded and so remove the condition under test.
         spawn(t.state->applyLoadedPlaylist("pl1", {cueOf("a")}));
         t.loop.runUntilIdle();
       },
       ""},
      {"a cell uses the next delay",
       [](HomeTest& t) {
         t.load({cueOf("a"), cueOf("b", CueType::audio, [](auto& f) { f.nextDelayMs = 500; })});
       },
       "Este show usa o encadeamento experimental DEV. Reative Melhorias de palco (DEV); os dados foram "
       "preservados."},
      {"the list is empty", [](HomeTest& t) { t.load({}); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    learnMode = {};
    c.arrange(*this);
    // Counted after the arrangement, so the comparison covers this GO alone.
    const std::size_t before = dispatcher->dispatched.size();
    EXPECT_EQ(go(), false);
    EXPECT_EQ(dispatcher->dispatched.size(), before);
    EXPECT_EQ(banner(), c.banner);
    EXPECT_EQ(learnMode.learned.size(), c.learned ? 1u : 0u);
    // The engine outlives the rebuilt state object, so the protected sound must be ended here or
    // it would refuse the GO of the following cases.
    guardian.cancelAllPlays();
    start(engine.stop("p", 0));
    loop.runUntilIdle();
  }
}

TEST_F(GoTest, EmptyListFlashesAndAStepOnItFlashesToo) {
  load({}, "pl1", [](HomeSettings& s) { s.flashOnGo = true; });
  EXPECT_EQ(go(), false);
  EXPECT_TRUE(state->notices().flashVisible());
  loop.advance(200);
  EXPECT_FALSE(state->notices().flashVisible());
  // An empty list makes go() answer false but goStep() answer true; both flash.
  auto stepped = start(state->goStep());
  loop.runUntilIdle();
  EXPECT_EQ(*stepped, true);
  EXPECT_TRUE(state->notices().flashVisible());
}

TEST_F(GoTest, ASecondGoSoonerThanTheMinimumIntervalIsDroppedSilentlyButScrolls) {
  load({cueOf("a"), cueOf("b"), cueOf("c")}, "pl1", [](HomeSettings& s) { s.minGoInterval = 0.25; });
  EXPECT_EQ(go(), true);
  loop.advance(100);
  // Drops the scrolls of the first GO, so a move found below can come from the refused one alone.
  view.moves.clear();
  view.offset = 400;  // the operator scrolled away
  EXPECT_EQ(go(), false);
  EXPECT_FALSE(view.moves.empty());
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(banner(), "");
  // The dropped press at 100 ms does not restart the interval: this one comes 250 ms after the
  // accepted GO but just 150 ms after the dropped one, and it runs.
  loop.advance(150);  // 250 ms after the first
  EXPECT_EQ(go(), true);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(logs("TIMING").size(), 2u);
}

TEST_F(GoTest, TheCueLeavesBeforeTheScreenRedrawsAndOneTurnRedrawsOnce) {
  load({cueOf("a"), cueOf("b")}, "pl1", [](HomeSettings& s) { s.flashOnGo = true; });
  int rebuilds = 0;
  std::size_t dispatchedAtFirstRebuild = 0;
  bool flashShownAtFirstRebuild = false;
  Subscription sub = state->listen([&] {
    // What the first redraw sees is recorded inside the callback, because afterwards the order of
    // dispatch and redraw could no longer be told.
    if (++rebuilds == 1) {
      dispatchedAtFirstRebuild = dispatcher->dispatched.size();
      flashShownAtFirstRebuild = state->notices().flashVisible();
    }
  });
  view.moves.clear();
  // Spawned without the go() helper, which would run the loop until idle and let the redraw and
  // the scroll happen before the checks below.
  spawn(discarding(state->go()));
  // Within the GO's own turn: the cue is dispatched, the flash is on, nothing has redrawn and
  // the list has not been asked to scroll yet.
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(state->notices().flashVisible());
  EXPECT_EQ(rebuilds, 0);
  EXPECT_TRUE(view.moves.empty());
  loop.runUntilIdle();
  EXPECT_GE(rebuilds, 1);
  EXPECT_EQ(dispatchedAtFirstRebuild, 1u);
  EXPECT_TRUE(flashShownAtFirstRebuild);

  // Many changes in one turn: one redraw after it.
  rebuilds = 0;
  // The two toggles cancel each other out, yet with the grid change they still ask for three
  // redraws, which must merge into one.
  state->togglePresentationMode();
  state->togglePresentationMode();
  state->setGridMode(true);
  EXPECT_EQ(rebuilds, 0);
  loop.runUntilIdle();
  EXPECT_EQ(rebuilds, 1);
  // The callback holds references to this test's locals, so it is cut off before they go out of
  // scope.
  sub.cancel();
}

TEST_F(GoTest, AWallClockStepBackNeitherHoldsUpGoNorSwallowsStop) {
  load({cueOf("a"), cueOf("b"), cueOf("c")}, "pl1", [](HomeSettings& s) { s.minGoInterval = 0.25; });
  EXPECT_EQ(go(), true);
  // Setting the wall clock back an hour leaves the loop's own time running. An interval measured
  // on the wall clock would see a negative gap here and refuse GO for about an hour.
  loop.setWallNow(loop.wallNow() - 3'600'000);  // a time sync during the show
  loop.advance(300);
  EXPECT_EQ(go(), true);
  stop();
  loop.setWallNow(loop.wallNow() - 3'600'000);
  loop.advance(250);
  // The second STOP follows the first by 250 ms of loop time but minus an hour of wall time. The
  // epoch going up by exactly one shows that it was carried out and not taken for a repeat.
  const auto epoch = state->delayEpoch();
  stop();
  EXPECT_EQ(state->delayEpoch(), epoch + 1);
}

TEST_F(GoTest, TheNeedleMovesOn150MsLaterPastDividersAndHiddenCells) {
  load({cueOf("a"), divider("d"), hidden("h"), cueOf("b")});
  go();
  // Checked one millisecond either side of the delay. The next stop is position 4, since the
  // divider at 2 and the hidden cell at 3 are passed over.
  loop.advance(149);
  EXPECT_EQ(needle(), 1);
  loop.advance(1);
  EXPECT_EQ(needle(), 4);
  go();
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(GoTest, GoPassesOverDividersHiddenAndVisionCells) {
  load({divider("d"), hidden("h"), cueOf("v", CueType::vision), cueOf("a"), cueOf("b")});
  go();
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));
  // The needle is first brought to the cell that runs, position 4, and moves on from there after
  // the usual 150 ms.
  EXPECT_EQ(needle(), 4);
  EXPECT_TRUE(logged("GO_VISION", "Vision indisponível nesta versão — pulando \"T-v\"."));
  loop.advance(150);
  EXPECT_EQ(needle(), 5);
  // A cell that became a divider under the needle is passed over with its own line.
  build();
  load({cueOf("a"), cueOf("b"), cueOf("c")});
  // The needle is placed before the cell is replaced, so the divider appears under a needle
  // already resting there. Position 2 is index 1. The rebuild began a fresh dispatch record, which
  // is why "c" stands alone below.
  state->moveNeedleTo(2, false);
  state->replaceCueAt(1, divider("d"));
  go();
  EXPECT_TRUE(logged("GO_ACT_DIVIDER", "🎭 Separador de Ato \"T-d\" — pulando para próxima cue..."));
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"c"}));
}

TEST_F(GoTest, AHiddenCellFollowedOnlyByDividersEndsTheListWithoutRunningTheFirstCell) {
  load({cueOf("a"), cueOf("b"), cueOf("c"), divider("d1"), divider("d2")});
  hideUnderNeedle(3);
  // The GO counts as accepted although nothing ran: it reached the end of the list, and with no
  // next playlist the needle goes home to 1. The long advance afterwards would expose a delayed
  // run of the first cell.
  EXPECT_EQ(go(), true);
  EXPECT_TRUE(dispatchedIds().empty());
  EXPECT_EQ(needle(), 1);
  loop.advance(1000);
  EXPECT_TRUE(dispatchedIds().empty());
}

TEST_F(GoTest, ALockedCellRunsWithoutTheNeedleMoving) {
  load({cueOf("a", CueType::audio, [](auto& f) { f.isLocked = true; }), cueOf("b")});
  go();
  loop.advance(500);
  EXPECT_EQ(needle(), 1);
  EXPECT_TRUE(logged("GO_LOCK", " Célula TRAVADA. Executando sem avançar."));
  // The second GO finds the needle on the same cell and runs it again, so a locked cell can be
  // repeated at will.
  go();
  loop.advance(500);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a", "a"}));
}

// Waiting 500 ms goes well past the 150 ms after which an ordinary cell would have let the needle
// move, so an unchanged position means that no move was scheduled.
TEST_F(GoTest, PauseAndStopPlayCellsLeaveTheNeedleWhereItIs) {
  load({cueOf("p", CueType::pause), cueOf("s", CueType::stopPlay), cueOf("c")});
  go();
  loop.advance(500);
  EXPECT_EQ(needle(), 1);
  EXPECT_TRUE(logged("GO_PAUSE", "⏸️ Célula Pause - Agulha NÃO avança automaticamente"));
  state->moveNeedleTo(2, false);
  go();
  loop.advance(500);
  EXPECT_EQ(needle(), 2);
  EXPECT_TRUE(logged("GO_STOP_PLAY", "⏹▶ StopPlay - Agulha gerenciada internamente"));
}

TEST_F(GoTest, AStopWithin150MsKeepsTheNeedleOnTheCellThatRan) {
  load({cueOf("a"), cueOf("b")});
  go();
  // The move is due at 150 ms; the STOP at 100 ms cancels it, and the later advance proves that it
  // does not come late.
  loop.advance(100);
  stop();
  loop.advance(500);
  EXPECT_EQ(needle(), 1);
}

TEST_F(GoTest, TheLastCellSendsTheNeedleHomeWithoutANextPlaylist) {
  load({cueOf("a"), cueOf("b")});
  state->moveNeedleTo(2, false);
  go();
  loop.advance(150);
  EXPECT_EQ(needle(), 1);
}

TEST_F(GoTest, TheLastCellTurnsToTheNextPlaylistAndRunsItsFirstVisibleCell) {
  navigation.order = {"pl1", "pl2"};
  repository.playlists["pl2"] = {divider("d2"), cueOf("x"), cueOf("y")};
  load({cueOf("a"), cueOf("b")});
  state->moveNeedleTo(2, false);
  go();
  // The needle's delay ends at 150 ms and, on the last cell, turns the page instead of moving. The
  // further 50 ms give the new playlist's first cell time to start.
  loop.advance(150);
  loop.advance(50);
  EXPECT_EQ(state->document().currentPlaylistId(), "pl2");
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"b", "x"}));
  EXPECT_TRUE(logged("SHOW_NAV", "📖 Avançando para playlist \"Next\" (ID: pl2)"));
  EXPECT_EQ(banner(), "Positioned at: Next");
  EXPECT_EQ(indexSaves, (std::vector<std::string>{"pl2"}));
  // The needle was on "x" at position 2, after the divider, and moves to "y" under the ordinary
  // delay.
  loop.advance(150);
  EXPECT_EQ(needle(), 3);
}

// A page turn reached from inside a GO step finds the re-entry guard held by that step; the
// new playlist's first cell must still run, once, as soon as the step lets go.
TEST_F(GoTest, EveryPageTurnFromInsideAStepRunsTheFirstCellOnce) {
  struct Case {
    const char* name;
    std::vector<SimpleCue> cues;
    int needle;
    bool hideNeedleCell;
    std::string firstRun;  // dispatched in the old playlist before the turn, "" for none
  };
  const auto instant = [](SimpleCue::Fields& f) { f.triggerNextInstant = true; };
  const std::vector<Case> cases = {
      {"end of the list", {cueOf("a"), cueOf("z")}, 2, true, ""},
      {"an instant chain reaching the end",
       {cueOf("a"), cueOf("i1", CueType::audio, instant), cueOf("i2")},
       2,
       false,
       "i2"},
      {"a turn-page cell", {cueOf("a"), cueOf("tp", CueType::turnPage)}, 2, false, "tp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    navigation.order = {"pl1", "pl2"};
    repository.playlists["pl2"] = {cueOf("x"), cueOf("y")};
    load(c.cues);
    // Scripted after build(), which brings a new dispatcher. The other two cases have no cell with
    // this id, so the entry does not touch them.
    dispatcher->results.emplace("tp", CueActionDeferred{TurnPageAction{}});
    if (c.hideNeedleCell) {
      // A hidden last cell makes GO run off the end within the step itself, whereas a visible one
      // would turn the page from the later needle timer, outside the guard.
      hideUnderNeedle(c.needle);
    } else {
      state->moveNeedleTo(c.needle, false);
    }
    go();
    loop.advance(500);
    EXPECT_EQ(state->document().currentPlaylistId(), "pl2");
    EXPECT_EQ(dispatcher->count("x"), 1u);
    if (!c.firstRun.empty()) {
      EXPECT_EQ(dispatcher->count(c.firstRun), 1u);
    }
    // A blocked re-entry would log here and lose the first cell; a guard left set would make later
    // GOs bounce.
    EXPECT_TRUE(logs("GO_GUARD").empty());
    EXPECT_FALSE(state->homeState().goLogicRunning());
  }
}

TEST_F(GoTest, AStopWhileThePageTurnsStartsNothingInTheNewPlaylist) {
  navigation.order = {"pl1", "pl2"};
  repository.playlists["pl2"] = {cueOf("x")};
  load({cueOf("a")});
  go();
  // Loads are held before the 150 ms run out, so the page turn hangs halfway when the STOP
  // arrives. After the release the playlist still opens, but its first cell must not run.
  repository.holdLoads = true;
  loop.advance(150);
  stop();
  repository.releaseLoads();
  loop.advance(500);
  EXPECT_EQ(state->document().currentPlaylistId(), "pl2");
  EXPECT_EQ(dispatcher->count("x"), 0u);
}

TEST_F(GoTest, AGoWhileAStepRunsIsDroppedWithAWarning) {
  navigation.order = {"pl1", "pl2"};
  repository.playlists["pl2"] = {cueOf("x")};
  load({cueOf("a"), cueOf("z")});
  hideUnderNeedle(2);
  repository.holdLoads = true;
  auto first = start(state->go());
  loop.runUntilIdle();
  // The first GO is suspended on the held load and so still owns the guard when the second one
  // arrives.
  EXPECT_FALSE(first->has_value());
  EXPECT_EQ(go(), false);
  EXPECT_EQ(logs("GO_GUARD"), (std::vector<std::string>{"Re-entrada bloqueada em _executeGoLogic. Ignorando."}));
  EXPECT_EQ(levelOf("GO_GUARD"), LogLevel::warn);
  repository.releaseLoads();
  loop.advance(100);
  EXPECT_EQ(*first, true);
  EXPECT_EQ(dispatcher->count("x"), 1u);
}

TEST_F(GoTest, AnErrorInsideTheStepIsReportedAndReleasesTheGuard) {
  load({cueOf("a"), cueOf("z")});
  // With the needle's cell hidden, GO has to ask for the next playlist inside the step, which is
  // where the scripted error is thrown.
  hideUnderNeedle(2);
  navigation.throwOnNext = true;
  EXPECT_EQ(go(), false);
  EXPECT_EQ(logs("GO_CRITICAL"), (std::vector<std::string>{"Erro crítico na execução: show library unreadable"}));
  EXPECT_EQ(banner(), "Execution error. The system has recovered.");
  navigation.throwOnNext = false;
  // A GO that runs afterwards is the proof that the guard was released on the error path.
  state->moveNeedleTo(1, false);
  EXPECT_EQ(go(), true);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));
}

TEST_F(GoTest, AnInstantChainStartsWithItsFirstCellsDelayAndMovesTheNeedleAtOnce) {
  // The inner function copies the delay, because it is called after this one has returned.
  const auto chained = [](std::int64_t delay) {
    return [delay](SimpleCue::Fields& f) {
      f.triggerNextInstant = true;
      f.delayMs = delay;
    };
  };
  load({cueOf("a", CueType::audio, chained(2000)), cueOf("b", CueType::audio, chained(500)),
        cueOf("c", CueType::audio, [](auto& f) { f.delayMs = 300; }), cueOf("d")});
  go();
  // The needle lands behind the whole chain at once, while the sounds are still waiting. The first
  // cell's 2000 ms delays the chain, and the others add their own delay to it: "c" is due at 2000
  // + 300 and "b" at 2000 + 500, so "c" leaves before "b" despite the list order.
  EXPECT_EQ(needle(), 4);
  EXPECT_TRUE(logged("INSTANT_CHAIN", "⚡ Disparo Simultâneo: células #1 → #3 (3 células)"));
  loop.advance(1999);
  EXPECT_TRUE(dispatchedIds().empty());
  loop.advance(1);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));
  loop.advance(300);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a", "c"}));
  loop.advance(200);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(GoTest, ALoopingCellWithTheInstantTriggerStartsNoChain) {
  // A loop has no natural end, and here looping takes precedence over the instant trigger: the
  // cell runs alone.
  load({cueOf("a", CueType::audio,
              [](auto& f) {
                f.loop = true;
                f.triggerNextInstant = true;
              }),
        cueOf("b")});
  go();
  loop.advance(1000);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(logs("INSTANT_CHAIN").empty());
}

TEST_F(GoTest, ACommandCellWithTriggerNextRunsTheNextCell50MsLaterIgnoringItsDelay) {
  load({cueOf("s", CueType::stop, [](auto& f) { f.triggerNext = true; }),
        cueOf("b", CueType::audio, [](auto& f) { f.delayMs = 3000; }), cueOf("c")});
  go();
  EXPECT_TRUE(logged("EXEC_CHAIN", "Trigger Next ativado (comando). Disparando próxima em cascata."));
  // "b" has a delay of 3000 ms of its own, yet it leaves at 50 ms because the cascade passes over
  // that delay.
  loop.advance(49);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"s"}));
  loop.advance(1);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"s", "b"}));
  // A STOP inside the 50 ms cancels the cascade.
  build();
  load({cueOf("s", CueType::volume, [](auto& f) { f.triggerNext = true; }), cueOf("b")});
  go();
  loop.advance(20);
  panic();
  loop.advance(500);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"s"}));
}

TEST_F(GoTest, EveryResultKindGetsItsReaction) {
  load({cueOf("skip", CueType::audio), divider("d"), cueOf("fail", CueType::servo), cueOf("ok", CueType::pluma),
        cueOf("pause", CueType::pause), cueOf("vis", CueType::vision), cueOf("end")});
  dispatcher->results.emplace("skip", CueActionSkipped{});
  dispatcher->results.emplace("fail", CueActionFailed{"sem módulo"});
  dispatcher->results.emplace("pause", CueActionPauseActivated{{"x1", "x2"}});
  dispatcher->results.emplace("vis", CueActionDeferred{VisionUnavailableAction{"no"}});
  // Runs one cell by its 0-based index without GO. The outer optional is filled once the task has
  // finished and the inner one is the result of the dispatch itself; value() throws if either is
  // missing.
  const auto run = [&](int index) {
    auto out = start(state->dispatchCue(index));
    loop.runUntilIdle();
    return out->value().value();
  };

  EXPECT_TRUE(run(0).is<CueActionSkipped>());
  EXPECT_TRUE(logged("EXEC_ACTION", "⏭️ Cue pulada (audio): \"T-skip\""));
  EXPECT_EQ(needle(), 3);                 // past the divider that followed
  EXPECT_EQ(dispatcher->count("d"), 1u);  // which was dispatched in turn

  EXPECT_TRUE(run(2).is<CueActionFailed>());
  EXPECT_TRUE(logged("EXEC_ACTION", "Falha na execução: sem módulo"));
  EXPECT_EQ(banner(), "T-fail: falhou — sem módulo");
  EXPECT_EQ(state->notices().bannerType(), NotificationType::error);

  // No result is scripted for this id, so the dispatcher's default answer is what counts as
  // completed.
  EXPECT_TRUE(run(3).is<CueActionCompleted>());
  EXPECT_TRUE(logged("EXEC_ACTION", "✅ Ação completada para T-ok"));
  EXPECT_EQ(banner(), "T-ok: confirmado pelo módulo");

  run(4);
  EXPECT_TRUE(logged("EXEC_ACTION", "⏸️ Pause ativado - 2 áudios pausados: [x1, x2]"));
  EXPECT_TRUE(state->homeState().isPauseCellActive());
  EXPECT_EQ(state->homeState().pausedTargetIds(), (std::vector<std::string>{"x1", "x2"}));

  run(5);
  EXPECT_TRUE(logged("EXEC_VISION", "Vision indisponível nesta versão — cue \"T-vis\" ignorada."));
  EXPECT_EQ(banner(), "Vision is unavailable in this version.");
}

TEST_F(GoTest, ATurnPageResultWithoutANextPlaylistSaysItIsTheEnd) {
  // No playlist order is given, so the search for a next one comes back empty and the screen stays
  // where it is.
  load({cueOf("tp", CueType::turnPage), cueOf("b")});
  dispatcher->results.emplace("tp", CueActionDeferred{TurnPageAction{}});
  go();
  EXPECT_TRUE(logged("EXEC_TURN_PAGE", "Y\"\" Virar Página: procurando próxima playlist no show ativo..."));
  EXPECT_EQ(banner(), "last playlist of the show — end of performance!");
  EXPECT_EQ(state->document().currentPlaylistId(), "pl1");
}

TEST_F(GoTest, AnExceptionOfTheDispatcherBecomesAFailure) {
  load({cueOf("a"), cueOf("b")});
  dispatcher->throwOnDispatch = true;
  // The GO itself still counts as done and the needle moves on as usual, so one failing cue does
  // not hold up the show.
  EXPECT_EQ(go(), true);
  EXPECT_TRUE(logged("EXEC_ACTION", "Falha na execução: dispatcher exploded"));
  loop.advance(150);
  EXPECT_EQ(needle(), 2);
}

TEST_F(GoTest, APanelTapRunsTheCellAloneAndATapOnASoundingCellResetsIt) {
  load({cueOf("a"), cueOf("b"), cueOf("c")});
  state->setGridMode(true);
  state->handlePanelTap(1);
  loop.runUntilIdle();
  loop.advance(500);
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(needle(), 1);
  EXPECT_TRUE(logged("EXEC_CUE", "Modo Painel: Execução direta e isolada."));
  // The cell has to sound before the second tap, which then stops it with a fade of 0 and does not
  // dispatch it again.
  play(*this, "b");
  state->handlePanelTap(1);
  loop.runUntilIdle();
  EXPECT_TRUE(engine.called("stop:b:0"));
  EXPECT_TRUE(logged("PANEL_AUDIO", "Toque em áudio ativo: parando \"T-b\" para reset."));
  EXPECT_EQ(dispatchedIds().size(), 1u);
}

}  // namespace
}  // namespace corvane
