// Pause cells (the next GO resumes what they paused) and loop exits (the cell after a
// stop-and-play starts when its loop has played out).
#include <algorithm>
#include <exception>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"

namespace corvane {

Task<void> CorvaneHomePageState::toggleCuePause(std::string cueId) {
  if (_mirror.sendControl("togglePause", cueId)) co_return;
  Task<void> toggling = _audio.togglePause(cueId);
  co_await std::move(toggling);
}

Task<void> CorvaneHomePageState::resumePauseCell() {
  const AliveToken alive = _alive.token();
  _transport.setResumingPauseCell(true);
  logI("GO_PAUSE", "⏸️ Pause Cell ativo - Resumindo áudios e avançando agulha");
  const std::vector<std::string> ids = _transport.guards().state().pausedTargetIds();
  logI("GO_PAUSE", "📊 Áudios pausados para resumir: " + home_rules::bracketed(ids));
  for (const auto& id : ids) {
    try {
      Task<bool> resuming = resumeIfPaused(id);
      co_await std::move(resuming);
    } catch (...) {
      // One sound that cannot resume must not keep the others, or the next GO, waiting.
      if (alive) logE("GO_PAUSE", "Falha ao retomar " + id + ": " + describeException(std::current_exception()));
    }
    if (!alive) co_return;
  }
  _transport.setResumingPauseCell(false);
  _transport.guards().clearPauseCell();
  advanceNeedlePastPauseCell();
  logI("GO_PAUSE", "⏭️ Agulha avançada para célula " + std::to_string(_transport.needle()));
}

// Only what is paused now resumes: a sound resumed meanwhile from the panel or the remote
// would be paused again by a toggle, and one stopped meanwhile has nothing to resume.
Task<bool> CorvaneHomePageState::resumeIfPaused(std::string cueId) {
  if (_mirror.isCuePlaying(cueId)) {
    const auto report = _mirror.lastPlaybackReport(cueId);
    if (report && !report->playing) {
      logI("GO_PAUSE", "▶️ Resumindo áudio: " + cueId);
      if (_mirror.sendControl("togglePause", cueId)) co_return true;
    }
  }
  if (!_transport.isLocallyPaused(cueId) || _audio.isPlaying(cueId)) {
    logI("GO_PAUSE", "⏭️ Áudio não está pausado, nada a retomar: " + cueId);
    co_return false;
  }
  logI("GO_PAUSE", "▶️ Resumindo áudio: " + cueId);
  // Taken out first: a second look while the player resumes must not toggle it back.
  _transport.noteNotPaused(cueId);
  Task<void> toggling = _audio.togglePause(cueId);
  co_await std::move(toggling);
  co_return true;
}

// The needle is still on the pause cell (GO on a pause cell leaves it there). A pause cell
// with nothing visible after it sends the needle to the top rather than leaving it on the
// pause cell, where the next GO would pause everything again.
void CorvaneHomePageState::advanceNeedlePastPauseCell() {
  if (_doc.cues().empty()) return;
  const int here = _transport.needle() - 1;
  if (home_rules::nextVisibleIndexFrom(_doc.cues(), here + 1)) {
    moveNeedleTo(_transport.needle() + 1, true);
  } else if (const auto first = home_rules::nextVisibleIndexFrom(_doc.cues(), 0)) {
    moveNeedleTo(*first + 1, true);
  }
}

void CorvaneHomePageState::armLoopExit(const std::string& loopingCueId, const std::string& nextCueId) {
  const auto next = findCueById(nextCueId);
  if (!next) return;
  _f.pendingLoopExits[loopingCueId] = nextCueId;
  Task<GuardianResult> preloading = _guardian.preload(_audio, *next);
  spawn(discarding(std::move(preloading)));
  if (_mirror.sendControl("finishLoop", loopingCueId)) return;
  Task<void> finishing = finishLoopOrDisarm(loopingCueId, nextCueId);
  spawn(std::move(finishing));
}

Task<void> CorvaneHomePageState::finishLoopOrDisarm(std::string loopingCueId, std::string nextCueId) {
  const AliveToken alive = _alive.token();
  Task<EngineResult<bool>> finishing = _audio.finishLoop(loopingCueId);
  const EngineResult<bool> finished = co_await std::move(finishing);
  if (!alive) co_return;
  if (finished.value.value_or(false)) co_return;
  // A later arm of the same loop keeps its own exit.
  if (const auto it = _f.pendingLoopExits.find(loopingCueId);
      it != _f.pendingLoopExits.end() && it->second == nextCueId) {
    _f.pendingLoopExits.erase(it);
  }
  if (_mounted) showTopSnackbar("Esta troca exige um áudio em loop tocando.", {.isError = true});
}

void CorvaneHomePageState::togglePanelAudio(int index) {
  if (index < 0 || index >= cueCount()) return;
  const SimpleCue cue = _doc.cues()[static_cast<std::size_t>(index)];
  if (cue.type() != CueType::audio) return;
  const auto active = activeAudioCueIds();
  if (std::find(active.begin(), active.end(), cue.id()) == active.end()) return;
  logI("PANEL_AUDIO", "Pause/retomar \"" + cue.title() + "\"");
  Task<void> toggling = toggleCuePause(cue.id());
  spawn(std::move(toggling));
}

}  // namespace corvane
