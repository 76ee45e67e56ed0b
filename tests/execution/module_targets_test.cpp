/*
 * Follows a module cue from its saved parameters to the status shown for it. Parameters are read
 * into a target request, the request is matched against the known controls, and the preflight
 * turns bad matches into numbered texts that block sending or just warn. The dispatch plan is
 * built from that report and the hub state. Further tests cover remapping saved control ids, the
 * tracker that holds and expires statuses, and the state derived from a result text.
 */
#include "app/execution/module_targets.h"

#include <gmock/gmock.h>

#include "app/execution/module_preflight.h"
#include "app/execution/physical_cue_status_tracker.h"
#include "tests/execution/cue_execution_fixture.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using F = CorvaneModuleTargetFailure;

// The callback moves p into the cue, so it can run just once per call. The default title is quoted
// in the expected preflight texts.
SimpleCue moduleCue(CueType type, Json p, std::string title = "Porta") {
  return makeCue("m", type, [&](auto& f) {
    f.title = title;
    f.moduleParams = params(std::move(p));
  });
}

std::vector<std::string> texts(const std::vector<ModuleScenePreflightIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.message);
  return out;
}

TEST(ModuleTargetResolution, FindsTheOneControlOrSaysWhyNot) {
  // A control that is not present is passed over even when its id matches, so the id 7 row below
  // ends in notFound. Control 8 is the contrast: offline but present, and it still resolves.
  auto absent = control(7, 7, OstrandModuleType::servo);
  absent.present = false;
  const std::vector<OstrandControlRecord> controls = {control(5, 2, OstrandModuleType::servo),
                                                      control(5, 2, OstrandModuleType::pluma),
                                                      control(8, 3, OstrandModuleType::servo, /*online=*/false),
                                                      control(9, 4, OstrandModuleType::pluma),
                                                      control(11, 6, OstrandModuleType::servo),
                                                      control(12, 6, OstrandModuleType::servo),
                                                      absent};
  // moduleIndex and controlId go in; resolvedControl and failure are what should come out, and
  // each row fills exactly one of those two.
  struct Row {
    const char* name;
    OstrandModuleType type;
    std::optional<int> moduleIndex, controlId;
    std::optional<int> resolvedControl;
    std::optional<F> failure;
  };
  // A lookup by index narrows by type, but one by id does not: index 2 holds a servo and a pluma
  // and gives servo 5, while id 5, shared by the same pair, is ambiguous. Index 4 holds just a
  // pluma, so asking for a servo there is incompatible, not notFound. In the last row id 9
  // resolves although index 6 belongs to other controls.
  const std::vector<Row> table = {
      {"nothing to look for", OstrandModuleType::servo, std::nullopt, std::nullopt, std::nullopt, F::invalid},
      {"control id shared by two types", OstrandModuleType::servo, std::nullopt, 5, std::nullopt, F::ambiguous},
      {"module index picks the one servo", OstrandModuleType::servo, 2, std::nullopt, 5, std::nullopt},
      {"offline control still resolves", OstrandModuleType::servo, std::nullopt, 8, 8, std::nullopt},
      {"other type only", OstrandModuleType::servo, 4, std::nullopt, std::nullopt, F::incompatible},
      {"no such id", OstrandModuleType::pluma, std::nullopt, 40, std::nullopt, F::notFound},
      {"control not present", OstrandModuleType::servo, std::nullopt, 7, std::nullopt, F::notFound},
      {"two servos on one module", OstrandModuleType::servo, 6, std::nullopt, std::nullopt, F::ambiguous},
      {"id wins over index", OstrandModuleType::pluma, 6, 9, 9, std::nullopt},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const auto r = resolveModuleTarget(controls, row.type, row.moduleIndex, row.controlId);
    EXPECT_EQ(r.control ? std::optional<int>(r.control->controlId) : std::nullopt, row.resolvedControl);
    EXPECT_EQ(r.failure, row.failure);
  }
}

TEST(ModuleTargetRequests, ReadValuesAsSetAndUsable) {
  struct Row {
    Json p;
    ModuleTargetRequest expected;
  };
  // The expected values are, in order, whether a target was set, whether it is unusable, the
  // control id and the module index. Fractions are cut off, so 2.7 gives 2, while 0.5 leaves no
  // usable index. A plain 0 or blank text counts as not set, but the text "2" and true count as
  // set and unusable. A null camelCase key falls through to the snake_case one, giving id 5.
  const std::vector<Row> table = {
      {Json::object(), {false, false, std::nullopt, std::nullopt}},
      {{{"moduleIndex", "2"}}, {true, true, std::nullopt, std::nullopt}},
      {{{"moduleIndex", 2.7}}, {true, false, std::nullopt, 2}},
      {{{"moduleIndex", 0}}, {false, false, std::nullopt, std::nullopt}},
      {{{"moduleIndex", 0.5}}, {true, true, std::nullopt, std::nullopt}},
      {{{"moduleIndex", -3}}, {true, true, std::nullopt, std::nullopt}},
      {{{"moduleIndex", "  "}}, {false, false, std::nullopt, std::nullopt}},
      {{{"moduleIndex", true}}, {true, true, std::nullopt, std::nullopt}},
      {{{"moduleControlId", nullptr}, {"module_control_id", 5}, {"module_index", 9}}, {true, false, 5, 9}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.p.dump());
    EXPECT_EQ(primaryTargetRequest(moduleCue(CueType::servo, row.p)), row.expected);
  }
  EXPECT_EQ(secondaryTargetRequest(moduleCue(CueType::servo, {{"secondModuleIndex", 2}})), ModuleTargetRequest{});
  EXPECT_EQ(secondaryTargetRequest(moduleCue(CueType::pluma, {{"second_module_index", 2}})),
            (ModuleTargetRequest{true, false, std::nullopt, 2}));
}

TEST(ModulePreflight, ReportsBlockingIssuesAndWarningsInFixedTexts) {
  auto noBattery = control(6, 3, OstrandModuleType::pluma);
  noBattery.batteryKnown = false;
  const std::vector<OstrandControlRecord> controls = {control(5, 2, OstrandModuleType::pluma), noBattery,
                                                      control(8, 4, OstrandModuleType::servo, false)};
  struct Row {
    const char* name;
    std::vector<SimpleCue> cues;
    bool hubBattery;
    std::vector<std::string> blocking, warnings;
  };
  // Cue numbers in the texts are list positions counted from 1 over the whole list, so after the
  // wait cue the two servos are #2 and #3. A blank title is replaced by the module name. The hub
  // battery warning needs a module entry in the report: the first two rows have no hub reading and
  // still expect no warnings. Index 3 and id 6 name the same control, so its battery is reported
  // once.
  const std::vector<Row> table = {
      {"no module cues: empty even without hub telemetry", {makeCue("a", CueType::audio)}, false, {}, {}},
      {"servo without any target makes no entry", {moduleCue(CueType::servo, Json::object())}, false, {}, {}},
      {"motor with only a second target",
       {moduleCue(CueType::pluma, {{"secondModuleIndex", 2}})},
       true,
       {"Célula #1 \"Porta\": destino do Motor DC desconhecido ou inválido."},
       {}},
      {"invalid text index",
       {moduleCue(CueType::pluma, {{"moduleIndex", "2"}}, "  ")},
       true,
       {"Célula #1 \"Motor DC\": destino do Motor DC desconhecido ou inválido."},
       {}},
      {"two motors on one module",
       {moduleCue(CueType::pluma, {{"moduleIndex", 2}, {"secondModuleControlId", 5}})},
       true,
       {"Célula #1 \"Porta\": os dois motores DC apontam para o mesmo módulo."},
       {}},
      {"second motor missing",
       {moduleCue(CueType::pluma, {{"moduleIndex", 2}, {"secondModuleIndex", 77}})},
       true,
       {"Célula #1 \"Porta\": segundo motor DC — módulo exigido não foi encontrado."},
       {}},
      {"offline servo with the wrong kind of neighbour",
       {makeCue("x", CueType::wait), moduleCue(CueType::servo, {{"moduleControlId", 8}}),
        moduleCue(CueType::servo, {{"moduleIndex", 2}})},
       false,
       {"Célula #2 \"Porta\": Servo 4 offline.",
        "Célula #3 \"Porta\": Servo — tipo físico incorreto ou não confirmado."},
       {"Central: bateria sem telemetria disponível (não bloqueia)."}},
      {"one battery warning per control",
       {moduleCue(CueType::pluma, {{"moduleIndex", 3}}), moduleCue(CueType::pluma, {{"moduleControlId", 6}})},
       true,
       {},
       {"Motor DC 3: bateria sem leitura disponível (não bloqueia)."}},
      {"audio module cue not yet sent",
       {moduleCue(CueType::audio, {{"audioModuleEnabled", true}, {"moduleIndex", 1}, {"audioModuleSlot", 0}})},
       true,
       {"Célula #1 \"Porta\": áudio ainda não foi enviado ao módulo."},
       {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const auto report = buildModulePreflight(row.hubBattery, controls, row.cues);
    EXPECT_EQ(texts(report.blockingIssues), row.blocking);
    EXPECT_EQ(texts(report.warnings), row.warnings);
    EXPECT_EQ(report.isClear(), row.blocking.empty());
  }
}

TEST(ModulePreflight, DispatchPlanFollowsHubAndReport) {
  ModuleScenePreflightReport warningsOnly;
  warningsOnly.warnings = {{"w"}};
  ModuleScenePreflightReport blocked;
  blocked.blockingIssues = {{"first"}, {"second"}};
  // Without the hub the cue is simulated. With it, warnings alone let the cue go out, while a
  // blocked report gives its first issue as the detail and leaves out the second.
  EXPECT_EQ(PhysicalDispatchPlan::fromPreflight(false, warningsOnly),
            (PhysicalDispatchPlan{false, PhysicalCueExecutionState::simulado, "Central não conectada"}));
  EXPECT_EQ(PhysicalDispatchPlan::fromPreflight(true, warningsOnly),
            (PhysicalDispatchPlan{true, PhysicalCueExecutionState::agendada, "enviando ao módulo"}));
  EXPECT_EQ(PhysicalDispatchPlan::fromPreflight(true, blocked),
            (PhysicalDispatchPlan{false, PhysicalCueExecutionState::naoEnviado, "first"}));
}

TEST(SavedModuleTargets, RemapRewritesOnlyTheCamelCaseControlIds) {
  const auto motor = moduleCue(CueType::pluma, {{"moduleControlId", 5}, {"secondModuleControlId", 6}});
  const auto snake = moduleCue(CueType::servo, {{"module_control_id", 5}, {"module_index", 3}});
  const auto untouched = moduleCue(CueType::servo, {{"moduleControlId", 9}});
  EXPECT_THAT(savedModuleTargets(motor), ElementsAre(SavedModuleTarget{"moduleControlId", 5, std::nullopt},
                                                     SavedModuleTarget{"secondModuleControlId", 6, std::nullopt}));
  EXPECT_THAT(savedModuleTargets(makeCue("w", CueType::wait)), IsEmpty());

  // The map turns id 5 into 8. In motor the second id 6 has no entry and stays. In snake the old
  // module_control_id is left as it was and a moduleControlId of 8 is added beside it. That is one
  // change in each of two cues, hence changed is 2.
  const auto remapped = remapSavedModuleTargets({motor, snake, untouched}, {{5, 8}});
  EXPECT_EQ(remapped.changed, 2);
  EXPECT_EQ(*remapped.cues[0].moduleParams(), (Json{{"moduleControlId", 8}, {"secondModuleControlId", 6}}));
  EXPECT_EQ(*remapped.cues[1].moduleParams(),
            (Json{{"module_control_id", 5}, {"module_index", 3}, {"moduleControlId", 8}}));
  EXPECT_TRUE(remapped.cues[2] == untouched);

  const auto none = remapSavedModuleTargets({untouched}, {{5, 8}});
  EXPECT_EQ(none.changed, 0);
  EXPECT_TRUE(none.cues[0] == untouched);
}

TEST(SavedModuleTargets, RosterLookupFindsTheSingleEarlierId) {
  const ModuleRoster two = {{5, 2003}, {6, 2003}};
  const ModuleRoster one = {{5, 2003}};
  const ModuleRoster known = {{8, 1}, {5, 2003}};
  // An earlier id counts just when it is the single match: ids 5 and 6 share a value, so the first
  // call finds nothing, while 5 alone is returned. The third roster already holds the asked-for id
  // 8, so there is nothing to look back for.
  EXPECT_EQ(previousRosterControlId(3, 2, two, 8), std::nullopt);
  EXPECT_EQ(previousRosterControlId(3, 2, one, 8), 5);
  EXPECT_EQ(previousRosterControlId(3, 2, known, 8), std::nullopt);
  EXPECT_EQ(previousRosterControlId(3, 1, one, 8), std::nullopt);
}

class StatusTrackerTest : public ::testing::Test {
 protected:
  // Builds a new object on each call. Checks that compare status pointers test identity, so a
  // status to be compared later has to be kept in a variable.
  PhysicalCueStatusPtr status(const std::string& id, PhysicalCueExecutionState state, std::string detail = "d") {
    return std::make_shared<const PhysicalCueExecutionStatus>(
        PhysicalCueExecutionStatus{id, "T" + id, 3, state, std::move(detail), loop.wallNow()});
  }
  // Members are destroyed in reverse order: the subscription ends first, then the tracker, and the
  // loop it schedules on goes last.
  ManualLoop loop;
  PhysicalCueStatusTracker tracker{loop};
  int notified = 0;
  Subscription sub = tracker.listen([this](const PhysicalCueStatusPtr&) { ++notified; });
};

TEST_F(StatusTrackerTest, ANotSentStatusExpiresAfterEightSecondsUnlessReplaced) {
  tracker.update(status("a", PhysicalCueExecutionState::agendada));
  tracker.update(status("b", PhysicalCueExecutionState::naoEnviado));
  loop.advance(7999);
  ASSERT_TRUE(tracker.value());
  loop.advance(1);
  EXPECT_FALSE(tracker.value());
  EXPECT_THAT(tracker.pending(), IsEmpty());  // the scheduled status of another cue goes too
  // Two updates and one expiry; dropping the pending status of a adds no call of its own.
  EXPECT_EQ(notified, 3);

  tracker.update(status("c", PhysicalCueExecutionState::naoEnviado));
  loop.advance(5000);
  const auto later = status("c", PhysicalCueExecutionState::confirmado);
  tracker.update(later);
  // The eight seconds of the first status of c had 3000 ms left. Waiting far beyond that shows
  // that its expiry does not clear the replacement and that a confirmed status stays.
  loop.advance(60'000);
  EXPECT_EQ(tracker.value(), later);
}

TEST_F(StatusTrackerTest, ConfirmationRemovesTheScheduledStatus) {
  tracker.update(status("a", PhysicalCueExecutionState::agendada));
  ASSERT_EQ(tracker.pending().size(), 1u);
  tracker.update(status("a", PhysicalCueExecutionState::confirmado));
  EXPECT_THAT(tracker.pending(), IsEmpty());
}

TEST_F(StatusTrackerTest, StopCancelsScheduledStatusesInOrderWithOneTime) {
  tracker.cancelAll();
  EXPECT_EQ(notified, 0);

  tracker.update(status("a", PhysicalCueExecutionState::agendada));
  tracker.update(status("b", PhysicalCueExecutionState::agendada));
  loop.setWallNow(loop.wallNow() + 12'345);
  std::vector<PhysicalCueStatusPtr> seen;
  // Subscribed after the two updates, so seen holds just the statuses made by cancelAll.
  Subscription s = tracker.listen([&](const PhysicalCueStatusPtr& v) { seen.push_back(v); });
  tracker.cancelAll();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]->cueId, "a");
  EXPECT_EQ(seen[1]->cueId, "b");
  EXPECT_EQ(seen[0]->updatedAtWallMs, seen[1]->updatedAtWallMs);
  EXPECT_EQ(tracker.value(), seen[1]);
  EXPECT_EQ(tracker.value()->state, PhysicalCueExecutionState::naoEnviado);
  EXPECT_EQ(tracker.value()->detail, "cancelada pelo STOP");
  EXPECT_THAT(tracker.pending(), IsEmpty());
  // A cancelled status is a naoEnviado one and so expires after the same eight seconds.
  loop.advance(8000);
  EXPECT_FALSE(tracker.value());
}

TEST_F(StatusTrackerTest, DisposeEndsTheTimerAndTheListeners) {
  tracker.update(status("a", PhysicalCueExecutionState::naoEnviado));
  tracker.dispose();
  EXPECT_FALSE(tracker.expiryArmed());
  const int before = notified;
  tracker.update(status("b", PhysicalCueExecutionState::agendada));
  EXPECT_EQ(notified, before);
}

TEST(PhysicalStatus, StateFollowsTheResultText) {
  using S = PhysicalCueExecutionState;
  struct Row {
    CueActionResult result;
    bool stopped;
    S expected;
  };
  // The words in the failure text decide: interrompido, supersededByStop and expired leave the
  // outcome unconfirmed, offline or a missing control means rejected, and a wrong selection was
  // not sent. The stopped flag outranks the text, so even a completed result becomes
  // naoConfirmado.
  const std::vector<Row> table = {
      {CueActionResult::failed("Nenhum Servo compativel foi encontrado"), false, S::rejeitado},
      {CueActionResult::failed("Servo interrompido antes de executar"), false, S::naoConfirmado},
      {CueActionResult::failed("Falha ao acionar Motor DC: Motor DC 1: supersededByStop"), false, S::naoConfirmado},
      {CueActionResult::failed("Servo 2: expired"), false, S::naoConfirmado},
      {CueActionResult::failed("Motor DC 4 offline"), false, S::rejeitado},
      {CueActionResult::failed("Nenhuma acao configurada nesta celula"), false, S::rejeitado},
      {CueActionResult::failed("Selecione dois motores DC diferentes"), false, S::naoEnviado},
      {CueActionResult::completed(), false, S::confirmado},
      {CueActionResult::completed(), true, S::naoConfirmado},
      {CueActionResult::failed("Motor DC 4 offline"), true, S::naoConfirmado},
  };
  for (const auto& row : table) {
    EXPECT_EQ(physicalStateForResult(row.result, row.stopped), row.expected) << toString(row.result);
  }
  const PhysicalCueExecutionStatus s{"id", "Porta", 4, S::naoConfirmado, "ACK do módulo", 0};
  const std::string text = s.toString();
  EXPECT_EQ(text.rfind("#4 \"Porta\" → Não confirmado (ACK do módulo) @ ", 0), 0u) << text;
  // The clock text after the @ is checked by length alone, eight characters. size() counts bytes,
  // and the accented prefix is counted the same way on both sides.
  EXPECT_EQ(text.size(), std::string("#4 \"Porta\" → Não confirmado (ACK do módulo) @ ").size() + 8);
}

}  // namespace
}  // namespace corvane
