// The screens that open from the home screen and hand their results back: the show manager,
// the pre-show check, the help screen, the onboarding pages and the coach-mark tour; and the
// list/grid switch of the app bar.
#include <exception>

#include "base/async.h"
#include "app/execution/preflight_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/playlist_bloc.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

// Gives the guarded callback below a task to return once the screen is gone. That callback stays a
// plain lambda on purpose: a lambda that is itself a coroutine reads its captures from the closure
// object, which may be destroyed before the coroutine resumes.
Task<void> nothingToDo() {
  co_return;
}

// The same stand-by for the refresh callback of the pre-show check; an empty report is its answer
// when the screen is gone.
Task<std::optional<PreflightReport>> noReport() {
  co_return std::nullopt;
}

}  // namespace

// Runs in three stages: save what is open, show the manager, apply its answer. An answer with an
// active playlist switches to it; one without closes the current list. The screen may go away
// during any wait, so the token is tested after each one, and before _mounted, which is itself a
// member.
Task<void> CorvaneHomePageState::onOpenShowManager() {
  const AliveToken alive = _alive.token();
  if (!_mounted) co_return;
  // Only a list that may be written is saved first: a list that was never loaded, or was read
  // empty and not touched since, has nothing to keep and must not lock the operator out of
  // the show manager, where another playlist can be chosen.
  const bool needsSave = _f.dataLoaded && _f.playlistLoaded && !_doc.currentPlaylistId().empty() && !_doc.emptyReadGuard();
  if (needsSave) {
    Task<bool> saving = savePlaylist();
    const bool saved = co_await std::move(saving);
    if (!alive || !_mounted) co_return;
    if (!saved) {
      showNotice(NoticeText::of(&AppLocalizations::currentPlaylistCouldNot),
                 {.isError = true, .requiresUserAction = true});
      // A failed save ends the whole action, so the operator can't leave the unsaved list for
      // another one through the manager.
      co_return;
    }
  }
  if (!_screens.showManager) {
    logW("SHOW_MANAGER", "Gerenciador de shows indisponível");
    co_return;
  }
  std::exception_ptr error;
  std::optional<ShowManagerAnswer> answer;
  try {
    Task<std::string> folderTask = _deps.playlists->playlistsDirectory();
    std::string folder = co_await std::move(folderTask);
    if (!alive || !_mounted) co_return;
    ShowManagerRequest request;
    request.playlists = _doc.playlists();
    request.currentPlaylistId = _doc.currentPlaylistId();
    request.playlistsFolder = std::move(folder);
    // The manager calls this while its own screen is open, at a time this method doesn't control,
    // so the callback carries its own token and tests it before touching this state.
    request.runPreflight = [this, alive](std::string showName, std::vector<SimpleCue> cues) -> Task<void> {
      if (!alive) return nothingToDo();
      return runPreflightForShow(std::move(showName), std::move(cues));
    };
    Task<std::optional<ShowManagerAnswer>> showing = _screens.showManager(std::move(request));
    answer = co_await std::move(showing);
  } catch (...) {
    // The exception is only kept here. Logging goes through this state, so it waits until the
    // token has been tested below.
    error = std::current_exception();
  }
  if (!alive) co_return;
  if (error) {
    logE("SHOW_MANAGER", "Erro no gerenciador de shows: " + describeException(error));
    co_return;
  }
  // No answer means that the manager was left without a result, and the current list stays as it
  // is.
  if (!answer || !_mounted) co_return;

  if (!answer->activePlaylistId.empty()) {
    Task<bool> switching = switchPlaylist(answer->activePlaylistId, answer->playlists, false);
    const bool switched = co_await std::move(switching);
    // A switch that did not succeed stops here, before the load request goes out for a playlist
    // that isn't open.
    if (!alive || !switched) co_return;
  }
  if (_screens.showLoadRequested) _screens.showLoadRequested(answer->playlists, answer->activePlaylistId);
  if (!answer->activePlaylistId.empty()) co_return;

  // The index is written with an empty current id before anything in memory changes. If that
  // fails, the method returns and the list on screen remains open.
  Task<bool> indexing = savePlaylistIndex("", answer->playlists);
  const bool indexed = co_await std::move(indexing);
  if (!alive || !indexed || !_mounted) co_return;
  _doc.setPlaylists(answer->playlists);
  _doc.close();
  // The closed list has no cells, so the needle returns to its first position, 1. The state holder
  // then gets an empty cell set, followed by the new index with no current playlist.
  _transport.placeNeedle(1);
  requestRebuild();
  _deps.playlistBloc->add(CuesBulkSet{});
  _deps.playlistBloc->add(PlaylistIndexUpdated{"", answer->playlists});
}

void CorvaneHomePageState::onToggleGrid() {
  if (!_mounted) return;
  _f.gridMode = !_f.gridMode;
  requestRebuild();
  // The notice text is produced from a callback, so it captures the value of this switch; a later
  // toggle can't change what this notice says.
  const bool grid = _f.gridMode;
  showNotice(NoticeText::rendered(
      [grid](const AppLocalizations& t) { return t.modeActive(grid ? t.panelMode() : t.classicModeList()); }));
  // The save is not awaited: the new mode is already on screen, and the result of the save is
  // discarded.
  Task<bool> saving = saveSettings();
  spawn(discarding(std::move(saving)));
}

// Turns a failed check into an empty report, so callers test one thing only. The service is a
// local of this coroutine and therefore lives until its report has come back. After the wait only
// the log needs this state, which is why the token guards just that line.
Task<std::optional<PreflightReport>> CorvaneHomePageState::buildPreflightReport(std::vector<SimpleCue> cues) {
  const AliveToken alive = _alive.token();
  ShowPreflightDeps deps;
  deps.cues = std::move(cues);
  deps.loop = &_loop;
  deps.visionLiveRunning = _screens.visionLiveRunning;
  deps.activePoseCount = _screens.activePoseCount;
  deps.texts = _deps.texts;
  PreflightService service(std::move(deps));
  Task<Result<PreflightReport>> building = service.buildReport();
  Result<PreflightReport> report = co_await std::move(building);
  if (!report) {
    if (alive) logE("PREFLIGHT", "Checagem falhou: " + report.failure().message());
    co_return std::nullopt;
  }
  co_return std::move(report).value();
}

Task<void> CorvaneHomePageState::runPreflightForShow(std::string /*showName*/, std::vector<SimpleCue> cues) {
  const AliveToken alive = _alive.token();
  if (!_mounted) co_return;
  // The cells are copied, not moved, because the refresh callback below needs them again.
  Task<std::optional<PreflightReport>> building = buildPreflightReport(cues);
  std::optional<PreflightReport> report = co_await std::move(building);
  if (!alive || !_mounted || !report || !_screens.preflightSheet) co_return;
  // Each refresh checks the cells the sheet was opened with, not the list as it may have been
  // edited since; what it reads anew is the state of the show around them.
  std::function<Task<std::optional<PreflightReport>>()> refresh = [this, alive, cues] {
    if (!alive) return noReport();
    return buildPreflightReport(cues);
  };
  Task<void> showing = _screens.preflightSheet(std::move(*report), std::move(refresh));
  co_await std::move(showing);
}

void CorvaneHomePageState::openFaq() {
  if (_mounted && _screens.faq) _screens.faq();
}

// Starts the tour again from the onboarding pages. A reset that fails is logged and does not hold
// the tour back; only a screen that has gone away does.
Task<void> CorvaneHomePageState::replayTutorial() {
  const AliveToken alive = _alive.token();
  if (_screens.resetOnboarding) {
    std::exception_ptr error;
    try {
      Task<void> resetting = _screens.resetOnboarding();
      co_await std::move(resetting);
    } catch (...) {
      error = std::current_exception();
    }
    if (!alive) co_return;
    if (error) logW("ONBOARDING", "reset falhou: " + describeException(error));
  }
  if (!alive || !_mounted) co_return;
  // Read and cleared by onCoachMarksCompleted, two steps later, to bring the operator back to the
  // settings.
  _reopenSettingsAfterTour = true;
  _f.coachMarksActive = false;
  _f.showOnboarding = true;
  requestRebuild();
}

// The middle step of the tour: the pages give way to the coach marks. Both flags change before the
// one redraw, so the two are not drawn together.
void CorvaneHomePageState::onOnboardingCompleted() {
  if (!_mounted) return;
  _f.showOnboarding = false;
  _f.coachMarksActive = true;
  requestRebuild();
}

// As with the reset, failing to store the mark only leaves a warning, and the tour still closes.
Task<void> CorvaneHomePageState::onCoachMarksCompleted() {
  const AliveToken alive = _alive.token();
  if (_screens.markCoachMarksSeen) {
    std::exception_ptr error;
    try {
      Task<void> marking = _screens.markCoachMarksSeen();
      co_await std::move(marking);
    } catch (...) {
      error = std::current_exception();
    }
    if (!alive) co_return;
    if (error) logW("ONBOARDING", "markCoachMarksSeen falhou: " + describeException(error));
  }
  if (!alive || !_mounted) co_return;
  _f.coachMarksActive = false;
  requestRebuild();
  if (_reopenSettingsAfterTour) {
    // Cleared before the panel opens, so a later tour that was not started by replayTutorial
    // doesn't open the settings.
    _reopenSettingsAfterTour = false;
    if (_screens.settingsPanel) _screens.settingsPanel();
  }
}

// Built on the first call and kept, so the titles stay in the language of that call. The reference
// returned points into this state and must not outlive it.
const std::vector<SimpleCue>& CorvaneHomePageState::coachDemoCues() {
  if (!_coachDemoCues) {
    const auto t = texts();
    SimpleCue::Fields intro;
    intro.id = "coach_demo_audio_intro";
    intro.type = CueType::audio;
    intro.title = t->showIntro();
    intro.path = "demo/entrada.mp3";
    intro.triggerNext = true;
    intro.colorValue = 0xFF448AFF;
    SimpleCue::Fields wait;
    wait.id = "coach_demo_wait";
    wait.type = CueType::wait;
    wait.title = t->scenePause();
    // For a wait cell this is the waiting time itself, here three seconds, as executeWithDelay
    // treats it.
    wait.delayMs = 3000;
    wait.colorValue = 0xFFFFD740;
    SimpleCue::Fields stop;
    stop.id = "coach_demo_stop";
    stop.type = CueType::stop;
    stop.title = t->endAudio();
    stop.targetAll = true;
    stop.colorValue = 0xFFFF6E40;
    _coachDemoCues = std::vector<SimpleCue>{SimpleCue(intro), SimpleCue(wait), SimpleCue(stop)};
  }
  return *_coachDemoCues;
}

// Unlike the demo cells, the steps are built on each call, so their texts follow the current
// language. The tour's order is the order of this list.
std::vector<CoachMarkStep> CorvaneHomePageState::coachMarkSteps() const {
  const auto t = texts();
  return {
      {"cueList", t->yourList(), t->highlightedLineIsNext(), "view_agenda_outlined"},
      {"addButton", t->add(), t->soundsRecordingsAndCommands(), "add_circle_outline"},
      {"goButton", t->goAndStop(), t->goCallsNextCue(), "play_circle_outline"},
      {"settingsButton", t->settingsHome2(), t->volumeAppearanceAndPreferences(), "settings"},
  };
}

}  // namespace corvane
