/*
 * Builds a table of handlers by cue type and runs a cue through the one its type picks. The pluma
 * and servo handlers are kept outside the table, since dispatch, the stop handler and
 * stopAllModules need the same two objects. Refusals come back as failed results before any
 * handler is called.
 */
#include "app/execution/cue_action_dispatcher.h"

#include <vector>

#include "base/async.h"
#include "app/execution/audio_cue_handler.h"
#include "app/execution/cue_execution_host.h"
#include "app/execution/flow_cue_handlers.h"
#include "app/execution/light_cue_handler.h"
#include "app/execution/passive_cue_handlers.h"
#include "app/execution/pause_cue_handler.h"
#include "app/execution/pluma_cue_handler.h"
#include "app/execution/servo_cue_handler.h"
#include "app/execution/stop_cue_handler.h"
#include "app/execution/stop_play_cue_handler.h"

namespace corvane {

// The flavour is compared exactly; text other than "prod" leaves light cues allowed.
CueActionDispatcher::CueActionDispatcher(Loop& loop, std::string_view buildFlavor)
    : _isProd(buildFlavor == "prod"),
      _plumaHandler(std::make_unique<PlumaCueHandler>(loop)),
      _servoHandler(std::make_unique<ServoCueHandler>(loop)) {
  auto stop = std::make_unique<StopCueHandler>(*_plumaHandler, *_servoHandler);
  // Built from *stop before stop is moved into the table. The move passes on the pointer, not the
  // object, so the handler's address stays the same.
  auto stopPlay = std::make_unique<StopPlayCueHandler>(*stop);
  _handlers.emplace(CueType::audio, std::make_unique<AudioCueHandler>());
  _handlers.emplace(CueType::stop, std::move(stop));
  _handlers.emplace(CueType::stopPlay, std::move(stopPlay));
  _handlers.emplace(CueType::pause, std::make_unique<PauseCueHandler>());
  _handlers.emplace(CueType::wait, std::make_unique<WaitCueHandler>());
  _handlers.emplace(CueType::goto_, std::make_unique<GotoCueHandler>());
  _handlers.emplace(CueType::volume, std::make_unique<VolumeCueHandler>());
  _handlers.emplace(CueType::vision, std::make_unique<VisionCueHandler>());
  _handlers.emplace(CueType::turnPage, std::make_unique<TurnPageCueHandler>());
  _handlers.emplace(CueType::keyCommand, std::make_unique<KeyCommandCueHandler>());
  _handlers.emplace(CueType::actDivider, std::make_unique<ActDividerCueHandler>());
  _handlers.emplace(CueType::light, std::make_unique<LightCueHandler>());
}

// Defined here because the header only forward-declares the pluma and servo handlers, and
// unique_ptr needs the full types to delete them.
CueActionDispatcher::~CueActionDispatcher() = default;

Task<CueActionResult> CueActionDispatcher::dispatch(SimpleCue cue, int index, CueExecutionHost& host) {
  // Comes first, so a bad index neither logs nor clears progress. With 3 cues, 0 to 2 pass.
  if (index < 0 || index >= static_cast<int>(host.cues().size()))
    co_return CueActionResult::failed("Index out of bounds");
  host.logI("EXEC_ACTION",
            "Executando Ação Principal para a Célula #" + std::to_string(index + 1) + ": " + cue.title());
  host.clearCueProgress(cue.id());

  // Tested ahead of the lookup so that the message can carry the raw type text.
  if (cue.type() == CueType::unknown) {
    co_return CueActionResult::failed("Tipo de célula desconhecido: " + cue.rawType().value_or("?"));
  }
  // The table holds a light handler in every flavour, so this line alone refuses it, and
  // hasHandler still answers true.
  if (cue.type() == CueType::light && _isProd) co_return CueActionResult::failed("Luz disponível no Corvane DEV.");

  CueActionHandler* handler = nullptr;
  if (cue.type() == CueType::pluma) {
    handler = _plumaHandler.get();
  } else if (cue.type() == CueType::servo) {
    handler = _servoHandler.get();
  } else if (const auto it = _handlers.find(cue.type()); it != _handlers.end()) {
    handler = it->second.get();
  }
  // A type without a table entry ends here as a failed result.
  if (!handler)
    co_return CueActionResult::failed("Handler não encontrado para " + std::string(cueTypeName(cue.type())));
  // The handler belongs to this dispatcher and host is a reference, so both must outlive the wait;
  // cue is the coroutine's own copy.
  const CueActionResult result = co_await handler->execute(cue, index, host);
  co_return result;
}

// Asks the servo and pluma handlers directly; the handlers in the table are not called.
Task<void> CueActionDispatcher::stopAllModules(CueExecutionHost& host) {
  std::vector<Task<void>> stops;
  stops.push_back(_servoHandler->stopAll(host));
  stops.push_back(_plumaHandler->stopAll(host));
  co_await whenAll(std::move(stops));
}

}  // namespace corvane
