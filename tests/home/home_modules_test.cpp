/*
 * Checks how the home controller handles cells that drive physical modules: following a module to
 * a new control id, and recording whether a command was simulated, sent, confirmed or cancelled.
 * Tests set up the fake roster and the fake client's control list, then trigger
 * handleOstrandChanged or a GO. Results are read from the cues, the saved playlists and the
 * physical status tracker, which keeps a state with a detail text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

// The module is addressed by the moduleControlId inside the cue's parameters, the value that
// migration rewrites.
SimpleCue servoCue(std::string id, int controlId, std::int64_t delayMs = 0) {
  return cueOf(std::move(id), CueType::servo, [controlId, delayMs](SimpleCue::Fields& f) {
    f.moduleParams = std::make_shared<const Json>(Json{{"moduleControlId", controlId}});
    f.delayMs = delayMs;
  });
}

OstrandControlRecord servoControl(int controlId, int moduleIndex, bool online = true) {
  OstrandControlRecord c;
  c.controlId = controlId;
  c.moduleIndex = moduleIndex;
  c.moduleType = OstrandModuleType::servo;
  c.present = true;
  c.online = online;
  c.batteryKnown = true;
  c.batteryPercent = 90;
  return c;
}

int savedControlId(const SimpleCue& cue) {
  return cue.moduleParams()->at("moduleControlId").get<int>();
}

class ModulesTest : public HomeTest {
 public:
  void SetUp() override {
    HomeTest::SetUp();
    build([this](HomeDependencies& d) {
      // An aliasing pointer with no owner: it points at the fixture's roster but never deletes it,
      // so the roster must outlive the controller.
      d.roster = std::shared_ptr<IModuleRosterStore>(std::shared_ptr<void>(), &roster);
      d.stageDevEnabled = true;
    });
  }
  FakeRosterStore roster;
};

TEST_F(ModulesTest, AModuleReportedUnderANewControlIdTakesItsCellsAlong) {
  // The roster holds module 2002 under control 3, and the servo with index 2 now reports as
  // control 7. The two cells on 3 move to 7, while the cell on 5 belongs to another control and
  // stays.
  roster.roster = {{3, 2002}};
  load({servoCue("s1", 3), servoCue("s2", 3), servoCue("s3", 5)});
  client.controlList = {servoControl(7, 2)};
  state->handleOstrandChanged();
  EXPECT_EQ(savedControlId(state->cues()[0]), 7);
  EXPECT_EQ(savedControlId(state->cues()[1]), 7);
  EXPECT_EQ(savedControlId(state->cues()[2]), 5);
  EXPECT_EQ(savedControlId(playlistBloc->state().cues()[1]), 7);
  EXPECT_EQ(logs("MODULE_TARGET"),
            (std::vector<std::string>{"2 celula(s) migrada(s) do controlId para a identidade do modulo"}));
  EXPECT_EQ(roster.updates, (std::vector<std::string>{"7:2:2:3"}));
  // Both changed cells share one delayed save: nothing is written at 299 ms and exactly one save
  // appears at 300 ms.
  const auto savesBefore = repository.saves.size();
  loop.advance(299);
  EXPECT_EQ(repository.saves.size(), savesBefore);
  loop.advance(1);
  EXPECT_EQ(repository.saves.size(), savesBefore + 1);
}

// Migration needs one roster entry for the module, an online control and a control id the roster
// does not know yet. Each case breaks one of these, and the cell must keep id 3.
TEST_F(ModulesTest, NoCellMovesWhenTheModuleCannotBeToldApartOrIsNotOnline) {
  struct Case {
    const char* name;
    ModuleRoster roster;
    OstrandControlRecord control;
  };
  for (const auto& c : std::vector<Case>{{"two entries hold the module", {{3, 2002}, {4, 2002}}, servoControl(7, 2)},
                                         {"the control is offline", {{3, 2002}}, servoControl(7, 2, false)},
                                         {"the roster knows the id", {{3, 2002}, {7, 2009}}, servoControl(7, 2)}}) {
    SCOPED_TRACE(c.name);
    build([this](HomeDependencies& d) {
      d.roster = std::shared_ptr<IModuleRosterStore>(std::shared_ptr<void>(), &roster);
    });
    roster.roster = c.roster;
    load({servoCue("s1", 3)});
    client.controlList = {c.control};
    state->handleOstrandChanged();
    // Runs well beyond the 300 ms save delay, so a late change would show too.
    loop.advance(500);
    EXPECT_EQ(savedControlId(state->cues()[0]), 3);
    EXPECT_TRUE(logs("MODULE_TARGET").empty());
  }
}

TEST_F(ModulesTest, AModuleCellWithoutAConnectedHubIsSimulatedAndNotSent) {
  // The fake hub is left unconnected here. The GO then ends as an informational notice, not an
  // error, and the dispatcher receives nothing.
  load({servoCue("s", 7), cueOf("b")});
  go();
  EXPECT_TRUE(dispatchedIds().empty());
  ASSERT_TRUE(state->physicalStatusTracker().value());
  EXPECT_EQ(state->physicalStatusTracker().value()->state, PhysicalCueExecutionState::simulado);
  EXPECT_TRUE(logged("MODULE_CONTINUITY", "T-s: Simulado — Central não conectada. A cena segue normalmente."));
  EXPECT_EQ(banner(), "T-s: Simulado — Central não conectada");
  EXPECT_EQ(state->notices().bannerType(), NotificationType::info);
}

TEST_F(ModulesTest, AModuleCellSentToAConnectedHubRecordsTheModulesAnswer) {
  client.hubConnected = true;
  client.controlList = {servoControl(7, 2)};
  load({servoCue("s", 7), cueOf("b")});
  go();
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"s"}));
  EXPECT_EQ(state->physicalStatusTracker().value()->state, PhysicalCueExecutionState::confirmado);
  EXPECT_EQ(state->physicalStatusTracker().value()->detail, "ACK do módulo");
  EXPECT_TRUE(logged("MODULE_CONTINUITY", "T-s: Confirmado — ACK do módulo."));

  // A STOP while the module confirms leaves it unconfirmed.
  dispatcher->held = {"s"};
  // Puts s under the needle again for a second GO, whose dispatch the fake now holds open so that
  // panic arrives during the confirmation.
  state->moveNeedleTo(1, false);
  go();
  panic();
  // The held dispatch finishes only after the STOP, and its late result must not turn the state
  // into confirmed.
  dispatcher->releaseAll();
  loop.runUntilIdle();
  EXPECT_EQ(state->physicalStatusTracker().value()->state, PhysicalCueExecutionState::naoConfirmado);
  EXPECT_EQ(state->physicalStatusTracker().value()->detail, "STOP durante a confirmação");
}

TEST_F(ModulesTest, ADelayedModuleCellIsScheduledAndAStopCancelsIt) {
  client.hubConnected = true;
  client.controlList = {servoControl(7, 2)};
  load({servoCue("s", 7, 1500), cueOf("b")});
  go();
  EXPECT_EQ(state->physicalStatusTracker().value()->state, PhysicalCueExecutionState::agendada);
  EXPECT_EQ(state->physicalStatusTracker().value()->detail, "delay de 1500 ms");
  // The STOP falls inside the 1500 ms delay, so the cell is marked as not sent; advancing 2000 ms
  // passes the due time and shows that the timer no longer dispatches.
  panic();
  EXPECT_EQ(state->physicalStatusTracker().value()->state, PhysicalCueExecutionState::naoEnviado);
  EXPECT_EQ(state->physicalStatusTracker().value()->detail, "cancelada pelo STOP");
  loop.advance(2000);
  EXPECT_TRUE(dispatchedIds().empty());
}

}  // namespace
}  // namespace corvane
