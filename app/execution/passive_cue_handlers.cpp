/*
 * Settles four cue kinds without a single co_await, so a task that has started runs straight to
 * its result. Results take two routes: skipped or completed ends the cue here, while
 * CueActionDeferred wraps an action object describing work for whoever receives the result. The
 * handlers add no fields of their own, so calls don't depend on one another.
 */
#include "app/execution/passive_cue_handlers.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/execution/cue_execution_host.h"
#include "app/models/module_params.h"

namespace corvane {

Task<CueActionResult> ActDividerCueHandler::execute(SimpleCue cue, int, CueExecutionHost& host) {
  host.logI("EXEC_ACT_DIVIDER", "🎭 Separador de Ato: \"" + cue.title() + "\" — pulando automaticamente...");
  co_return CueActionResult::skipped();
}

Task<CueActionResult> TurnPageCueHandler::execute(SimpleCue, int, CueExecutionHost& host) {
  host.logI("EXEC_TURN_PAGE", "📄 Virar Página: procurando próxima playlist...");
  co_return CueActionDeferred{TurnPageAction{}};
}

Task<CueActionResult> KeyCommandCueHandler::execute(SimpleCue, int, CueExecutionHost& host) {
  host.logI("EXEC_KEY_CMD", "Tecla remota ignorada nesta flavor.");
  co_return CueActionResult::completed();
}

Task<CueActionResult> VisionCueHandler::execute(SimpleCue cue, int, CueExecutionHost& host) {
  host.logI("EXEC_VISION", "Executando célula Vision: " + cue.title());
  const Json& params = module_params::of(cue);
  // An absent type compares unequal to each name below and so falls through to the last return.
  const auto instrument = module_params::text(params, "instrument_type");

  if (instrument == "wristVolume") {
    VisionWristVolumeAction action;
    action.title = cue.title().empty() ? "Volume Knob" : cue.title();
    // The fallback is chosen before the clamp, so the host's volume is limited too: a stored 1.4
    // becomes 1.0 and -0.2 becomes 0.0.
    action.initialVolume =
        std::clamp(module_params::number(params, "initial_volume").value_or(host.masterVolume()), 0.0, 1.0);
    // No default is filled in for the hand; a missing choice travels on as missing.
    action.preferredHand = module_params::text(params, "preferred_hand");
    action.sensitivity = module_params::number(params, "sensitivity").value_or(180.0);
    co_return CueActionDeferred{action};
  }
  if (instrument == "poseDetector") {
    VisionPoseDetectorAction action;
    action.groupId = module_params::text(params, "group_id").value_or("");
    action.groupName = module_params::text(params, "group_name").value_or("Poses");
    co_return CueActionDeferred{action};
  }
  if (instrument == "invisibleDrum") {
    host.logI("EXEC_VISION", "⚠️ Bateria Invisível Unity descontinuada no mobile");
    co_return CueActionDeferred{VisionUnavailableAction{"Bateria Invisível disponível apenas no Windows"}};
  }
  // Any other type, known or not, yields an unavailable action rather than a failure.
  host.logI("EXEC_VISION", "⚠️ Vision Unity genérico descontinuado no mobile");
  co_return CueActionDeferred{VisionUnavailableAction{"Vision Unity disponível apenas no Windows"}};
}

}  // namespace corvane
