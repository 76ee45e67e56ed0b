/*
 * Turns a stop cue into stop requests to the audio engine, the sound mirror, Ostrand modules,
 * lamps and the motor and servo handlers. performStop picks the scope: everything, the listed ids
 * one after another, or the single target id. stopTarget looks the cue up in the host's list and
 * branches on its type, while stopEverything resets the host's state first and then works through
 * the outputs. Motor, servo and single-lamp stops are awaited; audio stops are spawned and may
 * still be fading when the handler completes.
 */
#include "app/execution/stop_cue_handler.h"

#include <algorithm>
#include <vector>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/devices/api/lamp_service.h"
#include "app/devices/api/ostrand_client.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/execution/cue_execution_host.h"
#include "app/models/module_params.h"
#include "app/execution/module_targets.h"
#include "app/execution/pluma_cue_handler.h"
#include "app/execution/servo_cue_handler.h"
#include "app/execution/show_guardian_service.h"

namespace corvane {

namespace {

// Takes the record by value because it is spawned: the caller's copy may be gone before the
// command is sent.
Task<void> sendAudioStop(IOstrandClient& client, OstrandControlRecord control) {
  const ModuleCommandArgs none;
  co_await client.sendModuleCommand(CorvaneModuleCommand::audioStop, control, none);
}

Task<void> stopLampScene(CueExecutionHost& host, AliveToken hostAlive, double fade) {
  bool confirmed = false;
  try {
    confirmed = co_await host.lampService().stopLightCue(std::nullopt, fade);
  } catch (...) {
    confirmed = false;
  }
  // hostAlive is tested after the await, since the host may have gone away meanwhile and the
  // snackbar needs it.
  if (!confirmed && hostAlive) host.showTopSnackbar("Luz não confirmou a parada.", {.isError = true});
}

// A control id or module index counts only as a number above 0; the index only without an id.
std::optional<int> positiveNumber(const Json& params, std::string_view key, std::string_view altKey) {
  const auto v = module_params::number(params, key, altKey);
  // Written as !(v > 0) so that NaN is refused along with zero and negatives.
  if (!v || !(*v > 0)) return std::nullopt;
  return static_cast<int>(module_params::truncateInto(*v, 0, 1'000'000'000));
}

}  // namespace

Task<CueActionResult> StopCueHandler::execute(SimpleCue cue, int, CueExecutionHost& host) {
  co_await performStop(cue, host);
  co_return CueActionResult::completed();
}

Task<void> StopCueHandler::performStop(SimpleCue cue, CueExecutionHost& host, std::optional<double> overrideFade) {
  // An override of 0 still wins over the cue's own fade, as only its presence counts.
  const double fade = overrideFade.value_or(cue.fadeOut());
  if (cue.targetAll()) {
    co_await stopEverything(fade, host);
  } else if (!cue.targetIds().empty()) {
    for (const auto& id : cue.targetIds()) co_await stopTarget(id, fade, host);
  } else if (cue.targetId()) {
    co_await stopTarget(*cue.targetId(), fade, host);
  }
}

Task<void> StopCueHandler::stopTarget(std::string id, double fade, CueExecutionHost& host) {
  const auto& cues = host.cues();
  const auto it = std::find_if(cues.begin(), cues.end(), [&](const SimpleCue& c) { return c.id() == id; });
  // An unknown id ends quietly, so the rest of a target list is still stopped.
  if (it == cues.end()) co_return;
  // A copy, because the host's list may change during the awaits below.
  const SimpleCue target = *it;
  host.clearCueProgress(id);

  switch (target.type()) {
    case CueType::audio: {
      if (hasLegacyAudioModule(target)) {
        const Json& params = module_params::of(target);
        const auto controlId = positiveNumber(params, "moduleControlId", "module_control_id");
        const auto moduleIndex = controlId ? std::nullopt : positiveNumber(params, "moduleIndex", "module_index");
        const auto resolved =
            resolveModuleTarget(host.ostrandClient().controls(), OstrandModuleType::audio, moduleIndex, controlId);
        if (resolved.resolved() && resolved.control->online) {
          spawn(sendAudioStop(host.ostrandClient(), *resolved.control));
        }
        // Such a cue plays through the mirror route, falling back to this computer when the
        // companion refuses it: the module alone cannot be trusted to end the sound.
        host.soundMirror().stop(id, fade);
      } else if (isSoundMirrorEnabled(target)) {
        host.soundMirror().stop(id, fade);
      }
      // Runs for every audio cue, whichever branch was taken above.
      spawn(host.stopCue(id, fade));
      break;
    }
    case CueType::pluma:
      co_await _pluma.stopPlumaCue(target, host);
      break;
    case CueType::servo:
      co_await _servo.stopServoCue(target, host);
      break;
    case CueType::light: {
      try {
        co_await host.lampService().stopLightCue(id, fade);
      } catch (...) {
        // The lamp's own failure is the lamp service's to report.
      }
      break;
    }
    default:
      break;
  }
}

Task<void> StopCueHandler::stopEverything(double fade, CueExecutionHost& host) {
  // Both calls come before the first co_await, so state is reset and plays are cancelled by the
  // time the module stops are awaited.
  host.resetExecutionState();
  host.guardian().cancelAllPlays();

  std::vector<Task<void>> moduleStops;
  moduleStops.push_back(_pluma.stopAll(host));
  moduleStops.push_back(_servo.stopAll(host));
  co_await whenAll(std::move(moduleStops));

  IOstrandClient& client = host.ostrandClient();
  const std::vector<OstrandControlRecord> controls = client.controls();
  for (const auto& control : controls) {
    if (control.present && control.moduleType == OstrandModuleType::audio && control.online) {
      spawn(sendAudioStop(client, control));
    }
  }

  host.soundMirror().stop(std::nullopt, fade);
  spawn(stopLampScene(host, host.lifetime(), fade));

  std::vector<std::string> ids = co_await host.audio().playingCueIds();
  // Merges the engine's ids with the host's without repeats: a, b from the engine and b, c from
  // the host give a, b, c, so b is stopped once.
  for (const auto& id : host.activeAudioCueIds()) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  if (ids.empty()) {
    // Reached only when neither source knows a playing cue; this stop takes no fade.
    co_await host.audio().panicStopAll();
  } else {
    for (const auto& id : ids) spawn(host.stopCue(id, fade));
  }

  host.showCommandFlash();
  host.clearAllCueProgress();
  host.refresh();
}

}  // namespace corvane
