// STOP and panic in their fixed order, the common reset of scheduled work, and stopping one
// cue wherever it plays.
#include <any>
#include <exception>

#include "app/audio/audio_foreground_service.h"
#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/devices/api/lamp_service.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"

namespace corvane {

Task<void> CorvaneHomePageState::stopAllUsingGlobalFade() {
  Task<void> stopping = stopAllUsingGlobalFade(_f.settings.globalStopFadeSeconds);
  co_await std::move(stopping);
}

// The negated test also turns a negative or NaN fade into a panic: 2.5 becomes stopAll(false,
// 2.5), while 0 becomes stopAll(true, 0).
Task<void> CorvaneHomePageState::stopAllUsingGlobalFade(double fadeSeconds) {
  // A fade of 0 (the default setting) makes every STOP a panic.
  Task<void> stopping = stopAll(!(fadeSeconds > 0), fadeSeconds);
  co_await std::move(stopping);
}

// Scheduled work is cancelled before any sound is stopped, so that a delayed start does not fire
// in the middle of the fade. Failures of audio, pose sounds and progress are caught and logged
// separately, so one of them does not keep the later steps from running.
Task<void> CorvaneHomePageState::stopAll(bool panic, double x) {
  // Needed across the audio await: the page may be gone when the coroutine resumes, and its
  // members must not be touched then.
  const AliveToken alive = _alive.token();
  showCommandFlash(HomeCommandFlashType::stop);
  // Tested before the reset, so a dropped repeat cancels nothing and is not recorded; only the
  // flash has been shown by then.
  if (!_transport.guards().tryMarkStopAll(panic)) {
    logI("STOP", "🛑 Stop dedup — ignorando chamada rápida (<200ms)");
    co_return;
  }
  // The count lets a deferred first-cell GO tell that a STOP was accepted after it was deferred.
  _transport.recordAcceptedStop();
  resetExecutionState();
  logI("STOP", panic ? "⛔ PÂNICO ACIONADO — corte imediato de tudo"
                     : "🎚️ STOP musical com fade (" + home_rules::decimal(x) + "s)");
  _transport.guards().clearPauseCell();
  _guardian.cancelAllPlays();

  const double fade = panic ? 0.0 : x;
  // Modules and lamp are spawned instead of awaited, so a slow device does not hold back the audio
  // stop below.
  Task<void> modules = stopModules();
  spawn(std::move(modules));
  _mirror.stop(std::nullopt, fade);
  Task<void> lamp = stopLamp(fade);
  spawn(std::move(lamp));

  try {
    if (panic) {
      Task<void> cutting = _audio.panicStopAll();
      co_await std::move(cutting);
    } else {
      Task<void> fading = _audio.fadeOutAll(x);
      co_await std::move(fading);
    }
  } catch (...) {
    if (alive) logE("STOP", "Erro ao parar áudio: " + describeException(std::current_exception()));
  }
  if (!alive) co_return;

  if (panic) {
    AudioForegroundService& foreground = _deps.foreground ? *_deps.foreground : AudioForegroundService::instance();
    Task<void> telling = foreground.onPlaybackChanged(std::any(0));
    spawn(std::move(telling));
  }
  try {
    if (_deps.stopPoseSounds) _deps.stopPoseSounds();
  } catch (...) {
    logE("STOP", "Erro ao parar PoseAudioPlayer: " + describeException(std::current_exception()));
  }
  refreshWakelock();
  try {
    clearAllCueProgress();
  } catch (...) {
    logE("STOP", "Erro ao parar progress tracking: " + describeException(std::current_exception()));
  }
  requestRebuild();
}

// A false answer and an exception end alike, in one snackbar, because neither confirms that the
// light went out.
Task<void> CorvaneHomePageState::stopLamp(double fadeSeconds) {
  const AliveToken alive = _alive.token();
  bool reached = false;
  try {
    Task<bool> stopping = _lamp.stopLightCue(std::nullopt, fadeSeconds);
    reached = co_await std::move(stopping);
  } catch (...) {
    reached = false;
  }
  if (!reached && alive) showTopSnackbar("Não foi possível apagar a luz. Confira o Wi-Fi.", {.isError = true});
}

// Cancelling covers what is still waiting; the new epoch lets work that noted the old one find
// that it is outdated.
void CorvaneHomePageState::resetExecutionState() {
  _lamp.cancelActiveScene();
  _f.pendingLoopExits.clear();
  cancelAllDelayTimers();
  _physicalStatus.cancelAll();
  _transport.guards().bumpDelayEpoch();
}

Task<void> CorvaneHomePageState::stopModules() {
  const AliveToken alive = _alive.token();
  try {
    Task<void> stopping = _dispatcher->stopAllModules(*this);
    co_await std::move(stopping);
  } catch (...) {
    if (alive) logE("STOP", "Erro ao parar Motor DC: " + describeException(std::current_exception()));
  }
}

// The id is taken by value because the coroutine can be spawned and outlive the caller's string,
// as from stopPanelAudio. No member is used after the await, so it holds no alive token.
Task<void> CorvaneHomePageState::stopCue(std::string cueId, double fadeSeconds) {
  _guardian.cancelPlaysFor({cueId});
  if (_mirror.isCuePlaying(cueId)) _mirror.stop(cueId, fadeSeconds);
  _f.pendingLoopExits.erase(cueId);
  try {
    Task<void> stopping = _audio.stop(cueId, fadeSeconds);
    co_await std::move(stopping);
  } catch (...) {
    // Stopping one cue is best effort; STOP remains for everything.
  }
}

void CorvaneHomePageState::stopPanelAudio(int index) {
  if (index < 0 || index >= cueCount()) return;
  // A copy, so the id and title do not depend on the document's list staying unchanged during the
  // calls below.
  const SimpleCue cue = _doc.cues()[static_cast<std::size_t>(index)];
  if (cue.type() != CueType::audio) return;
  logI("PANEL_AUDIO", "Stop/reset \"" + cue.title() + "\"");
  Task<void> stopping = stopCue(cue.id(), 0);
  spawn(std::move(stopping));
  // Runs without waiting for the spawned stop, so the bar goes even if the engine is slow or
  // fails.
  clearCueProgress(cue.id());
}

}  // namespace corvane
