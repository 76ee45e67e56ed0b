// The GO command: the one routine every source of GO ends in, its refusals in their fixed
// order, and the guarded GO logic around one step.
#include <algorithm>
#include <exception>
#include <set>

#include "base/async.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/home/corvane_home_page_state.h"
#include "app/texts/app_localizations.h"

namespace corvane {

void CorvaneHomePageState::handleGoButtonDown() {
  Task<bool> going = go();
  spawn(discarding(std::move(going)));
}

Task<bool> CorvaneHomePageState::go() {
  const AliveToken alive = _alive.token();
  if (_deps.learnMode && _deps.learnMode->isListening()) {
    _deps.learnMode->reportLearnedKey("go");
    co_return false;
  }
  // A GO that resumes an armed pause cell starts nothing new, so a protected cue cannot
  // block it: the sound the pause cell held may itself be the protected one.
  const bool resumesPauseCell = _transport.guards().state().isPauseCellActive();
  if (!resumesPauseCell && isGoBlockedByProtectedCue()) co_return false;
  if (!ensureShowRunnable()) co_return false;
  // The scroll starts right after this turn: measuring rows and starting an animation must
  // not stand between the key and the sound. A GO dropped below still scrolls.
  _loop.post([this, alive] {
    if (alive) scrollToNeedle(false);
  });
  if (_transport.resumingPauseCell()) co_return false;
  if (!_transport.guards().canGo(_f.settings.minGoInterval)) co_return false;
  _transport.guards().markGoAction();
  showCommandFlash(HomeCommandFlashType::go);

  if (_transport.guards().state().isPauseCellActive()) {
    Task<void> resuming = resumePauseCell();
    co_await std::move(resuming);
    co_return true;
  }
  if (_doc.cues().empty()) co_return false;

  logI("TIMING", "T0: Go recebido @ " + std::to_string(_loop.wallNow()) + " ms");
  std::exception_ptr error;
  bool result = false;
  try {
    Task<bool> logic = executeGoLogic(true);
    result = co_await std::move(logic);
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return false;
  if (error) {
    const std::string text = describeException(error);
    logE("GO", "Erro durante execução: " + text);
    showNotice(NoticeText::of(&AppLocalizations::errorExecuting, text), {.isError = true});
    co_return false;
  }
  co_return result;
}

Task<bool> CorvaneHomePageState::executeGoLogic(bool fromOperator) {
  const AliveToken alive = _alive.token();
  if (fromOperator && isGoBlockedByProtectedCue()) co_return false;
  if (!_transport.guards().tryStartGoLogic()) {
    logW("GO_GUARD", "Re-entrada bloqueada em _executeGoLogic. Ignorando.");
    co_return false;
  }
  bool result = false;
  std::exception_ptr error;
  try {
    Task<bool> step = goStep();
    result = co_await std::move(step);
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return false;
  _transport.guards().finishGoLogic();
  if (error) {
    logE("GO_CRITICAL", "Erro crítico na execução: " + describeException(error));
    showNotice(NoticeText::of(&AppLocalizations::executionErrorSystemHas), {.isError = true});
    result = false;
  }
  runDeferredFirstCellGo();
  co_return result;
}

bool CorvaneHomePageState::isGoBlockedByProtectedCue() {
  if (!_mounted) return false;
  // The usual show protects nothing: the GO does not walk 2,000 cells to find that out.
  if (!_doc.hasProtectedAudio()) return false;
  std::set<std::string> active;
  bool activeKnown = false;
  for (const auto& cue : _doc.cues()) {
    if (cue.type() != CueType::audio || !cue.protectUntilFinished()) continue;
    if (!activeKnown) {
      const auto ids = activeAudioCueIds();
      active.insert(ids.begin(), ids.end());
      activeKnown = true;
    }
    const bool running = active.contains(cue.id()) || _timers.progressOf(cue.id()) != nullptr ||
                         hasPendingDelayTimers(cue.id()) || _mirror.isCuePlaying(cue.id());
    if (!running) continue;
    showNotice(NoticeText::of(&AppLocalizations::goIgnoredMustFinish, cue.title()));
    return true;
  }
  return false;
}

bool CorvaneHomePageState::ensureShowRunnable(int /*additionalCues*/) {
  if (!_f.dataLoaded) return false;
  const bool usesNextDelay =
      std::any_of(_doc.cues().begin(), _doc.cues().end(), [](const SimpleCue& c) { return c.nextDelayMs() > 0; });
  if (usesNextDelay) {
    showTopSnackbar(
        "Este show usa o encadeamento experimental DEV. Reative Melhorias de palco (DEV); os dados foram "
        "preservados.",
        {.isError = true});
    return false;
  }
  return true;
}

void CorvaneHomePageState::handlePanelTap(int index) {
  if (isGoBlockedByProtectedCue()) return;
  if (index < 0 || index >= cueCount()) return;
  const SimpleCue cue = _doc.cues()[static_cast<std::size_t>(index)];
  if (_f.gridMode && cue.type() == CueType::audio) {
    const auto active = activeAudioCueIds();
    if (std::find(active.begin(), active.end(), cue.id()) != active.end()) {
      logI("PANEL_AUDIO", "Toque em áudio ativo: parando \"" + cue.title() + "\" para reset.");
      spawn(stopCue(cue.id(), 0));
      clearCueProgress(cue.id());
      return;
    }
  }
  Task<std::optional<CueActionResult>> running = executeCue(index, {.isGridTap = true});
  spawn(discarding(std::move(running)));
}

}  // namespace corvane
