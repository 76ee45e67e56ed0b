/*
 * Runs one lamp scene per light cue and turns its outcome into the cue's result. The scene is
 * awaited to its end, while a separate callback announces the lamp's first confirmation. Both
 * paths can run after the host is gone, so both test its lifetime token first.
 */
#include "app/execution/light_cue_handler.h"

#include <nlohmann/json.hpp>

#include "app/devices/api/lamp_service.h"
#include "app/execution/cue_execution_host.h"
#include "app/models/module_params.h"

namespace corvane {

namespace {

constexpr const char* kNotConfirmed = "Luz não confirmada. Verifique o Wi-Fi e o IP da lâmpada.";

}  // namespace

Task<CueActionResult> LightCueHandler::execute(SimpleCue cue, int, CueExecutionHost& host) {
  const AliveToken hostAlive = host.lifetime();
  // Starting as failed lets a cue without lampId skip the lamp and end in the same notice as a
  // lamp that did not answer.
  LightSceneOutcome outcome = LightSceneOutcome::failed("lampId ausente");
  if (module_params::text(module_params::of(cue), "lampId")) {
    // The lamp calls back once it took the first state, possibly long after this returns.
    const std::string title = cue.title();
    CueExecutionHost* hostPtr = &host;
    std::function<void()> onStarted = [hostPtr, hostAlive, title] {
      if (hostAlive && hostPtr->mounted()) hostPtr->showTopSnackbar(title + ": luz confirmada");
    };
    outcome = co_await host.lampService().runLightCue(cue, 0, std::move(onStarted));
  }
  switch (outcome.kind) {
    case LightSceneOutcome::Kind::completed:
      co_return CueActionResult::completed();
    // An interrupted scene fails the cue without the error notice about the lamp's connection.
    case LightSceneOutcome::Kind::cancelled:
      co_return CueActionResult::failed("Cena de luz interrompida.");
    case LightSceneOutcome::Kind::failed:
      break;
  }
  if (hostAlive) host.showTopSnackbar(kNotConfirmed, {.isError = true});
  co_return CueActionResult::failed(kNotConfirmed);
}

}  // namespace corvane
