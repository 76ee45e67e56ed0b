// The start-up sequence with its failure state and resuming retry, the settings it applies and
// saves, the playlist save gate and debounce, and the lifecycle's saves.
#include <map>
#include <set>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

// A home screen whose start-up operations are scripted: each counts its calls, and can be made
// to fail or to hang until released.
class HomeStartupTest : public HomeTest {
 public:
  // The playlist must be in the repository before the sequence reads it, and the base set-up must
  // run before rebuild() replaces its screen with one that has the scripted services.
  void SetUp() override {
    HomeTest::SetUp();
    repository.playlists["pl1"] = {cueOf("a"), cueOf("b"), cueOf("c")};
    view.rows = 3;
    rebuild();
  }
  void TearDown() override {
    // Operations still held at a gate use this fixture, so they are let go and run to their end
    // while it still exists.
    releaseAll();
    loop.runUntilIdle();
    HomeTest::TearDown();
  }

  void rebuild() {
    build([this](HomeDependencies& d) { d.startup = services(); });
  }

  // The names given to scripted() are also the keys of calls, failing and holding. For the steps
  // of the sequence they must match the names the screen logs and puts in startupStep, accents
  // included, because the failure test compares the two.
  HomeStartupServices services() {
    HomeStartupServices s;
    s.loadSettings = [this]() -> Task<HomeSettings> {
      Task<void> stepping = scripted("configurações");
      co_await std::move(stepping);
      co_return stored;
    };
    // Has no scripted step, so it can be neither counted, held nor made to fail; it only answers
    // the stored value.
    s.loadOstrandPanelSwitch = [this]() -> Task<bool> { co_return storedPanelSwitch; };
    s.saveSettings = [this](HomeSettings settings) -> Task<void> {
      Task<void> stepping = scripted("save-settings");
      co_await std::move(stepping);
      // Thrown after the call was counted and before anything is recorded, so savedSettings holds
      // successful writes only.
      if (failSettingsWrite) throw HomePreferencesError("settingVolShow: write failed");
      savedSettings.push_back(std::move(settings));
    };
    s.adaptivePerformance = [this]() -> Task<std::string> {
      Task<void> stepping = scripted("desempenho");
      co_await std::move(stepping);
      co_return "Tier: PerformanceTier.ultra, MaxPlayers: 12, Vision: true";
    };
    s.loadInputMappings = [this] { return scripted("controles"); };
    s.loadPlaylistIndex = [this]() -> Task<std::optional<PlaylistIndexSnapshot>> {
      Task<void> stepping = scripted("índice de playlists");
      co_await std::move(stepping);
      // With no value in index this answers that there is no playlist index, which the sequence
      // takes as a failure of the step.
      co_return index;
    };
    s.loadExternalKeys = [this]() -> Task<ExternalControlKeys> {
      Task<void> stepping = scripted("teclas");
      co_await std::move(stepping);
      co_return ExternalControlKeys{32, 27};
    };
    s.migrateLegacyControls = [this] { return scripted("controles legados"); };
    s.loadShows = [this](PlaylistNames, std::string) { return scripted("shows"); };
    s.afterStartup = [this] { ++tails; };
    s.onboardingCompleted = [this]() -> Task<bool> { co_return onboardingDone; };
    s.coachMarksSeen = [this]() -> Task<bool> { co_return coachMarksSeen; };
    return s;
  }

  // The name is taken by value because the coroutine uses it again after the wait, when a caller's
  // string could be gone. The call is counted first, so a held or failing operation counts as
  // started.
  Task<void> scripted(std::string name) {
    ++calls[name];
    if (holding.contains(name)) {
      OneShot<bool> gate(loop);
      // The map keeps a copy of the gate, and settling that copy is what ends the wait below.
      gates.emplace(name, gate);
      Task<bool> waiting = gate.wait();
      co_await std::move(waiting);
    }
    // Looked up after the wait, so a held step can still be made to fail before it is released.
    if (failing.contains(name)) throw std::runtime_error(name + " failed");
  }
  void release(const std::string& name) {
    // The name leaves holding first, so a later call of the same step passes straight through;
    // then each waiter under that name is let go.
    holding.erase(name);
    for (auto [it, end] = gates.equal_range(name); it != end; ++it) it->second.settle(true);
    gates.erase(name);
  }
  void releaseAll() {
    holding.clear();
    for (auto& [name, gate] : gates) gate.settle(true);
    gates.clear();
  }

  // Serves as both first start and retry. It runs what is ready without moving the clock, so a
  // held step stays held and its time limit is not reached here.
  void startUp() {
    start(state->initializeSystemsAndLoadData());
    loop.runUntilIdle();
  }
  bool failedAt(const std::string& step) const {
    for (const auto& m : logs("STARTUP")) {
      // A match at position 0 only, with the semicolon included: without it "controles" would also
      // match a failure of "controles legados".
      if (m.rfind("Etapa=" + step + "; ", 0) == 0) return true;
    }
    return false;
  }

  HomeSettings stored;
  bool storedPanelSwitch = false;
  bool failSettingsWrite = false;
  std::vector<HomeSettings> savedSettings;
  std::optional<PlaylistIndexSnapshot> index = PlaylistIndexSnapshot{"pl1", {{"pl1", "One"}}};
  std::map<std::string, int> calls;
  std::set<std::string> failing;
  std::set<std::string> holding;
  // A multimap, because a step called again while it is held adds a second gate under the same
  // name.
  std::multimap<std::string, OneShot<bool>> gates;
  int tails = 0;
  bool onboardingDone = true;
  bool coachMarksSeen = true;
};

TEST_F(HomeStartupTest, ASuccessfulSequenceOpensTheIndexedPlaylistOnce) {
  stored.masterVolume = 0.5;
  startUp();
  const auto& f = state->fields();
  EXPECT_TRUE(f.dataLoaded);
  EXPECT_FALSE(f.isInitializing);
  EXPECT_FALSE(f.isLoading);
  EXPECT_FALSE(f.startupError);
  EXPECT_EQ(state->document().currentPlaylistId(), "pl1");
  EXPECT_EQ(state->document().playlists(), (PlaylistNames{{"pl1", "One"}}));
  EXPECT_EQ(state->document().cues().size(), 3u);
  EXPECT_EQ(f.legacyGoKeyCode, 32);
  EXPECT_EQ(f.legacyStopKeyCode, 27);
  EXPECT_TRUE(engine.called("master:0.5"));
  EXPECT_EQ(tails, 1);
  EXPECT_EQ(logs("ADAPTIVE"), (std::vector<std::string>{"Tier: PerformanceTier.ultra, MaxPlayers: 12, Vision: true"}));
  // A second start after success does nothing.
  startUp();
  // The count stays at 1 for the first step of the sequence, so the second start did not even
  // begin.
  EXPECT_EQ(calls["configurações"], 1);
  EXPECT_EQ(tails, 1);
}

TEST_F(HomeStartupTest, SetUpStartsTheSequenceOnce) {
  state->setUp();
  // A repeated setUp must not start a second sequence beside the one under way.
  state->setUp();
  loop.runUntilIdle();
  EXPECT_TRUE(state->fields().dataLoaded);
  EXPECT_EQ(calls["configurações"], 1);
  EXPECT_TRUE(logged("LIFECYCLE", "Iniciando Corvane (iOS Ready)"));
  // The playlist state holder's changes redraw the screen.
  const auto rebuilds = state->rebuildCount();
  playlistBloc->add(CurrentIndexChanged{2});
  loop.runUntilIdle();
  EXPECT_GT(state->rebuildCount(), rebuilds);
}

TEST_F(HomeStartupTest, AFirstRunShowsTheOnboardingAndNotTheCoachMarks) {
  onboardingDone = false;
  coachMarksSeen = false;
  startUp();
  // Well past the 600 ms after which coach marks would start, so their absence is not just a
  // matter of waiting.
  loop.advance(1000);
  EXPECT_TRUE(state->fields().showOnboarding);
  EXPECT_FALSE(state->fields().coachMarksActive);
}

TEST_F(HomeStartupTest, UnseenCoachMarksStart600msAfterTheStartUp) {
  coachMarksSeen = false;
  startUp();
  ASSERT_TRUE(state->fields().dataLoaded);
  loop.advance(CorvaneHomePageState::kCoachMarksDelayMs - 1);
  EXPECT_FALSE(state->fields().coachMarksActive);
  loop.advance(1);
  loop.runUntilIdle();
  EXPECT_TRUE(state->fields().coachMarksActive);
  EXPECT_FALSE(state->fields().showOnboarding);
}

struct FailingStep {
  std::string step;
  // How the step is made to fail: its operation throws unless it is a missing result.
  std::string how;
};

// Adds a parameter to the start-up fixture, so each failing step gets a fresh screen and fresh
// counters.
class HomeStartupFailureTest : public HomeStartupTest, public ::testing::WithParamInterface<FailingStep> {};

// Every step that can fail stops the sequence there, shows the failure state and writes
// nothing; the retry runs only that step and the ones after it.
TEST_P(HomeStartupFailureTest, FailsAtTheStepAndTheRetryResumesThere) {
  const FailingStep c = GetParam();
  // The scripted operations in the order the sequence runs them; the counts after the retry depend
  // on this order. The step "playlist" is not among them, since it reads from the repository.
  const std::vector<std::string> order = {"configurações", "desempenho", "controles", "índice de playlists",
                                          "teclas",        "controles legados", "shows"};
  if (c.how == "missing-index") {
    index.reset();
  } else if (c.how == "unreadable-playlist") {
    repository.unreadable.insert("pl1");
  } else {
    failing.insert(c.step);
  }
  startUp();
  // A reference to the live fields, so the checks after the retry see the new state without
  // fetching it again.
  const auto& f = state->fields();
  EXPECT_FALSE(f.dataLoaded);
  EXPECT_FALSE(f.isInitializing);
  EXPECT_FALSE(f.isLoading);
  ASSERT_TRUE(f.startupError);
  EXPECT_EQ(f.startupStep, c.step);
  EXPECT_TRUE(failedAt(c.step)) << ::testing::PrintToString(logs("STARTUP"));
  EXPECT_EQ(tails, 0);

  // Nothing is written while the start-up has not succeeded.
  state->scheduleSave();
  // Far beyond the 300 ms debounce: a save that had been scheduled would have been written by now.
  loop.advance(1000);
  auto playlistSaved = start(state->savePlaylist());
  auto settingsSaved = start(state->saveSettings());
  loop.runUntilIdle();
  EXPECT_EQ(*playlistSaved, false);
  EXPECT_EQ(*settingsSaved, false);
  EXPECT_TRUE(repository.saves.empty());
  EXPECT_TRUE(savedSettings.empty());

  // Clears the three ways of failing at once, whichever this case used.
  failing.clear();
  repository.unreadable.clear();
  index = PlaylistIndexSnapshot{"pl1", {{"pl1", "One"}}};
  // A copy, taken after the failure, to compare the retry against.
  const auto before = calls;
  // Uses find because operator[] is not available on a const map; a step that was never reached
  // counts as 0.
  auto countIn = [](const std::map<std::string, int>& m, const std::string& k) {
    const auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
  };
  startUp();
  EXPECT_TRUE(f.dataLoaded);
  EXPECT_FALSE(f.startupError);
  EXPECT_EQ(tails, 1);
  bool reached = false;
  for (const auto& name : order) {
    // For a failure at "teclas" the first four steps keep their count, "teclas" goes from 1 to 2,
    // and the two after it from 0 to 1. For "playlist" reached stays false, so no scripted
    // operation may run again.
    if (name == c.step) reached = true;
    // Steps that succeeded answer their stored result; the failed one and the later ones run again.
    EXPECT_EQ(countIn(calls, name), countIn(before, name) + (reached ? 1 : 0)) << name;
  }
  EXPECT_EQ(state->document().cues().size(), 3u);
}

// The step "desempenho" is left out because its failure does not stop the sequence; it has a test
// of its own below.
INSTANTIATE_TEST_SUITE_P(Steps, HomeStartupFailureTest,
                         ::testing::Values(FailingStep{"configurações", "throws"}, FailingStep{"controles", "throws"},
                                           FailingStep{"índice de playlists", "missing-index"},
                                           FailingStep{"teclas", "throws"}, FailingStep{"controles legados", "throws"},
                                           FailingStep{"shows", "throws"},
                                           FailingStep{"playlist", "unreadable-playlist"}),
                         [](const auto& param) {
                           // Test names may hold only ASCII letters, digits and underscores, so
                           // spaces and the bytes of accented letters are dropped: "índice de
                           // playlists" becomes "ndicedeplaylists". The names must still differ
                           // from one another afterwards.
                           std::string name;
                           for (char ch : param.param.step) {
                             if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) name += ch;
                           }
                           return name;
                         });

TEST_F(HomeStartupTest, AHangingStepFailsAfterItsLimitAndTheRetryWaitsForTheSameOperation) {
  // The last scripted step hangs, so everything before it has succeeded and only its own limit can
  // end the sequence.
  holding.insert("shows");
  startUp();
  EXPECT_FALSE(state->fields().startupError);
  loop.advance(CorvaneHomePageState::kStartupStepLimitMs - 1);
  EXPECT_FALSE(state->fields().startupError);
  loop.advance(1);
  loop.runUntilIdle();
  ASSERT_TRUE(state->fields().startupError);
  EXPECT_TRUE(failedAt("shows"));

  // The operation timed out but is still running. The retry joins it, because a second one would
  // do the same work alongside the first.
  startUp();
  EXPECT_EQ(calls["shows"], 1);  // not started again
  release("shows");
  loop.runUntilIdle();
  EXPECT_TRUE(state->fields().dataLoaded);
  EXPECT_EQ(calls["shows"], 1);
}

TEST_F(HomeStartupTest, ThePerformanceStepNeverFailsTheSequence) {
  failing.insert("desempenho");
  startUp();
  // The error is logged and the sequence goes on without the result of this step.
  EXPECT_TRUE(state->fields().dataLoaded);
  ASSERT_EQ(logs("ADAPTIVE").size(), 1u);
  EXPECT_EQ(logs("ADAPTIVE")[0], "Falha ao aplicar config adaptativa: desempenho failed —?\" usando defaults");
}

TEST_F(HomeStartupTest, ClosingTheScreenDuringAStepStopsWithoutShowingAFailure) {
  holding.insert("teclas");
  startUp();
  // The screen goes while the step is waiting, so the sequence finds it gone when the step
  // returns. It must then start no later step and touch neither the loaded flag nor the error.
  state->markUnmounted();
  release("teclas");
  loop.runUntilIdle();
  EXPECT_FALSE(state->fields().dataLoaded);
  EXPECT_FALSE(state->fields().startupError);
  EXPECT_EQ(calls["shows"], 0);
  EXPECT_EQ(tails, 0);
}

// Three switches are stored on and must come up off; the screen lock, also stored on, shows that
// this does not happen to switches in general.
TEST_F(HomeStartupTest, SwitchesThatMustStartOffComeBackOffAndSaveOff) {
  stored.proximityEnabled = true;
  stored.modulesEnabled = true;
  stored.screenLockEnabled = true;
  stored.volShow = 0.6;
  storedPanelSwitch = true;
  startUp();
  const auto& f = state->fields();
  EXPECT_FALSE(f.settings.proximityEnabled);
  EXPECT_FALSE(f.settings.modulesEnabled);
  EXPECT_FALSE(f.ostrandPanelEnabled);
  EXPECT_TRUE(f.settings.screenLockEnabled);
  // Turns the lock from on to off, so the saved value can be told from the stored one.
  state->toggleScreenLock();
  auto saved = start(state->saveSettings());
  loop.runUntilIdle();
  EXPECT_EQ(*saved, true);
  ASSERT_EQ(savedSettings.size(), 1u);
  EXPECT_FALSE(savedSettings[0].proximityEnabled);
  EXPECT_FALSE(savedSettings[0].screenLockEnabled);
  // A value nobody touched must come through loading and saving unchanged.
  EXPECT_DOUBLE_EQ(savedSettings[0].volShow, 0.6);
}

TEST_F(HomeStartupTest, AFailedSettingsWriteIsLoggedAndShownAndTheNextSaveRetries) {
  startUp();
  failSettingsWrite = true;
  auto saved = start(state->saveSettings());
  loop.runUntilIdle();
  EXPECT_EQ(*saved, false);
  EXPECT_EQ(levelOf("SETTINGS"), LogLevel::error);
  EXPECT_EQ(banner(), "The settings could not be saved. Try again.");
  // The type shows this is a notice that waits for the operator and not one that hides by itself.
  EXPECT_EQ(state->notices().bannerType(), NotificationType::urgent);  // stays until the operator acts

  failSettingsWrite = false;
  auto again = start(state->saveFromSheet());
  loop.runUntilIdle();
  EXPECT_EQ(*again, true);
  // Only the second write is recorded, as the first one threw.
  EXPECT_EQ(savedSettings.size(), 1u);
  EXPECT_EQ(banner(), "Settings saved!");
}

TEST_F(HomeStartupTest, DiscardPutsBackEverySheetValueAtOnce) {
  startUp();
  // Taken before the edits: this is the state that the discard must restore in full.
  const HomeSheetSettings captured = state->sheetSettings();
  HomeSheetSettings edited = captured;
  edited.settings.flashOnGo = true;
  edited.settings.minGoInterval = 1.5;
  edited.settings.volShow = 0.2;
  edited.settings.proximityHoldS = 2.0;
  state->applySheetChange(edited);
  // The grid is switched by its own command and not through the edited copy, yet discarding has to
  // undo it too.
  state->onToggleGrid();
  loop.runUntilIdle();
  EXPECT_TRUE(state->fields().settings.flashOnGo);
  EXPECT_DOUBLE_EQ(state->fields().settings.proximityHoldS, 2.0);  // hands-free off: only the value changes
  const auto rebuilds = state->rebuildCount();
  state->discardSheetChanges(captured);
  loop.runUntilIdle();
  // One redraw for the whole set of values, so the screen does not pass through a half-restored
  // state.
  EXPECT_EQ(state->rebuildCount(), rebuilds + 1);
  EXPECT_EQ(state->sheetSettings(), captured);
  EXPECT_FALSE(state->fields().gridMode);
}

// --- the playlist save gate, the debounce and the needle ---

TEST_F(HomeStartupTest, SavesAreDebouncedToOneWrite300msAfterTheLastChange) {
  startUp();
  // Drops whatever the start-up wrote, so only the debounced write is counted.
  repository.saves.clear();
  // The calls come at 0, 100 and 200 ms after this, and each restarts the 300 ms wait. The write
  // is therefore due at 200 + 300 = 500 ms; the steps below stop at 499 ms and then go one
  // further.
  const Millis t0 = loop.now();
  for (int i = 0; i < 3; ++i) {
    state->scheduleSave();
    loop.advance(100);
  }
  EXPECT_TRUE(repository.saves.empty());
  loop.advance(199);
  EXPECT_TRUE(repository.saves.empty());
  loop.advance(1);
  loop.runUntilIdle();
  ASSERT_EQ(repository.saves.size(), 1u);
  EXPECT_EQ(repository.saves[0].first, "pl1");
  EXPECT_EQ(repository.saves[0].second, t0 + 500);
}

// One load: the needle before it, the cells that arrive, and where the needle must be afterwards.
// Both positions count from 1.
struct NeedleCase {
  std::string name;
  int needleBefore;
  std::vector<SimpleCue> cues;
  int expected;
};

class HomeNeedleRestoreTest : public HomeStartupTest, public ::testing::WithParamInterface<NeedleCase> {};

TEST_P(HomeNeedleRestoreTest, ALoadPutsTheNeedleOnTheNearestVisibleCell) {
  const NeedleCase c = GetParam();
  // Five visible cells, so each needleBefore used below is a valid position before the new list
  // arrives.
  load({cueOf("1"), cueOf("2"), cueOf("3"), cueOf("4"), cueOf("5")}, "pl0");
  state->moveNeedleTo(c.needleBefore, false);
  view.rows = static_cast<int>(c.cues.size());
  spawn(state->applyLoadedPlaylist("pl2", c.cues));
  loop.runUntilIdle();
  EXPECT_EQ(needle(), c.expected);
}

// The needle is first cut to the length of the new list, then moves down to the next visible cell,
// and goes to the first one if there is none below. From 5 in a list of three it lands on 3; if
// that cell is hidden it goes to 1, not back to 2. From 2 on a hidden cell it goes to 3. An empty
// list gives 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HomeNeedleRestoreTest,
    ::testing::Values(NeedleCase{"ShorterList", 5, {cueOf("a"), cueOf("b"), cueOf("c")}, 3},
                      NeedleCase{"ShorterListLastHidden", 5, {cueOf("a"), cueOf("b"), hidden("c")}, 1},
                      NeedleCase{"HiddenUnderNeedle", 2, {cueOf("a"), hidden("b"), cueOf("c")}, 3},
                      NeedleCase{"AllHiddenFromNeedle", 2, {cueOf("a"), hidden("b"), hidden("c")}, 1},
                      NeedleCase{"Empty", 4, {}, 1}),
    [](const auto& param) { return param.param.name; });

TEST_F(HomeStartupTest, AnEmptyReadIsNotWrittenBackUntilTheOperatorEditsOrConfirms) {
  startUp();
  repository.playlists["pl2"] = {};
  auto switched = start(state->switchPlaylist("pl2"));
  loop.runUntilIdle();
  ASSERT_EQ(*switched, true);
  EXPECT_EQ(banner(), "Loaded playlist is empty. Check for possible data corruption.");
  // From here on saves shows just what the steps below cause.
  repository.saves.clear();

  // The automatic saves (background, close, the switch away) keep off the file.
  state->onLifecycleChanged(HomeLifecycle::paused);
  loop.runUntilIdle();
  auto away = start(state->switchPlaylist("pl1"));
  loop.runUntilIdle();
  EXPECT_EQ(*away, true);
  EXPECT_TRUE(repository.saves.empty());

  // Back on an empty read: the operator's confirmation lets the next save through.
  auto back = start(state->switchPlaylist("pl2"));
  loop.runUntilIdle();
  ASSERT_EQ(*back, true);
  // Opens the gate for this playlist without changing it, so the next automatic save may write the
  // empty list.
  state->confirmEmptyPlaylist();
  state->onLifecycleChanged(HomeLifecycle::inactive);
  loop.runUntilIdle();
  ASSERT_EQ(repository.saves.size(), 2u);  // pl1 on the way back, then the confirmed pl2
  EXPECT_EQ(repository.saves[1].first, "pl2");

  // So does an edit: every edit schedules the save.
  auto again = start(state->switchPlaylist("pl2", std::nullopt, false));
  loop.runUntilIdle();
  ASSERT_EQ(*again, true);
  state->scheduleSave();
  loop.advance(CorvaneHomePageState::kSaveDebounceMs);
  loop.runUntilIdle();
  EXPECT_EQ(repository.saves.size(), 3u);
}

TEST_F(HomeStartupTest, APlaylistSavedEmptyOnPurposeReadsAsEmptyWithoutTheDamageWarning) {
  startUp();
  repository.playlists["new"] = {};
  // Marks the emptiness as saved on purpose, which is the one thing that sets this playlist apart
  // from the suspect one in the test before.
  repository.savedEmpty.insert("new");
  auto switched = start(state->switchPlaylist("new"));
  loop.runUntilIdle();
  ASSERT_EQ(*switched, true);
  EXPECT_EQ(state->document().currentPlaylistId(), "new");
  EXPECT_EQ(banner(), "");
}

// Another writer (the show manager moving an act out) changed the open playlist after the
// home screen read it: the save is refused, the list is kept aside, the screen reads the
// playlist again and the operator is told where the list went; the next save goes through.
TEST_F(HomeStartupTest, ASaveRefusedBecauseThePlaylistChangedElsewhereKeepsTheListAndReadsAgain) {
  startUp();
  const std::string changed =
      "The playlist was changed elsewhere and read again. Your unsaved version is in ";
  // Works on whatever list is open at that moment, so it can be used again after each new read.
  auto edit = [this] {
    const SimpleCue first = state->document().cues().front();
    state->replaceCueAt(0, first.copyWith({.title = std::string("Edited")}));
  };
  // Plays the other writer. The raised counter is what gets the next save refused, and the new
  // cells are what the screen then reads.
  auto moveOn = [this](std::vector<SimpleCue> now) {
    ++repository.revisions["pl1"].changesElsewhere;
    repository.playlists["pl1"] = std::move(now);
  };
  repository.saves.clear();

  // A save of its own.
  edit();
  moveOn({cueOf("b"), cueOf("c")});
  auto saved = start(state->savePlaylist());
  loop.runUntilIdle();
  // The save answers true although nothing was written to the playlist: the operator's list is
  // safe in its copy, so there is nothing to retry.
  EXPECT_EQ(*saved, true);
  EXPECT_TRUE(repository.saves.empty());
  ASSERT_EQ(repository.kept.size(), 1u);
  ASSERT_EQ(repository.kept[0].second.size(), 3u);
  EXPECT_EQ(repository.kept[0].second[0].title(), "Edited");
  // Three cells were kept aside, and the two of the other writer are now open.
  ASSERT_EQ(state->document().cues().size(), 2u);
  EXPECT_EQ(state->document().cues()[0].id(), "b");
  EXPECT_EQ(banner(), changed + "CorvaneData/Backups/pl1_refused_1.json");
  // The new read brought the screen up to the current revision, so this save is accepted.
  edit();
  auto next = start(state->savePlaylist());
  loop.runUntilIdle();
  EXPECT_EQ(*next, true);
  ASSERT_EQ(repository.saves.size(), 1u);
  EXPECT_EQ(repository.playlists["pl1"][0].title(), "Edited");

  // A list that cannot be kept aside stays open and unsaved; the retry keeps it once it can.
  edit();
  moveOn({cueOf("c")});
  repository.failKeeps = true;
  auto failed = start(state->savePlaylist());
  loop.runUntilIdle();
  EXPECT_EQ(*failed, false);
  EXPECT_EQ(banner(), "The playlist could not be saved. Try again.");
  // Still the two edited cells and not the single one from the other writer: the list may be
  // replaced only once its copy exists.
  EXPECT_EQ(state->document().cues().size(), 2u);
  repository.failKeeps = false;
  auto retried = start(state->savePlaylist());
  loop.runUntilIdle();
  EXPECT_EQ(*retried, true);
  ASSERT_EQ(repository.kept.size(), 2u);
  EXPECT_EQ(state->document().cues().size(), 1u);

  // The turn to another playlist saves first: refused, it still turns, the list kept aside.
  repository.playlists["pl2"] = {cueOf("two")};
  edit();
  moveOn({cueOf("d")});
  auto switched = start(state->switchPlaylist("pl2"));
  loop.runUntilIdle();
  EXPECT_EQ(*switched, true);
  // A refused save must not block the switch, and the edited list goes into a third copy. The
  // number of saves stays at 1, since pl1 was not overwritten.
  EXPECT_EQ(state->document().currentPlaylistId(), "pl2");
  ASSERT_EQ(repository.kept.size(), 3u);
  EXPECT_EQ(repository.kept[2].second.front().title(), "Edited");
  EXPECT_EQ(repository.saves.size(), 1u);
}

// An edit made while the refused list was being kept and the playlist read again is not lost
// under the list read again: it is kept in a copy of its own, which the notice names.
TEST_F(HomeStartupTest, AnEditMadeWhileARefusedListIsKeptIsKeptToo) {
  startUp();
  repository.saves.clear();
  const SimpleCue first = state->document().cues().front();
  state->replaceCueAt(0, first.copyWith({.title = std::string("Edited")}));
  ++repository.revisions["pl1"].changesElsewhere;
  repository.playlists["pl1"] = {cueOf("b")};
  // Holds the read that follows the refusal, which leaves a gap between keeping the list and
  // replacing it.
  repository.holdLoads = true;
  auto saved = start(state->savePlaylist());
  loop.runUntilIdle();
  ASSERT_EQ(repository.kept.size(), 1u);
  // The read again is under way: the operator edits on.
  state->replaceCueAt(0, first.copyWith({.title = std::string("Edited again")}));
  repository.holdLoads = false;
  repository.releaseLoads();
  loop.runUntilIdle();
  EXPECT_EQ(*saved, true);
  // The copy made before the read has the first edit only, so the later one needs its own. The
  // notice names the second file, as it holds the newest version.
  ASSERT_EQ(repository.kept.size(), 2u);
  EXPECT_EQ(repository.kept[1].second.front().title(), "Edited again");
  ASSERT_EQ(state->document().cues().size(), 1u);
  EXPECT_EQ(state->document().cues()[0].id(), "b");
  EXPECT_EQ(banner(), "The playlist was changed elsewhere and read again. Your unsaved version is in "
                      "CorvaneData/Backups/pl1_refused_2.json");
  EXPECT_TRUE(repository.saves.empty());
}

TEST_F(HomeStartupTest, TheLastSwitchAskedForIsTheOneShownWhateverOrderTheLoadsFinishIn) {
  startUp();
  repository.playlists["pl2"] = {cueOf("two")};
  repository.playlists["pl3"] = {cueOf("three")};
  // Both reads are held, so the test decides the order in which they finish.
  repository.holdLoads = true;
  auto first = start(state->switchPlaylist("pl2", std::nullopt, false));
  loop.runUntilIdle();
  auto second = start(state->switchPlaylist("pl3", std::nullopt, false));
  loop.runUntilIdle();
  // The later read comes back first; the earlier one must not then put its list over it.
  for (int i = 0; i < 3; ++i) {
    // Lets the newest read still held finish before an older one is released, so pl3 arrives ahead
    // of pl2.
    repository.releaseNewestLoad();
    loop.runUntilIdle();
  }
  ASSERT_TRUE(first->has_value() && second->has_value());
  // The switch that was overtaken also answers true: it did not fail, its list is just no longer
  // the one wanted.
  EXPECT_TRUE(**first);
  EXPECT_TRUE(**second);
  EXPECT_EQ(state->document().currentPlaylistId(), "pl3");
  ASSERT_EQ(state->document().cues().size(), 1u);
  EXPECT_EQ(state->document().cues()[0].id(), "three");
}

TEST_F(HomeStartupTest, WithoutAnActivePlaylistNothingIsWrittenAndNoCellCanBeAdded) {
  // An index that names no active playlist is a valid result, unlike a missing index, so the
  // start-up succeeds with no playlist open.
  index = PlaylistIndexSnapshot{std::nullopt, {{"pl1", "One"}}};
  startUp();
  ASSERT_TRUE(state->fields().dataLoaded);
  EXPECT_EQ(state->document().currentPlaylistId(), "");
  EXPECT_FALSE(state->acceptsCueEdits());
  state->scheduleSave();
  loop.advance(1000);
  auto saved = start(state->savePlaylist());
  // Tries the third way to a save, after the scheduled and the direct one; none of them may write
  // without a playlist to write to.
  state->onLifecycleChanged(HomeLifecycle::detached);
  loop.runUntilIdle();
  EXPECT_EQ(*saved, false);
  EXPECT_TRUE(repository.saves.empty());
  EXPECT_TRUE(repository.loads.empty());
}

TEST_F(HomeStartupTest, TheTitlesByIdAreThoseOfTheListAsLastWritten) {
  startUp();
  // A copy, because the cell is gone from the list after the next line.
  const SimpleCue removed = state->cues()[0];
  state->removeCueAt(0);
  // A goto cell keeps naming its removed target until the list is saved.
  EXPECT_EQ(state->document().cueTitlesById().at(removed.id()), removed.title());
  // The index by id follows the list at once, since a removed cell has no position any more; only
  // the titles wait for the save.
  EXPECT_FALSE(state->document().cueIndexById().contains(removed.id()));
  loop.advance(CorvaneHomePageState::kSaveDebounceMs);
  loop.runUntilIdle();
  ASSERT_FALSE(repository.saves.empty());
  EXPECT_FALSE(state->document().cueTitlesById().contains(removed.id()));
}

// --- lifecycle ---

TEST_F(HomeStartupTest, GoingToTheBackgroundSavesAtOnceButHiddenDoesNot) {
  startUp();
  repository.saves.clear();
  // Leaves a save pending, so the test can tell an immediate write from the debounced one.
  state->scheduleSave();
  state->onLifecycleChanged(HomeLifecycle::hidden);
  loop.runUntilIdle();
  EXPECT_TRUE(repository.saves.empty());
  state->onLifecycleChanged(HomeLifecycle::inactive);
  loop.runUntilIdle();
  ASSERT_EQ(repository.saves.size(), 1u);
  loop.advance(1000);
  EXPECT_EQ(repository.saves.size(), 1u);  // the pending debounce was replaced
  EXPECT_TRUE(logged("LIFECYCLE", "Estado: inactive"));
}

TEST_F(HomeStartupTest, DetachedStopsEverySoundAndSavesOnlyThroughTheGate) {
  // Sound has to stop even if nothing was loaded, but the save is refused: the list in memory was
  // not read from a file, and writing it could replace a good one.
  state->onLifecycleChanged(HomeLifecycle::detached);  // before start-up
  loop.runUntilIdle();
  EXPECT_TRUE(engine.called("panicStopAll"));
  EXPECT_TRUE(repository.saves.empty());
  EXPECT_TRUE(logged("SAVE_PL", "Salvamento ignorado: playlist ainda não foi carregada com sucesso."));
}

TEST_F(HomeStartupTest, ClosingCompletesThePendingSaveAndTheSettingsSave) {
  startUp();
  repository.saves.clear();
  // Gives the settings a value that differs from the stored one, so the write at closing can be
  // recognised.
  state->toggleScreenLock();
  state->scheduleSave();
  auto closed = start(state->closeAndFlush());
  loop.runUntilIdle();
  EXPECT_TRUE(*closed);
  // The debounce had not run out: closing writes at once, and exactly one time, what was pending.
  ASSERT_EQ(repository.saves.size(), 1u);
  ASSERT_EQ(savedSettings.size(), 1u);
  EXPECT_TRUE(savedSettings[0].screenLockEnabled);
  EXPECT_FALSE(state->mounted());
  EXPECT_TRUE(engine.called("panicStopAll"));
}

TEST_F(HomeStartupTest, ClosingWaitsForAHungSettingsWriteNoLongerThanItsLimit) {
  startUp();
  // The settings write hangs and is not released until the test is torn down, so only the limit
  // can let the closing finish.
  holding.insert("save-settings");
  auto closed = start(state->closeAndFlush());
  loop.runUntilIdle();
  // Closing is still waiting at this point, although the playlist has already been written.
  EXPECT_FALSE(*closed);
  EXPECT_EQ(repository.saves.size(), 1u);  // the playlist did not wait for the settings
  loop.advance(CorvaneHomePageState::kCloseFlushLimitMs);
  loop.runUntilIdle();
  EXPECT_TRUE(*closed);
  EXPECT_TRUE(logged("LIFECYCLE", "Encerramento sem esperar (configurações): tempo esgotado"));
}

}  // namespace
}  // namespace corvane
