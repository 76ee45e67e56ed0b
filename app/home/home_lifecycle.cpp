// The application's lifecycle as the home screen meets it: going to the background saves at
// once, coming back restarts the engine, and closing the window waits (bounded) for the last
// saves before anything stops.
#include <exception>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/state/playlist_bloc.h"

namespace corvane {

namespace {

const char* nameOf(HomeLifecycle state) {
  switch (state) {
    case HomeLifecycle::resumed:
      return "resumed";
    case HomeLifecycle::inactive:
      return "inactive";
    case HomeLifecycle::hidden:
      return "hidden";
    case HomeLifecycle::paused:
      return "paused";
    case HomeLifecycle::detached:
      return "detached";
  }
  return "resumed";
}

}  // namespace

void CorvaneHomePageState::setUp() {
  if (_setUp) return;
  _setUp = true;
  logI("LIFECYCLE", "Iniciando Corvane (iOS Ready)");
  logI("AUDIO_ENGINE", "Plataforma: windows, Engine via DI");
  _playlistStates = _deps.playlistBloc->listen([this](const PlaylistState&) { requestRebuild(); });
  logI("BLOC_WIRING", "ShowBloc, VisionBloc injetados via DI");
  spawn(initializeSystemsAndLoadData());
  logI("RECORDER", "Gravação não suportada nesta plataforma");
}

void CorvaneHomePageState::onOrientationChanged(bool landscape) {
  if (!_f.presentationMode || landscape) return;
  _f.presentationMode = false;
  requestRebuild();
}

void CorvaneHomePageState::onLifecycleChanged(HomeLifecycle state) {
  logI("LIFECYCLE", std::string("Estado: ") + nameOf(state));
  auto saveNow = [this] { _doc.flushSave(); };
  switch (state) {
    case HomeLifecycle::resumed: {
      Task<void> starting = _audio.init();
      spawn(std::move(starting));
      break;
    }
    case HomeLifecycle::inactive:
    case HomeLifecycle::paused:
      saveNow();
      break;
    case HomeLifecycle::hidden:
      break;
    case HomeLifecycle::detached: {
      saveNow();
      _guardian.cancelAllPlays();
      Task<void> stopping = _audio.panicStopAll();
      spawn(std::move(stopping));
      break;
    }
  }
}

void CorvaneHomePageState::onMemoryPressure() {
  logW("MEMORY", "⚠️ Pressão de memória detectada — evicção de emergência");
  Task<void> evicting = _audio.handleMemoryPressure(3);
  spawn(std::move(evicting));
}

Task<void> CorvaneHomePageState::flushWithin(Task<void> work, const char* what) {
  const AliveToken alive = _alive.token();
  Task<bool> limited = withTimeout(_loop, kCloseFlushLimitMs, std::move(work));
  bool finished = false;
  std::exception_ptr error;
  try {
    finished = co_await std::move(limited);
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  if (error) {
    logE("LIFECYCLE", std::string("Falha ao encerrar (") + what + "): " + describeException(error));
  } else if (!finished) {
    logE("LIFECYCLE", std::string("Encerramento sem esperar (") + what + "): tempo esgotado");
  }
}

Task<void> CorvaneHomePageState::closeAndFlush() {
  const AliveToken alive = _alive.token();
  // The last edits go out before the loop ends: the pending debounced save is done now, and
  // both writes are waited for, each no longer than the limit (a hung disk must not keep the
  // window open for ever).
  _doc.cancelPendingSave();
  Task<bool> playlist = savePlaylist();
  Task<bool> settings = saveSettings();
  std::vector<Task<void>> flushes;
  flushes.push_back(flushWithin(discarding(std::move(playlist)), "playlist"));
  flushes.push_back(flushWithin(discarding(std::move(settings)), "configurações"));
  Task<void> both = whenAll(std::move(flushes));
  co_await std::move(both);
  if (!alive) co_return;

  _mounted = false;
  _guardian.cancelAllPlays();
  Task<void> stopping = _audio.panicStopAll();
  Task<void> stopped = flushWithin(std::move(stopping), "áudio");
  co_await std::move(stopped);
  if (!alive) co_return;
  if (_wakelock) {
    Task<void> releasing = _wakelock->release();
    Task<void> released = flushWithin(std::move(releasing), "wakelock");
    co_await std::move(released);
  }
}

}  // namespace corvane
