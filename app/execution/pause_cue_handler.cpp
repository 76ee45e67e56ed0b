/*
 * Merges what the audio engine and the host each report as playing, then pauses the chosen sounds
 * one after another. The choice runs from all active sounds to the id list to the single id, and
 * the first that applies wins. The paused ids leave in the result, which arms the pause even when
 * the list is empty.
 */
#include "app/execution/pause_cue_handler.h"

#include <algorithm>

#include "app/audio/i_audio_engine.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/execution/cue_execution_host.h"

namespace corvane {

namespace {

std::string bracketed(const std::vector<std::string>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ", ";
    out += ids[i];
  }
  return out + "]";
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The companion is asked first; the engine gets the pause when sendControl returns false. The list
// belongs to the awaiting execute, whose frame outlives this task.
Task<void> pauseOne(CueExecutionHost& host, std::string id, std::vector<std::string>& paused) {
  if (!host.soundMirror().sendControl("pause", id)) co_await host.audio().pause(id);
  paused.push_back(std::move(id));
}

}  // namespace

Task<CueActionResult> PauseCueHandler::execute(SimpleCue cue, int, CueExecutionHost& host) {
  std::vector<std::string> paused;
  const std::vector<std::string> engineIds = co_await host.audio().playingCueIds();
  const std::vector<std::string> stateIds = host.activeAudioCueIds();
  // Engine order comes first and duplicates are dropped, so no sound is paused twice on the merged
  // list's account: [a, b] and [b, c] give [a, b, c].
  std::vector<std::string> active = engineIds;
  for (const auto& id : stateIds) {
    if (!contains(active, id)) active.push_back(id);
  }

  host.logI("PAUSE_HANDLER",
            std::string("⏸️ Executando Pause Cell - targetAll=") + (cue.targetAll() ? "true" : "false"));
  host.logI("PAUSE_HANDLER", "📊 Áudios ativos (state): " + bracketed(stateIds));
  host.logI("PAUSE_HANDLER", "📊 Áudios ativos (engine): " + bracketed(engineIds));

  if (cue.targetAll()) {
    for (const auto& id : active) {
      host.logI("PAUSE_HANDLER", "⏸️ Pausando áudio: " + id);
      co_await pauseOne(host, id, paused);
    }
  } else if (!cue.targetIds().empty()) {
    for (const auto& id : cue.targetIds()) {
      // The live query catches a target that began playing after both lists were taken, for
      // instance while an earlier pause was awaited.
      if (!contains(active, id) && !host.audio().isPlaying(id)) continue;
      host.logI("PAUSE_HANDLER", "⏸️ Pausando áudio alvo: " + id);
      co_await pauseOne(host, id, paused);
    }
  } else if (cue.targetId()) {
    host.logI("PAUSE_HANDLER", "⏸️ Pausando áudio específico: " + *cue.targetId());
    co_await pauseOne(host, *cue.targetId(), paused);
  }

  host.logI("PAUSE_HANDLER", "⏸️ Pause Cell ativado - " + std::to_string(paused.size()) +
                                 " áudio(s) pausado(s). Aguardando 2° GO para resume.");
  co_return CueActionPauseActivated{std::move(paused)};
}

}  // namespace corvane
