// The start-up sequence that brings the show computer to a playable state: ten timed steps,
// a failure state with a retry that resumes where it failed, and the tail after success.
#include <exception>
#include <stdexcept>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "base/one_shot.h"
#include "app/foundation/stack_trace.h"
#include "app/home/corvane_home_page_state.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/playlist_bloc.h"
#include "app/storage/home_preferences_service.h"
#include "app/storage/home_settings.h"

namespace corvane {

// Results by step name, kept from one attempt to the next. A retry walks through all the steps
// again, and those already finished answer from here.
struct CorvaneHomePageState::StartupStepResults {
  std::map<std::string, OneShot<std::any>> byName;
};

namespace {

const char* const kClosedDuringStartup = "Home encerrada durante a inicialização.";

// Runs a step's operation into its shared result, apart from the screen: the operation may
// outlive it (a time-out does not cancel it), so only the alive-guarded callback reaches it.
Task<void> settleInto(std::function<Task<std::any>()> operation, OneShot<std::any> result,
                      std::function<void(const OneShot<std::any>&)> onFailure) {
  std::exception_ptr error;
  std::optional<std::any> value;
  try {
    Task<std::any> running = operation();
    value.emplace(co_await std::move(running));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // The entry is forgotten before the waiters hear of the failure; a retry started by one of
    // them would otherwise find the failed result and fail again at once.
    onFailure(result);
    result.fail(error);
  } else {
    result.settle(std::move(*value));
  }
}

// Hides the step's result type behind std::any. The reader must cast back to exactly T, or
// std::any_cast throws.
template <typename T>
std::function<Task<std::any>()> asStep(std::function<Task<T>()> op) {
  // A coroutine lambda reads its captures from the lambda object, not from its own frame, so that
  // object must outlive the run. settleInto sees to it by holding the operation as its own
  // parameter until the end.
  return [op = std::move(op)]() -> Task<std::any> {
    Task<T> running = op();
    T value = co_await std::move(running);
    co_return std::any(std::move(value));
  };
}

// The start-up's own reader of the index when it has one, else the repository's.
Task<std::optional<PlaylistIndexSnapshot>> readIndexWith(
    std::function<Task<std::optional<PlaylistIndexSnapshot>>()> reader, std::shared_ptr<IPlaylistRepository> repo) {
  if (reader) {
    Task<std::optional<PlaylistIndexSnapshot>> loading = reader();
    co_return co_await std::move(loading);
  }
  Task<std::optional<PlaylistIndex>> loading = repo->loadPlaylistIndex();
  std::optional<PlaylistIndex> loaded = co_await std::move(loading);
  if (!loaded) co_return std::nullopt;
  co_return PlaylistIndexSnapshot{loaded->activeId, loaded->playlists};
}

// An empty function counts as a step that finishes at once, so optional services can be passed in
// without a test.
std::function<Task<std::any>()> asStep(std::function<Task<void>()> op) {
  return [op = std::move(op)]() -> Task<std::any> {
    if (op) {
      Task<void> running = op();
      co_await std::move(running);
    }
    co_return std::any();
  };
}

}  // namespace

// Starts the operation, or joins the one already known under this name, and waits for it up to the
// time limit. It throws when the operation fails, the limit passes or the screen closes. The name
// is the key, so two steps must not share one; it is also what the error log reports as the failed
// step.
Task<std::any> CorvaneHomePageState::runStartupStep(std::string name, std::function<Task<std::any>()> operation) {
  const AliveToken alive = _alive.token();
  _f.startupStep = name;
  if (!_startupSteps) _startupSteps = std::make_shared<StartupStepResults>();
  auto& steps = _startupSteps->byName;
  std::optional<OneShot<std::any>> pending;
  // A finished entry gives its value straight away, and the operation passed in is dropped without
  // being run.
  if (const auto found = steps.find(name); found != steps.end()) pending = found->second;
  if (!pending) {
    pending.emplace(_loop);
    // Stored before the operation is spawned, so one that fails at once still finds its entry to
    // erase.
    steps.emplace(name, *pending);
    // A failed step is forgotten (while the entry still holds this attempt), so a retry
    // runs it again; a step that only timed out stays and is waited for again.
    auto forget = [this, alive, name](const OneShot<std::any>& failed) {
      if (!alive) return;
      auto& results = _startupSteps->byName;
      const auto it = results.find(name);
      if (it != results.end() && it->second.sameAs(failed)) results.erase(it);
    };
    spawn(settleInto(std::move(operation), *pending, std::move(forget)));
  }
  // An own handle on the result, so the wait does not depend on the map entry, which a failure
  // erases.
  OneShot<std::any> result = *pending;
  Task<std::any> waiting = result.wait();
  Task<std::optional<std::any>> limited = withTimeout(_loop, kStartupStepLimitMs, std::move(waiting));
  std::optional<std::any> value = co_await std::move(limited);
  if (!alive || !_mounted) throw std::logic_error(kClosedDuringStartup);
  if (!value) throw std::runtime_error("TimeoutException after 0:00:30.000000: Future not completed");
  co_return std::move(*value);
}

Task<void> CorvaneHomePageState::initializeSystemsAndLoadData() {
  // After a failure both flags are false, which is what lets a retry in; a call during a run or
  // after success does nothing.
  if (_f.isInitializing || _f.dataLoaded) co_return;
  const AliveToken alive = _alive.token();
  _f.isInitializing = true;
  _f.startupError.reset();
  _f.isLoading = true;
  requestRebuild();

  std::exception_ptr error;
  try {
    Task<void> steps = runStartupSteps();
    co_await std::move(steps);
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  if (error) {
    logE("STARTUP", "Etapa=" + _f.startupStep + "; " + describeException(error) + "\n" + captureStackTrace());
    if (_mounted) {
      _f.startupError = describeException(error);
      _f.isLoading = false;
      requestRebuild();
    }
  }
  // Cleared after a failure as well, or the check at the top would refuse every retry. The tail
  // below is still skipped then, because dataLoaded is set only at the end of the steps.
  _f.isInitializing = false;
  if (!_mounted || !_f.dataLoaded) co_return;
  if (_deps.startup.afterStartup) _deps.startup.afterStartup();
  Task<void> guidance = runGuidanceCheck();
  co_await std::move(guidance);
}

// Onboarding goes before the coach marks: when it is not completed, the marks are not even asked
// about in this run. Without an onboarding service the check goes straight to them.
Task<void> CorvaneHomePageState::runGuidanceCheck() {
  const AliveToken alive = _alive.token();
  if (_deps.startup.onboardingCompleted) {
    Task<bool> asking = _deps.startup.onboardingCompleted();
    const bool completed = co_await std::move(asking);
    if (!alive) co_return;
    if (!completed) {
      if (_mounted) {
        _f.showOnboarding = true;
        requestRebuild();
      }
      co_return;
    }
  }
  if (!_deps.startup.coachMarksSeen) co_return;
  Task<bool> asking = _deps.startup.coachMarksSeen();
  const bool seen = co_await std::move(asking);
  if (!alive || seen || !_mounted) co_return;
  auto settling = sleepFor(_loop, kCoachMarksDelayMs);
  co_await settling;
  if (!alive || !_mounted) co_return;
  _f.coachMarksActive = true;
  requestRebuild();
}

// The order matters: the volume step needs the settings, and the shows and the active playlist
// need the index. Results are put into the fields here, outside the stored operations, so a retry
// applies them again. If the index fails, for example, the next attempt takes steps 1 to 5 from
// their kept results and runs only the index anew.
Task<void> CorvaneHomePageState::runStartupSteps() {
  HomeStartupServices& s = _deps.startup;

  // 1. settings
  std::function<Task<std::pair<HomeSettings, bool>>()> reading = [this] { return readSettings(); };
  Task<std::any> step1 = runStartupStep("configurações", asStep(std::move(reading)));
  // Kept in a variable because the cast below returns a reference into it.
  std::any settings = co_await std::move(step1);
  applySettings(std::any_cast<const std::pair<HomeSettings, bool>&>(settings).first);

  // 2. audio engine
  std::function<Task<void>()> starting = [this] { return _audio.init(); };
  Task<std::any> step2 = runStartupStep("áudio", asStep(std::move(starting)));
  co_await std::move(step2);

  // 3. master volume
  const double volume = _f.settings.masterVolume;
  std::function<Task<void>()> setting = [this, volume] { return _audio.setMasterVolume(volume); };
  Task<std::any> step3 = runStartupStep("volume", asStep(std::move(setting)));
  co_await std::move(step3);
  _deps.audioPlayerBloc->add(AudioMasterVolumeChanged{_f.settings.masterVolume});

  // 4. performance tuning (never fails the sequence)
  std::function<Task<void>()> tuning = [this] { return applyAdaptivePerformanceConfig(); };
  Task<std::any> step4 = runStartupStep("desempenho", asStep(std::move(tuning)));
  co_await std::move(step4);

  // 5. input mappings
  Task<std::any> step5 = runStartupStep("controles", asStep(s.loadInputMappings));
  co_await std::move(step5);

  // 6. playlist index
  // A missing index fails inside the step, so a retry asks for it again.
  // The step may outlive the screen (a time-out does not cancel it): it holds what it reads with.
  std::function<Task<PlaylistIndexSnapshot>()> required = [index = s.loadPlaylistIndex,
                                                           repo = _deps.playlists]() -> Task<PlaylistIndexSnapshot> {
    Task<std::optional<PlaylistIndexSnapshot>> loading = readIndexWith(index, repo);
    std::optional<PlaylistIndexSnapshot> loaded = co_await std::move(loading);
    if (!loaded) throw std::logic_error("Índice de playlists indisponível.");
    co_return std::move(*loaded);
  };
  Task<std::any> step6 = runStartupStep("índice de playlists", asStep(std::move(required)));
  std::any indexResult = co_await std::move(step6);
  const auto& snapshot = std::any_cast<const PlaylistIndexSnapshot&>(indexResult);
  // No active playlist: nothing is open under an id, so nothing is written (see savePlaylist).
  _doc.setPlaylistIndex(snapshot.activeId.value_or(""), snapshot.playlists);
  requestRebuild();
  _deps.playlistBloc->add(PlaylistIndexUpdated{_doc.currentPlaylistId(), _doc.playlists()});

  // 7. stored GO and STOP keys
  std::function<Task<ExternalControlKeys>()> keys = s.loadExternalKeys;
  // asStep calls a typed operation without testing it, so a missing loader needs this stand-by
  // that answers default keys.
  if (!keys) keys = []() -> Task<ExternalControlKeys> { co_return ExternalControlKeys{}; };
  Task<std::any> step7 = runStartupStep("teclas", asStep(std::move(keys)));
  std::any keyCodes = co_await std::move(step7);
  const auto& codes = std::any_cast<const ExternalControlKeys&>(keyCodes);
  _f.legacyGoKeyCode = codes.goKeyCode;
  _f.legacyStopKeyCode = codes.stopKeyCode;

  // 8. legacy input settings
  Task<std::any> step8 = runStartupStep("controles legados", asStep(s.migrateLegacyControls));
  co_await std::move(step8);

  // 9. shows
  std::function<Task<void>()> shows;
  if (s.loadShows) {
    // The lists are copied into the step, since a load that timed out may still be running after
    // the page state is gone.
    shows = [load = s.loadShows, playlists = _doc.playlists(), active = _doc.currentPlaylistId()] {
      return load(playlists, active);
    };
  }
  Task<std::any> step9 = runStartupStep("shows", asStep(std::move(shows)));
  co_await std::move(step9);

  // 10. the active playlist
  const AliveToken alive = _alive.token();
  // The turn is taken before the playlist is read and held until this method returns, so no other
  // holder of it can come between the read and applyLoadedPlaylist. Waiting for the turn is
  // outside the step's time limit.
  Task<AsyncMutex::Guard> turn = _listTurn.lock();
  AsyncMutex::Guard held = co_await std::move(turn);
  if (!alive) co_return;
  std::function<Task<LoadedPlaylist>()> reading10 = [repo = _deps.playlists,
                                                     id = _doc.currentPlaylistId()]() -> Task<LoadedPlaylist> {
    // With no active playlist the step succeeds with an empty one, and the start-up completes
    // without cells.
    if (id.empty()) co_return LoadedPlaylist{};
    Task<std::optional<LoadedPlaylist>> loading = repo->openPlaylist(id);
    std::optional<LoadedPlaylist> read = co_await std::move(loading);
    if (!read) throw std::logic_error("Playlist indisponível.");
    co_return std::move(*read);
  };
  Task<std::any> step10 = runStartupStep("playlist", asStep(std::move(reading10)));
  std::any loaded = co_await std::move(step10);
  LoadedPlaylist read = std::any_cast<LoadedPlaylist>(std::move(loaded));

  Task<void> applying = applyLoadedPlaylist(_doc.currentPlaylistId(), std::move(read.cues), read.revision);
  co_await std::move(applying);
  if (!alive) co_return;
  // Set only once the cells are in place: from here on saveSettings writes and a further start-up
  // call is refused.
  _f.dataLoaded = true;
  _f.isLoading = false;
  requestRebuild();
  // No retry can follow a success, so the kept results are released.
  _startupSteps.reset();
}

// Unlike step 6 this has no time limit and keeps no result: each call reads afresh, and a missing
// index comes back as nullopt instead of an exception.
Task<std::optional<PlaylistIndexSnapshot>> CorvaneHomePageState::readPlaylistIndex() {
  Task<std::optional<PlaylistIndexSnapshot>> loading = readIndexWith(_deps.startup.loadPlaylistIndex, _deps.playlists);
  co_return co_await std::move(loading);
}

// A tuning that throws is only logged, so its step counts as done and a retry does not repeat it.
// Nothing after the wait touches the page state, which is why there is no alive test.
Task<void> CorvaneHomePageState::applyAdaptivePerformanceConfig() {
  if (!_deps.startup.adaptivePerformance) co_return;
  std::exception_ptr error;
  try {
    Task<std::string> tuning = _deps.startup.adaptivePerformance();
    std::string chosen = co_await std::move(tuning);
    if (!chosen.empty()) logI("ADAPTIVE", chosen);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    logE("ADAPTIVE", "Falha ao aplicar config adaptativa: " + describeException(error) + " —?\" usando defaults");
  }
}

}  // namespace corvane
