/*
 * Answers device commands with fixed results and waits for nothing, so callers run their usual
 * paths with no hardware.
 */
#include "app/home/idle_devices.h"

namespace corvane {

Task<CorvaneModuleCommandResult> IdleOstrandClient::sendModuleCommand(CorvaneModuleCommand command,
                                                                      OstrandControlRecord control, ModuleCommandArgs) {
  // The module index and command are echoed so the failure can be matched to its request.
  co_return CorvaneModuleCommandResult{control.moduleIndex, command, CorvaneModuleCommandState::deliveryFailed};
}

Task<bool> IdleSoundMirror::playCue(SimpleCue, double, bool) {
  co_return false;
}

Task<LightSceneOutcome> IdleLampService::runLightCue(SimpleCue, std::int64_t, std::function<void()>) {
  // onStarted is not called.
  co_return LightSceneOutcome::failed("Nenhuma lâmpada registrada");
}

Task<bool> IdleLampService::stopLightCue(std::optional<std::string>, double) {
  co_return true;
}

}  // namespace corvane
