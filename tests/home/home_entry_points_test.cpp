// The show manager, the list/grid switch and the tour as the home screen opens and applies them.
#include "tests/home/home_cue_actions_fixture.h"

namespace corvane {
namespace {

// Fixture whose hooks record what the screen asks for instead of opening anything. A test sets
// managerAnswer before it starts an action, runs the loop until idle, then reads the recorded
// requests, reports and loads.
class EntryPointsTest : public CueActionsTest {
 public:
  void SetUp() override {
    // Assigned before the base SetUp is called, so that whatever it sets up can already see these
    // hooks.
    editHooks = [this](HomeScreenHooks& h) {
      h.showManager = [this](ShowManagerRequest r) { return answerShowManager(std::move(r)); };
      h.showLoadRequested = [this](PlaylistNames, std::string id) { showLoads.push_back(id); };
      h.settingsPanel = [this] { ++settingsOpened; };
      h.preflightSheet = [this](PreflightReport report, std::function<Task<std::optional<PreflightReport>>()> refresh) {
        reports.push_back(std::move(report));
        // Kept so that a test can ask for a second report after the sheet has been opened.
        refreshReport = std::move(refresh);
        return nothing();
      };
    };
    CueActionsTest::SetUp();
  }
  Task<std::optional<ShowManagerAnswer>> answerShowManager(ShowManagerRequest r) {
    requests.push_back(std::move(r));
    // Copied, not moved, so each opening gets the same answer. Left unset, the manager returns
    // nullopt.
    co_return managerAnswer;
  }
  std::vector<ShowManagerRequest> requests;
  static Task<void> nothing() { co_return; }
  std::optional<ShowManagerAnswer> managerAnswer;
  std::vector<PreflightReport> reports;
  std::function<Task<std::optional<PreflightReport>>()> refreshReport;
  std::vector<std::string> showLoads;
  int settingsOpened = 0;
};

TEST_F(EntryPointsTest, ShowManagerSwitchesToTheActivePlaylistWithoutSavingTwice) {
  repository.playlists["pl2"] = {cueOf("x")};
  load({cueOf("a")});
  managerAnswer = ShowManagerAnswer{PlaylistNames{{"pl1", "One"}, {"pl2", "Two"}}, "pl2"};
  start(state->onOpenShowManager());
  loop.runUntilIdle();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].currentPlaylistId, "pl1");
  EXPECT_EQ(requests[0].playlistsFolder, "/playlists");
  // The one save is made before the manager opens. Switching to pl2 must not add a second.
  EXPECT_EQ(repository.saves.size(), 1u);
  EXPECT_EQ(ids(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(showLoads, (std::vector<std::string>{"pl2"}));
}

TEST_F(EntryPointsTest, ShowManagerWithoutAnActivePlaylistLeavesAnEmptyList) {
  load({cueOf("a"), cueOf("b")});
  // Moved to 2 first, so that finding the needle at 1 afterwards proves a reset and not just an
  // untouched start value.
  state->moveNeedleTo(2, false);
  managerAnswer = ShowManagerAnswer{PlaylistNames{}, ""};
  start(state->onOpenShowManager());
  loop.runUntilIdle();
  EXPECT_TRUE(state->cues().empty());
  EXPECT_EQ(needle(), 1);
  EXPECT_EQ(state->document().currentPlaylistId(), "");
  EXPECT_EQ(indexSaves, (std::vector<std::string>{""}));
}

TEST_F(EntryPointsTest, FailedSaveKeepsTheShowManagerClosed) {
  load({cueOf("a")});
  // The fake throws before it records a save. The screen has to catch that, show the urgent banner
  // and never reach the showManager hook.
  repository.failSaves = true;
  start(state->onOpenShowManager());
  loop.runUntilIdle();
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(banner(), "The current playlist could not be saved. Try again.");
  EXPECT_EQ(state->notices().bannerType(), NotificationType::urgent);
}

TEST_F(EntryPointsTest, PreShowCheckOfAShowOpensTheSheetWithAReportThatCanBeRebuilt) {
  load({cueOf("a")});
  start(state->runPreflightForShow("Any show", {cueOf("x"), cueOf("y")}));
  loop.runUntilIdle();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].items().empty());
  ASSERT_TRUE(refreshReport);
  auto again = start(refreshReport());
  loop.runUntilIdle();
  // The first layer is filled once the task has finished, the second when the refresh gave a
  // report. Both are checked before the items are read.
  ASSERT_TRUE(*again);
  ASSERT_TRUE(**again);
  EXPECT_EQ((**again)->items().size(), reports[0].items().size());
}

TEST_F(EntryPointsTest, AListReadEmptyDoesNotLockTheOperatorOutOfTheShowManager) {
  load({});  // read empty: automatic saves keep off the file
  start(state->onOpenShowManager());
  loop.runUntilIdle();
  // The manager opens although nothing was written, so opening it cannot depend on a completed
  // save here.
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_TRUE(repository.saves.empty());
  EXPECT_EQ(banner(), "");
}

TEST_F(EntryPointsTest, GridSwitchNamesTheNewMode) {
  load({cueOf("a")});
  state->onToggleGrid();
  EXPECT_TRUE(state->fields().gridMode);
  EXPECT_EQ(banner(), "Panel Mode active");
  state->onToggleGrid();
  // The second switch has to replace the text of the first, not just leave a banner standing.
  EXPECT_EQ(banner(), "Classic Mode (List) active");
}

TEST_F(EntryPointsTest, ReplayRunsOnboardingThenTourThenSettingsOnce) {
  load({});
  start(state->replayTutorial());
  loop.runUntilIdle();
  EXPECT_TRUE(state->fields().showOnboarding);
  EXPECT_FALSE(state->fields().coachMarksActive);
  // Completing the onboarding starts the tour at once; the checks below run without another turn
  // of the loop.
  state->onOnboardingCompleted();
  EXPECT_FALSE(state->fields().showOnboarding);
  EXPECT_TRUE(state->fields().coachMarksActive);
  const auto& demo = state->coachDemoCues();
  ASSERT_EQ(demo.size(), 3u);
  EXPECT_EQ(demo[0].id(), "coach_demo_audio_intro");
  EXPECT_EQ(demo[2].title(), "End audio");
  start(state->onCoachMarksCompleted());
  loop.runUntilIdle();
  EXPECT_FALSE(state->fields().coachMarksActive);
  // The count goes from 0 to 1 here and must still be 1 after the second tour below, so the
  // replay's wish to open the settings is used up by its first completion.
  EXPECT_EQ(settingsOpened, 1);

  // A tour of a first run does not reopen the settings.
  state->onOnboardingCompleted();
  start(state->onCoachMarksCompleted());
  loop.runUntilIdle();
  EXPECT_EQ(settingsOpened, 1);
  EXPECT_EQ(state->coachMarkSteps().size(), 4u);
}

}  // namespace
}  // namespace corvane
