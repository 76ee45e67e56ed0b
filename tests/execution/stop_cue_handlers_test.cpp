/*
 * Runs stop and stop-play cues through the dispatcher and checks what reaches each output. A test
 * fills host.cueList, sets up what is playing or which modules report, calls dispatchAt with a
 * zero-based index, then compares the recorded calls. Calls are recorded as text such as
 * "stopCue:a:1.5" (verb, cue, fade), with "*" standing for everything, so order and fades are
 * checked together. The recorders keep growing within a test, so one that dispatches repeatedly
 * must clear them before comparing. The second half covers stop-play, which stops its target and
 * starts the next cell, or arms a loop exit instead.
 */
#include <gmock/gmock.h>

#include "app/execution/servo_cue_handler.h"
#include "app/execution/stop_play_cue_handler.h"
#include "tests/execution/cue_execution_fixture.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StopCueTest : public CueExecutionTest {
 protected:
  // The default fade of 1.5 is what the stop-all tests expect at the end of "stop:*:1.5" and
  // "stopCue:a:1.5".
  SimpleCue stopAll(double fade = 1.5) {
    return makeCue("stop", CueType::stop, [&](auto& f) {
      f.targetAll = true;
      f.fadeOut = fade;
    });
  }
};

// With no sound to stop one by one, the engine gets a single panic stop. The companion and the
// lamps are still told to stop, because this computer's idle engine says nothing about them.
TEST_F(StopCueTest, StopAllWithNothingPlayingPanicsAndStillTidiesTheScreen) {
  host.cueList = {stopAll()};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  EXPECT_THAT(host.calls, ElementsAre("clearCueProgress:stop", "reset", "flash", "clearAllCueProgress", "refresh"));
  EXPECT_THAT(engine.calls, ElementsAre("panicStopAll"));
  EXPECT_THAT(mirror.calls, ElementsAre("stop:*:1.5"));
  EXPECT_THAT(lamp.calls, ElementsAre("stop:*:1.5"));
  EXPECT_THAT(host.notices, IsEmpty());
}

TEST_F(StopCueTest, StopAllStopsEverySoundAndEveryAudioModuleInOrder) {
  // The arguments are control id, module index, type and, for 31, an offline flag. The ids 30 and
  // 32 come back in the sent commands below.
  client.controlList = {control(30, 1, OstrandModuleType::audio), control(31, 2, OstrandModuleType::audio, false),
                        control(32, 3, OstrandModuleType::servo)};
  // The engine reports a and b and the host reports b and c. The stop works on the union, so b,
  // known to both, must be stopped once and not twice.
  engine.playingIds = {"a", "b"};
  host.activeIds = {"b", "c"};
  // A lamp that does not confirm must not fail the cue: the result stays completed and the trouble
  // shows as one error notice.
  lamp.stopReaches = false;
  host.cueList = {stopAll()};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  EXPECT_THAT(host.calls, ElementsAre("clearCueProgress:stop", "reset", "stopCue:a:1.5", "stopCue:b:1.5",
                                      "stopCue:c:1.5", "flash", "clearAllCueProgress", "refresh"));
  // The panic stop belongs to the case with nothing playing. Here it would cut the sounds off and
  // defeat the 1.5 fade.
  EXPECT_THAT(engine.callsStartingWith("panic"), IsEmpty());
  std::vector<std::pair<CorvaneModuleCommand, int>> sent;
  for (const auto& s : client.sent) sent.emplace_back(s.command, s.controlId);
  // The servo stop of the module stop-alls comes first; the offline audio module gets nothing.
  EXPECT_THAT(sent, ElementsAre(std::pair{CorvaneModuleCommand::servoStop, 32},
                                std::pair{CorvaneModuleCommand::audioStop, 30}));
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].message, "Luz não confirmou a parada.");
  EXPECT_TRUE(host.notices[0].flags.isError);
}

TEST_F(StopCueTest, StopAllCancelsPlaysStillWaitingOnTheGuardian) {
  // A play that gets no reply stays in flight at the guardian, which is the state the stop has to
  // cancel.
  engine.playReplies["song"] = ScriptedAudioEngine::PlayReply::silence;
  host.cueList = {makeCue("song", CueType::audio), stopAll()};
  dispatchAt(0);
  // Proves there is an attempt to cancel; without it the later check for zero could pass for
  // nothing.
  ASSERT_EQ(guardian.playAttemptsInFlight(), 1u);
  dispatchAt(1);
  EXPECT_EQ(guardian.playAttemptsInFlight(), 0u);
  EXPECT_TRUE(host.logged("EXEC_ACTION", "Play ignorado/interrompido: \"Cue song\""));
}

// Each row puts its target, always with id "t", at index 0 and a stop cue with fade 2 at index 1,
// then dispatches just the stop. The target itself is not started, so what to stop has to come
// from the cue's own fields.
TEST_F(StopCueTest, StopsEachTargetByItsKind) {
  // Module indexes are 1 for the motor, 4 for the servo and 2 for audio; the rows name them in
  // their parameters. No row targets the servo, so a servoStop in any row would be a stop sent too
  // widely.
  client.controlList = {control(10, 1, OstrandModuleType::pluma), control(20, 4, OstrandModuleType::servo),
                        control(30, 2, OstrandModuleType::audio)};
  struct Row {
    const char* name;
    SimpleCue target;
    std::vector<std::string> hostCalls, mirrorCalls, lampCalls;
    std::vector<CorvaneModuleCommand> commands;
  };
  const std::vector<Row> table = {
      {"local sound", makeCue("t", CueType::audio), {"clearCueProgress:t", "stopCue:t:2"}, {}, {}, {}},
      {"mirrored sound: companion and here",
       makeCue("t", CueType::audio,
               [](auto& f) {
                 // This parameter is the sole difference from the row above, and it adds the
                 // companion's stop without replacing the local one.
                 f.moduleParams = params({{"soundMirrorEnabled", true}});
               }),
       {"clearCueProgress:t", "stopCue:t:2"},
       {"stop:t:2"},
       {},
       {}},
      // An unmigrated audio-module cue may have fallen back to this computer or the companion:
      // it is stopped everywhere, not only on the module.
      {"legacy audio-module sound",
       makeCue("t", CueType::audio,
               [](auto& f) {
                 // Index 2 matches control 30, so the module gets audioStop on top of the two
                 // other stops.
                 f.moduleParams = params({{"audioModuleEnabled", true}, {"module_index", 2}});
               }),
       {"clearCueProgress:t", "stopCue:t:2"},
       {"stop:t:2"},
       {},
       {CorvaneModuleCommand::audioStop}},
      {"legacy sound whose module is not reported",
       makeCue("t", CueType::audio,
               [](auto& f) {
                 // Control id 99 matches none of 10, 20 and 30, so no command can be addressed.
                 // The computer and the companion must be stopped all the same.
                 f.moduleParams = params({{"audioModuleEnabled", true}, {"moduleControlId", 99}});
               }),
       {"clearCueProgress:t", "stopCue:t:2"},
       {"stop:t:2"},
       {},
       {}},
      {"motor cue not running: its named motor coasts",
       makeCue("t", CueType::pluma,
               [](auto& f) {
                 // Index 1 leads to control 10. As the cue is not running, the motor has to be
                 // found through this parameter and not through a record of a running move.
                 f.moduleParams = params({{"moduleIndex", 1}});
               }),
       {"clearCueProgress:t"},
       {},
       {},
       {CorvaneModuleCommand::coast}},
      {"lamp scene", makeCue("t", CueType::light), {"clearCueProgress:t"}, {}, {"stop:t:2"}, {}},
      {"wait cell: nothing", makeCue("t", CueType::wait), {"clearCueProgress:t"}, {}, {}, {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    // The four recorders add up across dispatches; without clearing them a row would also see the
    // calls of the rows before it.
    host.calls.clear();
    mirror.calls.clear();
    lamp.calls.clear();
    client.sent.clear();
    host.cueList = {row.target, makeCue("stop", CueType::stop, [](auto& f) {
                      f.targetId = "t";
                      f.fadeOut = 2;
                    })};
    EXPECT_EQ(dispatchAt(1), CueActionResult::completed());
    host.calls.erase(host.calls.begin());  // the dispatcher's own clearCueProgress:stop
    EXPECT_EQ(host.calls, row.hostCalls);
    EXPECT_EQ(mirror.calls, row.mirrorCalls);
    EXPECT_EQ(lamp.calls, row.lampCalls);
    std::vector<CorvaneModuleCommand> commands;
    // Compares the command kinds and their order; control ids are left out of this check.
    for (const auto& s : client.sent) commands.push_back(s.command);
    EXPECT_EQ(commands, row.commands);
  }
}

TEST_F(StopCueTest, ListedTargetsWinOverTheSingleTargetAndMissingIdsAreIgnored) {
  host.cueList = {makeCue("a", CueType::audio), makeCue("b", CueType::audio), makeCue("c", CueType::audio),
                  makeCue("stop", CueType::stop, [](auto& f) {
                    // The stops follow the order of this list, c before a, not the order of the
                    // cue list. The unknown id "gone" leaves no trace, not even a
                    // clearCueProgress, and b is left alone because the list takes precedence.
                    f.targetIds = {"c", "gone", "a"};
                    f.targetId = "b";
                  })};
  dispatchAt(3);
  // The stop cue sets no fade here, which arrives as 0.
  EXPECT_THAT(host.calls, ElementsAre("clearCueProgress:stop", "clearCueProgress:c", "stopCue:c:0",
                                      "clearCueProgress:a", "stopCue:a:0"));
}

TEST_F(StopCueTest, AServoTargetThatEndedEarlierStillGetsItsStop) {
  client.controlList = {control(20, 4, OstrandModuleType::servo)};
  host.cueList = {
      makeCue("servo", CueType::servo,
              [](auto& f) {
                // A single step to angle 90, short enough to be over within the time advanced
                // below.
                f.moduleParams =
                    params({{"moduleIndex", 4}, {"pin", 5}, {"steps", Json::array({{{"angle", 90}, {"speed", 100}}})}});
              }),
      makeCue("stop", CueType::stop, [](auto& f) { f.targetId = "servo"; })};
  ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
  loop.advance(10'000);
  // Makes sure the handler has dropped the cue, so the stop cannot rely on a running entry.
  ASSERT_FALSE(dispatcher->servoHandler().isRunning("servo"));
  // Drops the commands sent by the play itself, so that the one counted below belongs to the stop.
  client.sent.clear();
  dispatchAt(1);
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].command, CorvaneModuleCommand::servoStop);
  // Pin 5 comes from the parameters of the finished cue. A servo may still be held or moving after
  // its cue has ended, hence a stop with priority.
  EXPECT_EQ(client.sent[0].args.pin, 5);
  EXPECT_TRUE(client.sent[0].args.priority);
}

class StopPlayTest : public CueExecutionTest {
 protected:
  // fadeOut goes to the stopped target, seen as "stopCue:playing:1", while fadeIn travels as the
  // override of the first cell started.
  static SimpleCue stopPlay(std::string target = "playing") {
    return makeCue("sp", CueType::stopPlay, [&](auto& f) {
      f.targetId = target;
      f.fadeOut = 1;
      f.fadeIn = 0.5;
    });
  }
  static SimpleCue hidden(std::string id, CueType type = CueType::audio,
                          const std::function<void(SimpleCue::Fields&)>& edit = {}) {
    // The hidden tag is set before the edit runs, so an edit that assigns tags replaces it.
    return makeCue(std::move(id), type, [&](auto& f) {
      f.tags = {"corvane:hidden"};
      if (edit) edit(f);
    });
  }
  // triggerNextInstant ties a cell to the one below, so a chain runs on until a cell without the
  // flag, which still belongs to it.
  static SimpleCue chained(std::string id, bool hiddenCell = false) {
    return makeCue(std::move(id), CueType::audio, [&](auto& f) {
      f.triggerNextInstant = true;
      if (hiddenCell) f.tags = {"corvane:hidden"};
    });
  }
  // Reduces the host's delayed starts to id and fade override, in order. An empty optional means
  // the cell starts with no override, which differs from an override of 0.
  std::vector<std::pair<std::string, std::optional<double>>> started() const {
    std::vector<std::pair<std::string, std::optional<double>>> out;
    for (const auto& d : host.delayed) out.emplace_back(d.id, d.options.fadeInOverride);
    return out;
  }
};

TEST_F(StopPlayTest, AtTheEndOfTheListItOnlyStops) {
  // Below the stop-play there are just a hidden cell and an act divider, and neither counts as a
  // next cell.
  host.cueList = {makeCue("playing", CueType::audio), stopPlay(), hidden("h"), makeCue("act", CueType::actDivider)};
  EXPECT_EQ(dispatchAt(1), CueActionResult::completed());
  EXPECT_TRUE(host.called("stopCue:playing:1"));
  // This log text uses the zero-based index, whereas the "#" numbers and the needle count from
  // one.
  EXPECT_TRUE(host.logged("EXEC_STOP_PLAY", "⏹▶ StopPlay idx=1: parando alvos e disparando célula seguinte"));
  EXPECT_TRUE(host.logged("EXEC_STOP_PLAY", "⚠ Sem célula abaixo para disparar (fim da lista)"));
  EXPECT_THAT(host.delayed, IsEmpty());
  // rfind with position 0 can match only at the start of the text, so this is a prefix test: the
  // needle must not move when nothing starts.
  for (const auto& c : host.calls) EXPECT_NE(c.rfind("needle:", 0), 0u) << c;
}

TEST_F(StopPlayTest, StartsTheNextVisibleCellWithItsFadeAndMovesTheNeedlePast) {
  host.cueList = {makeCue("playing", CueType::audio), stopPlay(), hidden("h"), makeCue("next", CueType::audio),
                  makeCue("after", CueType::wait)};
  dispatchAt(1);
  // callIndex gives a position below the size when the call was found, so this checks that the
  // target was stopped.
  EXPECT_LT(host.callIndex("stopCue:playing:1"), host.calls.size());
  // The hidden cell at index 2 is passed over; "next" at index 3 is logged as #4. The needle then
  // goes to "after", index 4, hence needle:5.
  EXPECT_THAT(started(), ElementsAre(std::pair<std::string, std::optional<double>>{"next", 0.5}));
  EXPECT_TRUE(host.logged("EXEC_STOP_PLAY", "▶ Disparando célula #4: Cue next"));
  EXPECT_TRUE(host.called("needle:5"));
  EXPECT_TRUE(host.logged("EXEC_STOP_PLAY", "🎯 Agulha → célula #5"));
}

TEST_F(StopPlayTest, AnInstantChainStartsWholeHiddenCellsIncludedAndDividersSkipped) {
  host.cueList = {makeCue("playing", CueType::audio),
                  stopPlay(),
                  chained("c1"),
                  hidden("c2", CueType::audio, [](auto& f) { f.triggerNextInstant = true; }),
                  makeCue("act", CueType::actDivider),
                  makeCue("c3", CueType::audio),
                  makeCue("tail", CueType::wait)};
  dispatchAt(1);
  // A hidden cell is not chosen as the start but does play inside a chain, so c2 is started. The
  // fade of 0.5 applies to c1 alone.
  EXPECT_THAT(started(), ElementsAre(std::pair<std::string, std::optional<double>>{"c1", 0.5},
                                     std::pair<std::string, std::optional<double>>{"c2", std::nullopt},
                                     std::pair<std::string, std::optional<double>>{"c3", std::nullopt}));
  // The chain spans indexes 2 to 5. The count of 4 includes the divider at index 4, although three
  // cells start.
  EXPECT_TRUE(host.logged("EXEC_STOP_PLAY", "⚡ StopPlay + Cadeia Simultânea: #3 → #6 (4 células)"));
  EXPECT_TRUE(host.called("needle:7"));
}

TEST_F(StopPlayTest, AfterTheLastVisibleCellTheNeedleGoesBackToTheTop) {
  host.cueList = {makeCue("act", CueType::actDivider), hidden("top"), makeCue("playing", CueType::audio), stopPlay(),
                  makeCue("last", CueType::audio),     hidden("h2")};
  dispatchAt(3);
  EXPECT_THAT(started(), ElementsAre(std::pair<std::string, std::optional<double>>{"last", 0.5}));
  // Only a hidden cell follows "last", so the needle wraps. The top is the first visible cell,
  // index 2 and so needle:3, because the divider and the hidden cell before it are skipped.
  EXPECT_TRUE(host.called("needle:3"));
  EXPECT_TRUE(host.logged("EXEC_STOP_PLAY", "🎯 Agulha → início da lista"));
}

TEST_F(StopPlayTest, FinishLoopArmsTheLoopExitOnlyForALoopingSound) {
  // An empty reportPlaying means the companion has sent no report, and an empty notice means the
  // row expects the loop exit to be armed. Any other row expects exactly one error.
  struct Row {
    const char* name;
    std::function<void(SimpleCue::Fields&)> target;
    bool localPlaying;
    bool companionPlaying;
    std::optional<bool> reportPlaying;
    bool withNext;
    std::optional<std::string> notice;
  };
  const auto looping = [](auto& f) { f.loop = true; };
  const std::string needsLoop = "Esta troca exige um áudio em loop tocando.";
  const std::vector<Row> table = {
      {"looping here", looping, true, false, std::nullopt, true, std::nullopt},
      {"looping on the companion only", looping, false, true, true, true, std::nullopt},
      {"companion plays it, report says stopped", looping, false, true, false, true, needsLoop},
      {"not playing anywhere", looping, false, false, std::nullopt, true, needsLoop},
      {"sound without loop", [](auto&) {}, true, false, std::nullopt, true, needsLoop},
      {"target is not a sound",
       [](auto& f) {
         // Replaces the audio type given to makeCue and keeps loop set, so the type alone is what
         // causes the refusal.
         f.type = CueType::wait;
         f.loop = true;
       },
       true, false, std::nullopt, true, needsLoop},
      {"nothing below to start", looping, true, false, std::nullopt, false, "Não há próxima célula para iniciar."},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    host.calls.clear();
    host.notices.clear();
    engine.playingIds = row.localPlaying ? std::vector<std::string>{"loopy"} : std::vector<std::string>{};
    mirror.companionPlaying = row.companionPlaying ? std::set<std::string>{"loopy"} : std::set<std::string>{};
    mirror.reports.clear();
    // The first field says whether the companion's sound is playing. A report of false outweighs
    // the companion's list of playing ids, as the third row shows.
    if (row.reportPlaying) mirror.reports["loopy"] = SoundMirrorPlaybackReport{*row.reportPlaying, true, false, 0, 0};
    host.cueList = {makeCue("loopy", CueType::audio, row.target), makeCue("sp", CueType::stopPlay, [](auto& f) {
                      f.targetId = "loopy";
                      f.finishLoop = true;
                    })};
    // Always present, so that without "next" the list still has a cell below, but none that may
    // start.
    host.cueList.push_back(hidden("h"));
    if (row.withNext) host.cueList.push_back(makeCue("next", CueType::audio));
    // A refused exchange still completes the cue; the refusal shows in the notice.
    EXPECT_EQ(dispatchAt(1), CueActionResult::completed());
    if (row.notice) {
      ASSERT_EQ(host.notices.size(), 1u);
      EXPECT_EQ(host.notices[0].message, *row.notice);
      EXPECT_TRUE(host.notices[0].flags.isError);
      EXPECT_FALSE(host.called("armLoopExit:loopy:next"));
    } else {
      EXPECT_THAT(host.notices, IsEmpty());
      // "next" is at index 3, so needle:4 rests on it and not past it as in an immediate start: it
      // has yet to play when the loop ends.
      EXPECT_THAT(host.calls, ElementsAre("clearCueProgress:sp", "armLoopExit:loopy:next", "needle:4"));
      EXPECT_TRUE(host.logged("EXEC_STOP_PLAY", "🔁 StopPlay: aguardando o fim do loop de \"Cue loopy\""));
    }
    // The finish-loop variant stops nothing itself.
    EXPECT_THAT(engine.callsStartingWith("stop:"), IsEmpty());
    // The start is left to the armed loop exit, so nothing may be queued now.
    EXPECT_THAT(host.delayed, IsEmpty());
  }
}

TEST(StopPlayNextVisible, ClampsItsStartAndSkipsHiddenCellsAndDividers) {
  const auto plain = makeCue("a", CueType::audio);
  const auto divider = makeCue("d", CueType::actDivider);
  const auto hiddenCell = makeCue("h", CueType::wait, [](auto& f) { f.tags = {"x", "corvane:hidden"}; });
  const std::vector<SimpleCue> cues = {divider, hiddenCell, plain};
  // A start of -3 is raised to 0, then the divider at 0 and the hidden cell at 1 are skipped,
  // giving 2. A start at or past the size, 3 or 99, yields no index.
  EXPECT_EQ(StopPlayCueHandler::nextVisibleIndex(cues, -3), 2);
  EXPECT_EQ(StopPlayCueHandler::nextVisibleIndex(cues, 3), std::nullopt);
  EXPECT_EQ(StopPlayCueHandler::nextVisibleIndex(cues, 99), std::nullopt);
  EXPECT_EQ(StopPlayCueHandler::nextVisibleIndex({}, 0), std::nullopt);
}

}  // namespace
}  // namespace corvane
