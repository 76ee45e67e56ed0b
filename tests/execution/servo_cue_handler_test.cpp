/*
 * Checks the timing formula for servo moves and then the handler that runs servo cues. The cue
 * tests put cues into the fake host, dispatch them by list position, advance a manual loop, and
 * compare the commands that reached the fake client with their times. Dispatching sends the first
 * command at once, while later steps, repeats and releases come from the loop, so time has to be
 * advanced before they can be seen. A run and the hold on a pin are separate states, and a hold
 * can outlast its run.
 */
#include "app/execution/servo_cue_handler.h"

#include <gmock/gmock.h>

#include "app/execution/servo_motion.h"
#include "tests/execution/cue_execution_fixture.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Cmd = CorvaneModuleCommand;
using State = CorvaneModuleCommandState;

ServoStep step(int angle, int speed, int holdMs = 0, bool toZero = false, bool sustain = false,
               int sustainSeconds = 0) {
  return ServoStep(angle, speed, holdMs, toZero, sustain, sustainSeconds);
}

TEST(ServoMotion, MoveTimeFormula) {
  struct Row {
    std::optional<int> from, to;
    int speed;
    std::int64_t ms;
  };
  // An unknown start or end counts as 180 degrees, and each real move adds 20 ms to its travel
  // time. From 90 to 30 at speed 100 is 60 degrees at 500 per second, 120 ms plus 20, giving 140.
  // An unknown start at speed 50 takes 180 / 310 s, rounded to 581 ms, giving 601. Speed 250 is
  // treated as 100, and a move to the same angle takes 0.
  for (const Row& r : {Row{std::nullopt, 90, 50, 601}, Row{90, 30, 100, 140}, Row{std::nullopt, 180, 0, 9020},
                       Row{40, 40, 70, 0}, Row{90, std::nullopt, 50, 601}, Row{0, 1, 100, 22}, Row{0, 180, 250, 380}}) {
    EXPECT_EQ(servoMoveMs(r.from, r.to, r.speed), r.ms) << r.speed;
  }
  EXPECT_EQ(servoDegreesPerSecond(0), 20);
  // The scale is not a straight line: halfway between 20 and 500 would be 260, but speed 50 gives
  // 310.
  EXPECT_EQ(servoDegreesPerSecond(50), 310);
  EXPECT_EQ(servoDegreesPerSecond(100), 500);
  // The first move starts from an unknown angle and takes 601 ms, the second takes 140 ms for 60
  // degrees, and its hold adds 1000.
  EXPECT_EQ(servoTotalMs({step(90, 50), step(30, 100, 1000)}), 1741);
  // Back to zero is an unknown angle: the next move is counted over 180 degrees.
  EXPECT_EQ(servoTotalMs({step(90, 50), step(0, 50, 0, true), step(90, 50)}), 601 + 601 + 601);

  // A local strike is exactly one move out and one back to zero, with no hold and no sustain on
  // the first step. Each rejected sequence below breaks one of these conditions.
  EXPECT_TRUE(isLocalStrikeSequence({step(120, 80), step(0, 40, 0, true)}));
  EXPECT_FALSE(isLocalStrikeSequence({step(120, 80)}));
  EXPECT_FALSE(isLocalStrikeSequence({step(120, 80, 10), step(0, 40, 0, true)}));
  EXPECT_FALSE(isLocalStrikeSequence({step(120, 80, 0, false, true), step(0, 40, 0, true)}));
  EXPECT_FALSE(isLocalStrikeSequence({step(120, 80), step(30, 40)}));
}

class ServoCueTest : public CueExecutionTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, then the list is replaced: module 4 is an online servo
    // with control id 20, module 6 an offline servo with id 21, and module 1 is not a servo.
    CueExecutionTest::SetUp();
    client.controlList = {control(20, 4, OstrandModuleType::servo), control(21, 6, OstrandModuleType::servo, false),
                          control(10, 1, OstrandModuleType::pluma)};
  }
  static SimpleCue servo(std::string id, std::vector<ServoStep> steps, Json extra = Json::object()) {
    Json p = {{"moduleIndex", 4}, {"pin", 3}};
    Json list = Json::array();
    for (const auto& s : steps) list.push_back(s.toJson());
    p["steps"] = list;
    // Extra keys are copied last, so they override the default module 4 and pin 3, as {"pin", 4}
    // does.
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return makeCue(std::move(id), CueType::servo, [&](auto& f) { f.moduleParams = params(p); });
  }
  // (angle, pin, time) of every servoMove.
  std::vector<std::tuple<int, int, Millis>> moves() const {
    std::vector<std::tuple<int, int, Millis>> out;
    // Strikes and stops are left out, so tests that expect those look at client.sent directly.
    for (const auto& s : client.sentOf(Cmd::servoMove)) out.emplace_back(*s.args.angleDegrees, *s.args.pin, s.at);
    return out;
  }
  // This is the dispatcher's own handler, so it holds the state that dispatchAt() has created.
  ServoCueHandler& handler() { return dispatcher->servoHandler(); }
};

TEST_F(ServoCueTest, FailuresAndTheirTexts) {
  struct Row {
    const char* name;
    SimpleCue cue;
    std::map<Cmd, State> replies;
    std::string failure;
  };
  // In the row with control id 10 the default moduleIndex 4 is still present, yet the cue fails:
  // an explicit control id that names the wrong kind of module is not replaced by a match on the
  // index.
  const std::vector<Row> table = {
      {"no such servo", servo("s", {step(90, 50)}, {{"moduleIndex", 8}}), {}, "Nenhum Servo compativel foi encontrado"},
      {"control id names a motor",
       servo("s", {step(90, 50)}, {{"moduleControlId", 10}}),
       {},
       "Nenhum Servo compativel foi encontrado"},
      {"offline servo", servo("s", {step(90, 50)}, {{"moduleIndex", 6}}), {}, "Servo 6 offline"},
      {"strike with one step",
       servo("s", {step(90, 50)}, {{"strikeOnModule", true}}),
       {},
       "Falha ao acionar Servo: Batida local exige ida e volta sem espera"},
      {"strike whose first step holds",
       servo("s", {step(90, 50, 200), step(0, 50, 0, true)}, {{"strikeOnModule", true}}),
       {},
       "Falha ao acionar Servo: Batida local exige ida e volta sem espera"},
      {"strike refused",
       servo("s", {step(90, 50), step(0, 50, 0, true)}, {{"strikeOnModule", true}}),
       {{Cmd::servoStrike, State::deliveryFailed}},
       "Falha ao acionar Servo: Servo 4: deliveryFailed"},
      {"first move refused",
       servo("s", {step(90, 50)}),
       {{Cmd::servoMove, State::rejected}},
       "Falha ao acionar Servo: Servo 4: rejected"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    client.replies = row.replies;
    host.calls.clear();
    host.cueList = {row.cue};
    EXPECT_EQ(dispatchAt(0), CueActionResult::failed(row.failure));
    // A failed dispatch must leave neither a run nor a hold behind, or later repeats would drive a
    // servo whose cue never started.
    EXPECT_FALSE(handler().isRunning("s"));
    EXPECT_FALSE(handler().isHolding(20, 3));
  }
  host.cueList = {makeCue("s", CueType::servo, [](auto& f) { f.moduleParams = params({{"pin", "three"}}); })};
  const auto unreadable = dispatchAt(0);
  ASSERT_TRUE(unreadable.failureMessage());
  // Only the start of the text is fixed, and whatever explains the unreadable value may follow the
  // colon.
  EXPECT_EQ(unreadable.failureMessage()->rfind("Configuração do Servo ilegível: ", 0), 0u);
}

TEST_F(ServoCueTest, StepsRunOnTheirMoveTimesAndTheLastOneIsReleased) {
  host.cueList = {servo("s", {step(90, 50), step(30, 100, 1000)})};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  EXPECT_TRUE(host.logged("EXEC_SERVO", "Servo 4 pino 3: 2 acao(oes), 1741ms no total"));
  EXPECT_TRUE(host.called("startCueProgress:s"));
  EXPECT_EQ(client.sent[0].args.speedPercent, 50);

  // Step one starts at 0, is repeated at 500 to keep its position, and ends at 601. Step two needs
  // 140 ms, so the release goes out at 741, although its hold keeps the run alive until 601 + 140
  // + 1000 = 1741.
  loop.advance(1740);
  // A middle step without hold keeps its position until the next step starts.
  EXPECT_THAT(moves(), ElementsAre(std::tuple{90, 3, 0}, std::tuple{90, 3, 500}, std::tuple{30, 3, 601},
                                   std::tuple{kServoReleaseAngle, 3, 741}));
  EXPECT_TRUE(handler().isRunning("s"));
  host.calls.clear();
  loop.advance(1);
  EXPECT_FALSE(handler().isRunning("s"));
  EXPECT_THAT(host.calls, ElementsAre("clearCueProgress:s"));
  // Enough time for many repeats: after the release nothing more may be sent.
  loop.advance(10'000);
  EXPECT_EQ(moves().size(), 4u);
}

TEST_F(ServoCueTest, BackToZeroSendsItsAngleAndCountsTheNextMoveOver180Degrees) {
  host.cueList = {servo("s", {step(0, 100, 0, true), step(60, 100)})};
  ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
  loop.advance(2000);
  // Going back to zero at speed 100 takes 380 ms, and so does the move to 60, as its start is
  // unknown. A start counted from 0 would take only 140 ms and release at 520 instead of 760.
  EXPECT_THAT(moves(), ElementsAre(std::tuple{kServoZeroAngle, 3, 0}, std::tuple{60, 3, 380},
                                   std::tuple{kServoReleaseAngle, 3, 760}));
}

TEST_F(ServoCueTest, ASustainedPositionIsReleasedAfterItsSeconds) {
  struct Row {
    int sustainSeconds;
    Millis released;
    std::size_t resends;
  };
  // The move takes 380 ms. Two seconds of sustain put the release at 2380, with repeats at 500,
  // 1000, 1500 and 2000. With 0 seconds the release comes at 380, before the first repeat is due.
  for (const Row& row : {Row{2, 2380, 4}, Row{0, 380, 0}}) {
    SCOPED_TRACE(row.sustainSeconds);
    client.sent.clear();
    // The loop's clock runs on from one row to the next, so release times are measured from here.
    const Millis t0 = loop.now();
    host.cueList = {servo("s", {step(90, 100, 0, false, true, row.sustainSeconds)})};
    ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
    loop.advance(380);
    EXPECT_FALSE(handler().isRunning("s"));  // the run ends, the hold goes on
    loop.advance(5000);
    const auto all = moves();
    // The 2 stands for the first move and the final release.
    ASSERT_EQ(all.size(), row.resends + 2);
    EXPECT_EQ(std::get<0>(all.back()), kServoReleaseAngle);
    EXPECT_EQ(std::get<2>(all.back()) - t0, row.released);
    EXPECT_FALSE(handler().isHolding(20, 3));
  }
}

TEST_F(ServoCueTest, StrikeOnTheModuleIsOneCommand) {
  host.cueList = {servo("s", {step(120, 80), step(0, 40, 0, true)}, {{"strikeOnModule", true}, {"pin", 7}})};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  ASSERT_EQ(client.sent.size(), 1u);
  const auto& strike = client.sent[0];
  EXPECT_EQ(strike.command, Cmd::servoStrike);
  // The 40 comes from the return step, 80 and 120 are speed and angle of the first step, and pin 7
  // overrides the default. The module does the return itself, so no run, repeat or release
  // follows.
  EXPECT_EQ(strike.args, (ModuleCommandArgs{40, false, std::nullopt, 80, 120, 7}));
  EXPECT_FALSE(handler().isRunning("s"));
  loop.advance(5000);
  EXPECT_EQ(client.sent.size(), 1u);
}

TEST_F(ServoCueTest, ALaterCueOnTheSamePinTakesOverAnotherPinRunsBeside) {
  host.cueList = {servo("a", {step(90, 50), step(30, 50)}), servo("b", {step(10, 100)}),
                  servo("c", {step(10, 100)}, {{"pin", 4}})};
  ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
  ASSERT_EQ(dispatchAt(2), CueActionResult::completed());
  EXPECT_TRUE(handler().isRunning("a"));
  EXPECT_TRUE(handler().isRunning("c"));
  host.calls.clear();
  ASSERT_EQ(dispatchAt(1), CueActionResult::completed());
  EXPECT_FALSE(handler().isRunning("a"));
  EXPECT_FALSE(host.called("clearCueProgress:a"));  // a take-over leaves the bar alone
  loop.advance(3000);
  // Only a's second step uses angle 30. It was due 601 ms after a started, so the 3000 ms above
  // would have shown it if the take-over had not cancelled it.
  for (const auto& [angle, pin, at] : moves()) EXPECT_NE(angle, 30) << "a's second step ran at " << at;
}

TEST_F(ServoCueTest, LaterStepsThatFailEndTheRunWithALogLine) {
  struct Row {
    const char* name;
    std::function<void()> breakIt;
    std::string error;
  };
  const std::vector<Row> table = {
      {"move refused", [this] { client.replies[Cmd::servoMove] = State::rejected; },
       "Falha no passo do Servo: Servo 4: rejected"},
      {"servo gone", [this] { client.controlList[0].online = false; }, "Servo 20 saiu do ar"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    // Undoes what the previous row broke; otherwise the first move would fail and the dispatch
    // would not complete.
    client.replies.clear();
    client.controlList[0].online = true;
    host.logs.clear();
    host.calls.clear();
    host.cueList = {servo("s", {step(90, 50), step(30, 50)})};
    ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
    // Broken only after the first move was accepted, so the failure meets a run already under way
    // at 601 ms, when step two is due.
    row.breakIt();
    loop.advance(601);
    EXPECT_FALSE(handler().isRunning("s"));
    EXPECT_TRUE(host.called("clearCueProgress:s"));
    ASSERT_FALSE(host.logs.empty());
    EXPECT_EQ(host.logs.back().level, 'E');
    EXPECT_EQ(host.logs.back().message, row.error);
    // Nothing keeps holding the old position, even once the servo answers again.
    client.controlList[0].online = true;
    const std::size_t sent = client.sent.size();
    // A hold still alive would repeat its move every 500 ms, so 2000 ms is long enough to expose
    // it.
    loop.advance(2000);
    EXPECT_EQ(client.sent.size(), sent);
    EXPECT_FALSE(handler().isHolding(20, 3));
  }
}

TEST_F(ServoCueTest, StoppingOneCueOrAllOfThem) {
  host.cueList = {servo("s", {step(90, 50), step(30, 50)})};
  ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
  client.sent.clear();
  start(handler().stopServoCue(host.cueList[0], host));
  loop.runUntilIdle();
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].command, Cmd::servoStop);
  // Stopping a single cue names its pin, so movements on the servo's other pins are not addressed.
  EXPECT_EQ(client.sent[0].args, (ModuleCommandArgs{0, true, std::nullopt, std::nullopt, std::nullopt, 3}));
  EXPECT_FALSE(handler().isHolding(20, 3));
  EXPECT_TRUE(host.called("clearCueProgress:s"));

  ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
  client.sent.clear();
  // The stop is answered with a failure on purpose: the run must end all the same, with the
  // failure only logged.
  client.replies[Cmd::servoStop] = State::expired;
  auto done = start(handler().stopAll(host));
  loop.runUntilIdle();
  EXPECT_TRUE(*done);
  EXPECT_FALSE(handler().isRunning("s"));
  ASSERT_EQ(client.sent.size(), 1u);  // the offline servo gets nothing
  EXPECT_EQ(client.sent[0].controlId, 20);
  // Stopping everything sends one command per online servo without a pin, unlike the stop of a
  // single cue.
  EXPECT_FALSE(client.sent[0].args.pin.has_value());
  EXPECT_EQ(host.logs.back().message, "Falha ao parar Servo 4: expired");
  // The last target survives the stop, so the cue's pin can still be looked up after its run is
  // gone.
  ASSERT_TRUE(handler().lastTarget("s"));
  EXPECT_EQ(handler().lastTarget("s")->pin, 3);
  loop.advance(5000);
  EXPECT_EQ(client.sent.size(), 1u);
}

}  // namespace
}  // namespace corvane
