/*
 * Drives the motor cue handler through the dispatcher against a fake client that records what is
 * sent and can hold or refuse replies. A start checks targets and time, sends ramp rates if asked
 * for, sends a drive or coast and waits for the answers; after that a repeated drive keeps the
 * motor going until an end timer coasts it. The tests follow that path on a manual clock, then
 * break it with a stop, a takeover, a refusal or a failed repeat. The first test covers the
 * arithmetic by itself.
 */
#include "app/execution/pluma_cue_handler.h"

#include <gmock/gmock.h>

#include "app/execution/pluma_cue_params.h"
#include "tests/execution/cue_execution_fixture.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Cmd = CorvaneModuleCommand;
using State = CorvaneModuleCommandState;

TEST(PlumaMath, SteeringMixRampsAndRangeScaling) {
  struct Mix {
    double power, horizontal, trim;
    std::pair<int, int> expected;
  };
  // The rows fit one rule: the steering, horizontal plus trim held to -1000..1000, moves one motor
  // towards 0 and the other towards 1000 by that share. For 500 and 200, a fifth of 500 comes off
  // the left (400) and a fifth of the 500 remaining up to 1000 is added on the right (600). A
  // driven motor is kept at 1 or more, but power 0 stays 0 on both.
  for (const Mix& m : {Mix{500, 200, 0, {400, 600}}, Mix{500, -200, 0, {600, 400}}, Mix{0, 500, 0, {0, 0}},
                       Mix{1000, 0, 0, {1000, 1000}}, Mix{10, 1000, 0, {1, 1000}}, Mix{500, 300, 100, {300, 700}},
                       Mix{500, 1500, 0, {1, 1000}}, Mix{2000, 0, -5000, {1000, 1}}}) {
    EXPECT_EQ(mixMotorPowers(m.power, m.horizontal, m.trim), m.expected) << m.power << " " << m.horizontal;
  }
  struct Ramp {
    std::int64_t ms;
    int quantised;
    int rate;
  };
  // Times go up to the next 100 ms within 200 to 3000, so 201 gives 300 and 50 gives 200. A longer
  // ramp has a lower rate, down to 0 at 3000.
  for (const Ramp& r : {Ramp{201, 300, 94}, Ramp{3000, 3000, 0}, Ramp{50, 200, 97}, Ramp{5000, 3000, 0},
                        Ramp{500, 500, 87}, Ramp{1250, 1300, 59}}) {
    EXPECT_EQ(quantizeRampMs(r.ms), r.quantised) << r.ms;
    EXPECT_EQ(rampRateValue(r.quantised), r.rate) << r.ms;
  }
  // The power is a share of the range: 0 gives its minimum, 1000 its maximum, and a range of one
  // value gives that value.
  EXPECT_EQ(scaleMotorPower(500, 0, 1000), 500);
  EXPECT_EQ(scaleMotorPower(500, 300, 300), 300);
  EXPECT_EQ(scaleMotorPower(0, 200, 800), 200);
  EXPECT_EQ(scaleMotorPower(1000, 200, 800), 800);
  EXPECT_EQ(scaleMotorPower(1, 0, 999), 1);  // 0.999 rounds up

  // A maximum below the minimum is raised to it, 99.5 rounds to 100, and -250.5 is held at -100.
  const auto p =
      PlumaCueParams::read({{"rangeMin", 300}, {"rangeMax", 200}, {"durationMs", 99.5}, {"assist", -250.5}}, 0, 1000);
  EXPECT_EQ(p.rangeMin, 300);
  EXPECT_EQ(p.rangeMax, 300);
  EXPECT_EQ(p.durationMs, 100);
  EXPECT_EQ(p.assist, -100);
  EXPECT_FALSE(p.sendRamps);
  EXPECT_EQ(PlumaCueParams::read({{"duration_ms", 1e12}}, 0, 1000).durationMs, PlumaCueParams::kMaxDurationMs);
}

class PlumaCueTest : public CueExecutionTest {
 protected:
  void SetUp() override {
    CueExecutionTest::SetUp();
    // Controls 10 and 13 share module 1, so it takes the id to pick one of them; 14 is offline and
    // 20 is a servo, for the rows that must refuse them.
    client.controlList = {control(10, 1, OstrandModuleType::pluma),
                          control(11, 2, OstrandModuleType::pluma),
                          control(12, 3, OstrandModuleType::pluma),
                          control(13, 1, OstrandModuleType::pluma),
                          control(14, 5, OstrandModuleType::pluma, /*online=*/false),
                          control(20, 9, OstrandModuleType::servo)};
  }
  static SimpleCue motor(std::string id, Json p) {
    return makeCue(std::move(id), CueType::pluma, [&](auto& f) { f.moduleParams = params(std::move(p)); });
  }
  std::vector<std::tuple<Cmd, int, int>> sentLog() const {  // command, control, power
    std::vector<std::tuple<Cmd, int, int>> out;
    for (const auto& s : client.sent) out.emplace_back(s.command, s.controlId, s.args.power);
    return out;
  }
  // The dispatcher's own handler, so its state reflects the runs started through dispatchAt.
  PlumaCueHandler& handler() { return dispatcher->plumaHandler(); }
};

TEST_F(PlumaCueTest, RefusesBadTargetsAndTimesWithoutSendingAnything) {
  struct Row {
    const char* name;
    Json p;
    std::string failure;
  };
  // Controls 10 and 13 are different ids on one module, and that is enough to refuse the pair. A
  // duration given as text counts as none.
  const std::vector<Row> table = {
      {"no motor", {{"moduleIndex", 40}, {"durationMs", 1000}}, "Nenhum motor DC compatível foi encontrado"},
      {"index names a servo", {{"moduleIndex", 9}, {"durationMs", 1000}}, "Nenhum motor DC compatível foi encontrado"},
      {"second motor missing",
       {{"moduleControlId", 10}, {"secondModuleIndex", 44}, {"durationMs", 1000}},
       "O segundo motor DC compatível não foi encontrado"},
      {"same module twice, other ids",
       {{"moduleControlId", 10}, {"secondModuleControlId", 13}, {"durationMs", 1000}},
       "Selecione dois motores DC diferentes"},
      {"second motor offline",
       {{"moduleControlId", 10}, {"secondModuleControlId", 14}, {"durationMs", 1000}},
       "Motor DC 5 offline"},
      {"duration 99",
       {{"moduleControlId", 10}, {"durationMs", 99}},
       "Tempo de acionamento invalido — edite a celula e defina um tempo"},
      {"no duration", {{"moduleControlId", 10}}, "Tempo de acionamento invalido — edite a celula e defina um tempo"},
      {"duration of the wrong kind",
       {{"moduleControlId", 10}, {"durationMs", "2000"}},
       "Tempo de acionamento invalido — edite a celula e defina um tempo"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    host.cueList = {motor("m", row.p)};
    EXPECT_EQ(dispatchAt(0), CueActionResult::failed(row.failure));
  }
  EXPECT_THAT(client.sent, IsEmpty());
  // 100 is the shortest accepted time, one above the 99 refused in the table.
  host.cueList = {motor("m", {{"moduleControlId", 10}, {"durationMs", 100}})};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
}

TEST_F(PlumaCueTest, OneMotorDrivesIsKeptAliveEvery500msAndCoastsAtTheEnd) {
  // Power 600 of 1000 goes out as speed 60 percent, and assist as the position percentage.
  host.cueList = {motor("m", {{"moduleControlId", 10}, {"power", 600}, {"durationMs", 2000}, {"assist", 40}})};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  EXPECT_TRUE(host.logged("EXEC_PLUMA", "Motor DC 1: power=600/1000 duration=2000ms"));
  EXPECT_TRUE(host.logged("EXEC_PLUMA", "tempos: parada=0ms envio=0ms (fila=3ms escrita=7ms)"));
  EXPECT_TRUE(host.called("startCueProgress:m"));
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].args.positionPercent, 40);
  EXPECT_EQ(client.sent[0].args.speedPercent, 60);
  EXPECT_FALSE(client.sent[0].args.priority);

  loop.advance(1999);
  std::vector<Millis> driveTimes;
  for (const auto& s : client.sentOf(Cmd::drive)) driveTimes.push_back(s.at);
  // The start sends at 0 and the repeat every 500 ms; at 2000 the end timer coasts the motor
  // instead of a fifth drive.
  EXPECT_THAT(driveTimes, ElementsAre(0, 500, 1000, 1500));
  EXPECT_THAT(client.sentOf(Cmd::coast), IsEmpty());

  host.calls.clear();
  loop.advance(1);
  const auto coasts = client.sentOf(Cmd::coast);
  ASSERT_EQ(coasts.size(), 1u);
  EXPECT_EQ(coasts[0].controlId, 10);
  EXPECT_TRUE(coasts[0].args.priority);
  EXPECT_EQ(coasts[0].args.power, 0);
  EXPECT_FALSE(handler().isRunning("m"));
  EXPECT_THAT(host.calls, ElementsAre("clearCueProgress:m"));
  loop.advance(5000);
  EXPECT_EQ(client.sentOf(Cmd::drive).size(), 4u);
}

TEST_F(PlumaCueTest, ZeroPowerCoastsAtTheRangeMinimumWithoutKeepAlive) {
  host.cueList = {motor("m", {{"moduleControlId", 10}, {"power", 0}, {"durationMs", 1000}, {"rangeMin", 150}})};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  // Power 0 scaled into a range that starts at 150 is 150, carried on a coast and not a drive.
  // There is nothing to repeat, but the end timer still runs and sends a second coast at 1000 ms.
  EXPECT_THAT(sentLog(), ElementsAre(std::tuple{Cmd::coast, 10, 150}));
  EXPECT_FALSE(client.sent[0].args.positionPercent.has_value());
  EXPECT_FALSE(handler().hasKeepAlive("m"));
  EXPECT_TRUE(handler().hasEndTimer("m"));
  loop.advance(1000);
  EXPECT_EQ(client.sent.size(), 2u);
  EXPECT_FALSE(handler().isRunning("m"));
}

TEST_F(PlumaCueTest, RangeAndRampsShapeWhatIsSent) {
  host.cueList = {motor("m", {{"moduleControlId", 10},
                              {"power", 900},
                              {"durationMs", 1000},
                              {"rangeMin", 300},
                              {"rangeMax", 200},
                              {"rampUpMs", 201}})};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  // The range collapses to 300..300, so power 900 becomes 300. The ramp-up of 201 ms counts as 300
  // and gives rate 94, sent in the power field; the ramp-down rate travels as positionPercent and
  // is 87, the rate of 500 ms, when not set.
  EXPECT_THAT(sentLog(), ElementsAre(std::tuple{Cmd::setRampRates, 10, 94}, std::tuple{Cmd::drive, 10, 300}));
  EXPECT_EQ(client.sent[0].args.positionPercent, 87);
  EXPECT_FALSE(client.sent[1].args.positionPercent.has_value());  // assist 0
}

TEST_F(PlumaCueTest, TwoMotorsSteerTogether) {
  // Module 1 has two motors here; the control id picks one.
  host.cueList = {motor("m", {{"moduleControlId", 10},
                              {"secondModuleIndex", 2},
                              {"power", 500},
                              {"horizontal", 200},
                              {"durationMs", 1000},
                              {"rampDownMs", 3000}})};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  // Both motors get their ramp rates before either one is driven. Steering 200 at power 500 gives
  // 400 and 600, as in the mixing rows.
  EXPECT_THAT(sentLog(), ElementsAre(std::tuple{Cmd::setRampRates, 10, 87}, std::tuple{Cmd::setRampRates, 11, 87},
                                     std::tuple{Cmd::drive, 10, 400}, std::tuple{Cmd::drive, 11, 600}));
  EXPECT_EQ(client.sent[0].args.positionPercent, 0);
  EXPECT_TRUE(host.logged("EXEC_PLUMA", "Motores DC 1/2: left=400/1000 right=600/1000 duration=1000ms"));
  EXPECT_THAT(handler().runningControlIds("m"), ElementsAre(10, 11));
}

TEST_F(PlumaCueTest, ANewCueTakesOverSharedMotorsAndCoastsOnlyTheOthers) {
  host.cueList = {
      motor("a", {{"moduleControlId", 10}, {"secondModuleControlId", 11}, {"power", 500}, {"durationMs", 5000}}),
      motor("b", {{"moduleControlId", 11}, {"secondModuleControlId", 12}, {"power", 500}, {"durationMs", 5000}})};
  ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
  client.sent.clear();
  host.calls.clear();
  ASSERT_EQ(dispatchAt(1), CueActionResult::completed());
  EXPECT_FALSE(handler().isRunning("a"));
  EXPECT_FALSE(handler().hasKeepAlive("a"));
  EXPECT_TRUE(host.called("clearCueProgress:a"));
  // Control 11 passes straight to b without a coast, and 10, which b does not use, is coasted
  // before the new drives.
  EXPECT_THAT(sentLog(), ElementsAre(std::tuple{Cmd::coast, 10, 0}, std::tuple{Cmd::drive, 11, 500},
                                     std::tuple{Cmd::drive, 12, 500}));
  // The old end timer is gone: nothing stops b when a's time would have been up.
  loop.advance(4999);
  EXPECT_TRUE(handler().isRunning("b"));
}

TEST_F(PlumaCueTest, AStopDuringTheConfirmationWinsOverTheStart) {
  client.holdReplies = true;
  host.cueList = {
      motor("m", {{"moduleControlId", 10}, {"secondModuleControlId", 11}, {"power", 500}, {"durationMs", 5000}}),
      makeCue("stop", CueType::stop, [](auto& f) { f.targetId = "m"; })};
  const auto result = startDispatch(0);
  loop.runUntilIdle();
  // The start waits on the first drive's answer, so the second motor has not been sent a drive
  // yet.
  ASSERT_EQ(client.heldCount(), 1u);
  dispatchAt(1);
  client.answerHeld();
  loop.runUntilIdle();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(**result, CueActionResult::failed("Motor DC interrompido antes de executar"));
  EXPECT_TRUE(host.logged("EXEC_PLUMA", "Motor DC interrompido durante a confirmação — nenhum keepalive armado."));
  // Once the held answer arrives, the start sees the stop and does not go on to motor 11.
  for (const auto& s : client.sentOf(Cmd::drive)) EXPECT_EQ(s.controlId, 10);
  EXPECT_FALSE(handler().hasKeepAlive("m"));
  EXPECT_FALSE(handler().isRunning("m"));
}

TEST_F(PlumaCueTest, RefusedCommandsFailTheStartAndCoastTheMotors) {
  struct Row {
    const char* name;
    Json p;
    std::map<Cmd, State> replies;
    std::string failure;
    std::vector<std::string> errors;
  };
  // The cause of the failed start stays in the result; a coast that fails as well is logged as an
  // error and does not replace it.
  const std::vector<Row> table = {
      {"drive not delivered",
       {{"moduleIndex", 2}, {"power", 500}, {"durationMs", 1000}},
       {{Cmd::drive, State::deliveryFailed}},
       "Falha ao acionar Motor DC: Motor DC 2: deliveryFailed",
       {}},
      {"ramps rejected, coast fails too",
       {{"moduleIndex", 2}, {"power", 500}, {"durationMs", 1000}, {"rampUpMs", 500}},
       {{Cmd::setRampRates, State::rejected}, {Cmd::coast, State::expired}},
       "Falha ao acionar Motor DC: Módulo 2 não confirmou setRampRates: rejected",
       {"Falha ao parar Motor DC 2: expired"}},
      {"coast superseded by a stop counts as stopped",
       {{"moduleIndex", 2}, {"power", 500}, {"durationMs", 1000}},
       {{Cmd::drive, State::rejected}, {Cmd::coast, State::supersededByStop}},
       "Falha ao acionar Motor DC: Motor DC 2: rejected",
       {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    client.sent.clear();
    host.logs.clear();
    client.replies = row.replies;
    host.cueList = {motor("m", row.p)};
    EXPECT_EQ(dispatchAt(0), CueActionResult::failed(row.failure));
    EXPECT_FALSE(handler().isRunning("m"));
    ASSERT_FALSE(client.sent.empty());
    EXPECT_EQ(client.sent.back().command, Cmd::coast);
    std::vector<std::string> errors;
    for (const auto& l : host.logs) {
      if (l.level == 'E') errors.push_back(l.message);
    }
    EXPECT_EQ(errors, row.errors);
  }
}

TEST_F(PlumaCueTest, AFailedKeepAliveStopsTheCue) {
  // Orders count from 0: the start is 0, the repeat at 500 ms is 1 and the one at 1000 ms is 2.
  client.repliesByOrder[2] = State::deliveryFailed;  // the second keep-alive drive
  host.cueList = {motor("m", {{"moduleIndex", 2}, {"power", 500}, {"durationMs", 10'000}})};
  ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
  loop.advance(1000);
  EXPECT_TRUE(host.logged("EXEC_PLUMA", "Keepalive do motor DC falhou: Motor DC 2: deliveryFailed"));
  EXPECT_FALSE(handler().isRunning("m"));
  EXPECT_EQ(client.sent.back().command, Cmd::coast);
  loop.advance(2000);
  // The refused drive is counted too, and no drive follows it in the next two seconds.
  EXPECT_EQ(client.sentOf(Cmd::drive).size(), 3u);
}

TEST_F(PlumaCueTest, StoppingACueThatDoesNotRunCoastsTheMotorsItNames) {
  // Nothing was dispatched, so there is no run to take the motors from; they are resolved from the
  // cue, index 2 giving control 11.
  auto done = start(handler().stopPlumaCue(
      motor("m", {{"moduleControlId", 10}, {"secondModuleIndex", 2}, {"durationMs", 1000}}), host));
  loop.runUntilIdle();
  EXPECT_TRUE(*done);
  EXPECT_THAT(sentLog(), ElementsAre(std::tuple{Cmd::coast, 10, 0}, std::tuple{Cmd::coast, 11, 0}));
}

TEST_F(PlumaCueTest, StopAllEndsEveryRunAndCoastsEveryPresentMotor) {
  host.cueList = {motor("m", {{"moduleIndex", 2}, {"power", 500}, {"durationMs", 10'000}})};
  ASSERT_EQ(dispatchAt(0), CueActionResult::completed());
  client.sent.clear();
  auto done = start(handler().stopAll(host));
  loop.runUntilIdle();
  EXPECT_TRUE(*done);
  EXPECT_FALSE(handler().isRunning("m"));
  EXPECT_TRUE(host.called("clearCueProgress:m"));
  std::vector<int> coasted;
  for (const auto& s : client.sentOf(Cmd::coast)) coasted.push_back(s.controlId);
  // Includes motors the cue did not use, such as 12 and 13; the servo 20 is left out.
  EXPECT_THAT(coasted, ElementsAre(10, 11, 12, 13, 14));  // offline motors too
  // Twice the cue's run time, so a repeat that survived would be seen.
  loop.advance(20'000);
  EXPECT_THAT(client.sentOf(Cmd::drive), IsEmpty());
}

}  // namespace
}  // namespace corvane
