/*
 * Checks the result the dispatcher returns for different kinds of cue and the traces it leaves on
 * the fakes: logs, calls, notices and sent commands. A test fills host.cueList and scripts the
 * fakes first, then dispatches. dispatchAt and dispatchCue run the loop until idle before they
 * return, so the expectations after them see settled work. Each test gets a new fixture, but the
 * rows of a table share one, so a loop clears by hand the records it compares row by row.
 */
#include <gmock/gmock.h>

#include "app/execution/pluma_cue_handler.h"
#include "app/execution/servo_cue_handler.h"
#include "tests/execution/cue_execution_fixture.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DispatcherTest : public CueExecutionTest {};

// The cue is a function, so each row builds its own when the loop reaches it. A row with
// logsAndClears false expects the dispatcher to return before it touches the host.
struct Refusal {
  const char* name;
  std::function<SimpleCue()> cue;
  int indexOffset;  // added to the list position of the cue
  CueActionResult expected;
  bool logsAndClears;
};

TEST_F(DispatcherTest, RefusesWhatCannotRunWithExactTexts) {
  const std::vector<Refusal> table = {
      {"index equal to the length", [] { return makeCue("a", CueType::wait); }, 1,
       CueActionResult::failed("Index out of bounds"), false},
      {"negative index", [] { return makeCue("a", CueType::wait); }, -2, CueActionResult::failed("Index out of bounds"),
       false},
      {"unknown kind with its stored text",
       [] { return makeCue("a", CueType::unknown, [](auto& f) { f.rawType = "laserShow"; }); }, 0,
       CueActionResult::failed("Tipo de célula desconhecido: laserShow"), true},
      {"unknown kind without stored text", [] { return makeCue("a", CueType::unknown); }, 0,
       CueActionResult::failed("Tipo de célula desconhecido: ?"), true},
      {"light cue in the delivered flavour",
       [] { return makeCue("a", CueType::light, [](auto& f) {
              f.moduleParams = params({{"lampId", "lamp-1"}});
            }); }, 0,
       CueActionResult::failed("Luz disponível no Corvane DEV."), true},
      {"motor cue while the controller reports no controls",
       [] {
         return makeCue("a", CueType::pluma, [](auto& f) {
           f.moduleParams = params({{"moduleIndex", 1}, {"durationMs", 1000}});
         });
       },
       0, CueActionResult::failed("Nenhum motor DC compatível foi encontrado"), true},
      {"servo cue while the controller reports no controls",
       [] { return makeCue("a", CueType::servo, [](auto& f) {
              f.moduleParams = params({{"moduleIndex", 1}});
            }); }, 0,
       CueActionResult::failed("Nenhum Servo compativel foi encontrado"), true},
      {"key command does nothing and completes", [] { return makeCue("a", CueType::keyCommand); }, 0,
       CueActionResult::completed(), true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    // Without these two clears, front() below would still show the first row that logged.
    host.logs.clear();
    host.calls.clear();
    host.cueList = {makeCue("first", CueType::wait), row.cue()};
    // The cue sits at position 1 behind a filler. Offset 1 gives 2, the length of the list, and
    // offset -2 gives -1, so both ends of the range are tried.
    const int index = 1 + row.indexOffset;
    // dispatchAt would not do here: it reads the cue with at(index), which throws for 2 and -1
    // before the dispatcher is asked.
    const CueActionResult result = dispatchCue(host.cueList[1], index);
    EXPECT_EQ(result, row.expected) << toString(result);
    if (row.logsAndClears) {
      ASSERT_FALSE(host.logs.empty());
      EXPECT_EQ(host.logs.front().tag, "EXEC_ACTION");
      // The text counts from one, so index 1 reads as #2; "Cue a" is the title makeCue derives
      // from the id.
      EXPECT_EQ(host.logs.front().message, "Executando Ação Principal para a Célula #2: Cue a");
      EXPECT_EQ(host.calls.front(), "clearCueProgress:a");
    } else {
      EXPECT_THAT(host.logs, IsEmpty());
      EXPECT_THAT(host.calls, IsEmpty());
    }
  }
  // The loop does not clear these two, so empty lists here mean that no row reached a device.
  EXPECT_THAT(lamp.calls, IsEmpty());
  EXPECT_THAT(client.sent, IsEmpty());
  // The logs hold just the last row's lines by now, so the key command has to stay at the end of
  // the table.
  EXPECT_TRUE(host.logged("EXEC_KEY_CMD", "Tecla remota ignorada nesta flavor."));
}

TEST_F(DispatcherTest, EveryKindButUnknownHasItsHandler) {
  // A type added to kAllCueTypes fails here until the dispatcher has a handler for it.
  for (const CueType type : kAllCueTypes) {
    EXPECT_EQ(dispatcher->hasHandler(type), type != CueType::unknown) << cueTypeName(type);
  }
}

TEST_F(DispatcherTest, LightCuesRunOnTheLampOutsideTheDeliveredFlavour) {
  // Replaces the fixture's dispatcher before anything is dispatched; the default one refuses light
  // cues, as the table above shows.
  dispatcher = std::make_unique<CueActionDispatcher>(loop, "dev");
  struct Row {
    const char* name;
    Json params;
    LightSceneOutcome outcome;
    CueActionResult expected;
    std::vector<std::string> notices;
  };
  const std::string notConfirmed = "Luz não confirmada. Verifique o Wi-Fi e o IP da lâmpada.";
  // The two rows without a usable lampId script a completed scene on purpose, so their failure can
  // come from the lampId alone.
  const std::vector<Row> table = {
      {"scene ran to its end",
       {{"lampId", "lamp-1"}},
       LightSceneOutcome::completed(),
       CueActionResult::completed(),
       {"Cue l: luz confirmada"}},
      {"scene replaced by a newer one",
       {{"lampId", "lamp-1"}},
       LightSceneOutcome::cancelled(),
       CueActionResult::failed("Cena de luz interrompida."),
       {"Cue l: luz confirmada"}},
      {"lamp unreachable",
       {{"lampId", "lamp-1"}},
       LightSceneOutcome::failed("timeout"),
       CueActionResult::failed(notConfirmed),
       {"Cue l: luz confirmada", notConfirmed}},
      {"no lampId",
       Json::object(),
       LightSceneOutcome::completed(),
       CueActionResult::failed(notConfirmed),
       {notConfirmed}},
      {"lampId not a text",
       {{"lampId", 7}},
       LightSceneOutcome::completed(),
       CueActionResult::failed(notConfirmed),
       {notConfirmed}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    host.notices.clear();
    lamp.outcome = row.outcome;
    // The inner row.params is the row's JSON; the outer params is the fixture helper that wraps it
    // in a shared pointer.
    host.cueList = {makeCue("l", CueType::light, [&](auto& f) { f.moduleParams = params(row.params); })};
    EXPECT_EQ(dispatchAt(0), row.expected);
    std::vector<std::string> shown;
    for (const auto& n : host.notices) shown.push_back(n.message);
    EXPECT_EQ(shown, row.notices);
    // The comparison above does not end the test when it fails, so back() needs this guard.
    if (!host.notices.empty()) {
      EXPECT_EQ(host.notices.back().flags.isError, row.notices.back() == notConfirmed);
    }
  }
  // Lamp calls add up over the table: the first three rows reach the lamp, the two with a missing
  // or numeric lampId do not.
  EXPECT_EQ(lamp.calls.size(), 3u);
  EXPECT_EQ(lamp.calls.front(), "run:l:0");
}

TEST_F(DispatcherTest, AStopCueEndsTheRunOfTheMotorHandlerItShares) {
  client.controlList = {control(10, 1, OstrandModuleType::pluma)};
  host.cueList = {
      makeCue("motor", CueType::pluma,
              [](auto& f) {
                f.moduleParams = params({{"moduleIndex", 1}, {"power", 600}, {"durationMs", 5000}});
              }),
      makeCue("stop", CueType::stop, [](auto& f) { f.targetId = "motor"; }),
  };
  // The cue completes although its run is to last 5000 ms: dispatch does not wait for the motor,
  // which leaves a run for the stop cue to end.
  ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
  ASSERT_TRUE(dispatcher->plumaHandler().isRunning("motor"));

  ASSERT_EQ(dispatchAt(1), CueActionResult::completed());
  EXPECT_FALSE(dispatcher->plumaHandler().isRunning("motor"));
  EXPECT_FALSE(dispatcher->plumaHandler().hasKeepAlive("motor"));
  ASSERT_FALSE(client.sent.empty());
  EXPECT_EQ(client.sent.back().command, CorvaneModuleCommand::coast);
  // The fake treats a coast as priority with or without the flag, so the flag itself is checked
  // here.
  EXPECT_TRUE(client.sent.back().args.priority);
}

TEST_F(DispatcherTest, StopAllModulesStopsServosAndMotorsTogether) {
  client.controlList = {control(10, 1, OstrandModuleType::pluma), control(20, 2, OstrandModuleType::servo),
                        control(21, 3, OstrandModuleType::servo, /*online=*/false)};
  auto done = start(dispatcher->stopAllModules(host));
  loop.runUntilIdle();
  EXPECT_TRUE(*done);
  // Command and control id are enough to compare, and keeping the sending order makes swapped
  // stops fail.
  std::vector<std::pair<CorvaneModuleCommand, int>> sent;
  for (const auto& s : client.sent) sent.emplace_back(s.command, s.controlId);
  // The servo stop starts first, the motor coast while it waits; the offline servo gets nothing.
  EXPECT_THAT(sent,
              ElementsAre(std::pair{CorvaneModuleCommand::servoStop, 20}, std::pair{CorvaneModuleCommand::coast, 10}));
  // The first entry is the servo stop, which is expected to name no pin.
  EXPECT_FALSE(client.sent.front().args.pin.has_value());
}

TEST_F(DispatcherTest, ResultsCompareByValueAndDescribeThemselves) {
  EXPECT_EQ(CueActionResult(CueActionPauseActivated{}), CueActionResult(CueActionPauseActivated{}));
  EXPECT_NE(CueActionResult::failed("a"), CueActionResult::failed("b"));
  EXPECT_EQ(toString(CueActionPauseActivated{{"a", "b"}}), "CueActionPauseActivated([a, b])");
  EXPECT_EQ(toString(CueActionDeferred{VisionPoseDetectorAction{"g", "Poses"}}),
            "CueActionDeferred(VisionPoseDetectorAction(g, Poses))");
  EXPECT_EQ(CueActionResult::failed("x").failureMessage(), "x");
  // A completed result has no message to give, so the returned value tests false.
  EXPECT_FALSE(CueActionResult::completed().failureMessage());
}

}  // namespace
}  // namespace corvane
