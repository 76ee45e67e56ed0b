#include "app/execution/audio_cue_handler.h"

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/execution/cue_execution_host.h"
#include "app/models/module_params.h"
#include "app/execution/show_guardian_service.h"
#include "app/models/cue_rules.h"

namespace corvane {

namespace {

std::string quoted(const std::string& title) {
  return "\"" + title + "\"";
}

// Runs after execute returned: the list may have changed and the screen may be gone, so the
// cue is looked up again by id and the host is touched only while it lives.
Task<void> followGuardedPlay(CueExecutionHost& host, AliveToken hostAlive, SimpleCue cue, double volume) {
  const GuardianResult result = co_await host.guardian().play(host.audio(), cue, volume);
  if (!hostAlive) co_return;
  if (result != GuardianResult::success) host.clearCueProgress(cue.id());
  if (!host.mounted()) co_return;

  const auto& cues = host.cues();
  int index = -1;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    if (cues[i].id() == cue.id()) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) co_return;
  const SimpleCue entry = cues[static_cast<std::size_t>(index)];

  SimpleCue::Changes mark;
  switch (result) {
    case GuardianResult::success:
      if (entry.hasError()) {
        mark.hasError = false;
        host.replaceCueAt(index, entry.copyWith(mark));
      }
      break;
    case GuardianResult::failure:
      host.logE("EXEC_ACTION", "FALHA após retries: " + quoted(entry.title()));
      host.showTopSnackbar("Erro ao reproduzir: " + entry.title(), {.isError = true});
      if (!entry.hasError()) {
        mark.hasError = true;
        host.replaceCueAt(index, entry.copyWith(mark));
      }
      break;
    case GuardianResult::skipped:
      host.logI("EXEC_ACTION", "Play ignorado/interrompido: " + quoted(entry.title()));
      break;
  }
}

}  // namespace

Task<CueActionResult> AudioCueHandler::execute(SimpleCue original, int, CueExecutionHost& host) {
  // An older audio-module cue plays through the mirror route; the list keeps its own copy.
  const SimpleCue cue = migrateAudioModuleParams(original);
  const double volume = effectiveCueVolume(cue, host.showVolume(), host.speechVolume());
  // The engine goes when the window closes, also while the mirror or a stop is waited for:
  // a GO whose engine went starts nothing.
  const AliveToken engineAlive = host.audio().lifetime();

  if (isSoundMirrorEnabled(cue)) {
    ISoundMirrorHost& mirror = host.soundMirror();
    const bool accepted = co_await mirror.playCue(cue, volume);
    if (accepted) {
      host.logI("EXEC_SOUND_MIRROR", "GO no aparelho de som: " + quoted(cue.title()));
      co_return CueActionResult::completed();
    }
    host.logI("EXEC_SOUND_MIRROR", "Tocando neste aparelho: " + quoted(cue.title()));
    if (mirror.hasCompanion() && host.mounted()) {
      std::string name = mirror.companionName();
      if (name.empty()) name = "Aparelho de som";
      host.showTopSnackbar(name + " indisponível — tocando neste aparelho.", {.isError = true});
    }
  }

  if (!engineAlive) co_return CueActionResult::skipped();
  if (host.audio().isPlaying(cue.id())) {
    co_await host.audio().stop(cue.id(), 0);
    host.clearCueProgress(cue.id());
    if (!engineAlive) co_return CueActionResult::skipped();
  }

  spawn(followGuardedPlay(host, host.lifetime(), cue, volume));
  host.startCueProgress(cue);
  co_return CueActionResult::completed();
}

}  // namespace corvane
