/*
 * Handlers for cues that act on other cues or on time and volume instead of starting a sound of
 * their own. They keep no state and work through the host, and each reports completed, even when a
 * jump finds no usable target.
 */
#include "app/execution/flow_cue_handlers.h"

#include "app/audio/i_audio_engine.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/execution/cue_execution_host.h"

namespace corvane {

Task<CueActionResult> GotoCueHandler::execute(SimpleCue cue, int index, CueExecutionHost& host) {
  if (cue.targetId()) {
    const auto& cues = host.cues();
    for (std::size_t i = 0; i < cues.size(); ++i) {
      if (cues[i].id() != *cue.targetId()) continue;
      if (static_cast<int>(i) != index && cues[i].type() == CueType::audio) {
        co_await host.dispatchCueAtIndex(static_cast<int>(i));
      }
      // Ids are unique, so the search ends at the first match, even a refused one. It also keeps
      // `cues` from being read after the await, when the list may have changed.
      break;
    }
  }
  co_return CueActionResult::completed();
}

Task<CueActionResult> WaitCueHandler::execute(SimpleCue cue, int, CueExecutionHost& host) {
  host.logI("EXEC_ACTION", "Executando ESPERA de " + std::to_string(cue.delayMs()) + "ms");
  host.startCueProgress(cue);
  co_return CueActionResult::completed();
}

Task<CueActionResult> VolumeCueHandler::execute(SimpleCue cue, int, CueExecutionHost& host) {
  const double level = cue.volume();
  const double seconds = cue.fadeOut();
  if (!cue.targetId()) {
    host.fadeMasterVolume(level, seconds);
    co_return CueActionResult::completed();
  }
  const std::string target = *cue.targetId();
  // The local engine is used only when the mirror does not take the command.
  if (!host.soundMirror().sendControl("gain", target, level, seconds)) {
    co_await host.audio().setGain(target, level, seconds);
  }
  co_return CueActionResult::completed();
}

}  // namespace corvane
