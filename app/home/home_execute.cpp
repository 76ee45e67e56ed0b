// Running one cell: now or after its delay, through the dispatcher with this state as the
// host, and the reaction to every kind of result.
#include <exception>

#include "base/async.h"
#include "app/devices/api/lamp_service.h"
#include "app/devices/api/ostrand_client.h"
#include "app/models/module_params.h"
#include "app/execution/module_preflight.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

// Both module continuity and the messages in reactToResult depend on this choice; a kind added
// here gets both.
bool isModuleKind(CueType type) {
  return type == CueType::pluma || type == CueType::servo;
}

// A light cell that holds its scene until something else ends it: no cascade follows it.
bool isHeldLight(const SimpleCue& cue) {
  // With no lightMode and no durationMs the light counts as held, and so does a duration of 0. A
  // duration of 500 ends by itself, and mode "off" holds nothing, so either may be followed by a
  // cascade.
  const Json& params = module_params::of(cue);
  const auto mode = module_params::text(params, "lightMode");
  const auto duration = module_params::number(params, "durationMs");
  return mode.value_or("") != "off" && !(duration && *duration > 0);
}

}  // namespace

// Starts a cell by id, and an id no longer in the list starts nothing. Cells without a real delay
// go straight to executeCue; the others are handed to the timer by id, so that edits during the
// delay can't put another cell in their place.
void CorvaneHomePageState::executeWithDelay(const std::string& cueId, ExecuteWithDelayOptions options) {
  const auto index = indexOfCue(cueId);
  if (!index) return;
  const SimpleCue cue = _doc.cues()[static_cast<std::size_t>(*index)];
  if (cue.nextDelayMs() > 0) {
    showTopSnackbar("Esta célula usa encadeamento DEV. Ative Melhorias de palco (DEV) e reabra o aplicativo.",
                    {.isError = true});
    return;
  }
  // A wait cell's delay is its waiting time, not a delay before it starts.
  if (cue.delayMs() <= kImmediateDelayMs || cue.type() == CueType::wait) {
    Task<std::optional<CueActionResult>> running = executeCue(
        *index,
        {.advanceNeedleAfterDispatch = options.advanceNeedleAfterDispatch, .fadeInOverride = options.fadeInOverride});
    spawn(discarding(std::move(running)));
    return;
  }
  if (isModuleContinuityCell(cue)) {
    // Shows the module cell as scheduled while its delay runs; dispatchCue later replaces this
    // state through the continuity steps.
    _physicalStatus.update(cue.id(), cue.title(), *index + 1, PhysicalCueExecutionState::agendada,
                           "delay de " + std::to_string(cue.delayMs()) + " ms");
  }
  scheduleDelayedStart(cueId, cue.delayMs(), options);
}

// Runs the cell at index k, counted from 0, then decides whether the needle advances and whether
// the next cell follows. An empty result means that the cell was refused or hidden, or that a grid
// tap was started without waiting for it.
Task<std::optional<CueActionResult>> CorvaneHomePageState::executeCue(int k, ExecuteCueOptions options) {
  const AliveToken alive = _alive.token();
  if (k < 0 || k >= cueCount()) co_return std::nullopt;
  // A copy, not a reference: the list may be edited during the wait below, and the copy's id later
  // tells whether index k still holds the same cell.
  const SimpleCue cue = _doc.cues()[static_cast<std::size_t>(k)];
  // Tested here as well as in executeWithDelay, because a cascade after a command calls this
  // method directly.
  if (cue.nextDelayMs() > 0) {
    showTopSnackbar("Este áudio usa encadeamento DEV. Reative as melhorias de palco.", {.isError = true});
    co_return std::nullopt;
  }
  if (home_rules::isHidden(cue)) {
    // A hidden cell is passed over, not run. If index 2 is hidden and 4 is the next one shown, the
    // needle goes to 5. This search doesn't wrap, so with nothing left below the needle stays.
    if (const auto next = home_rules::nextUnhiddenIndexFrom(_doc.cues(), k + 1)) moveNeedleTo(*next + 1, true);
    co_return std::nullopt;
  }
  logI("EXEC_CUE", "Solicitação de execução para cue #" + std::to_string(k + 1));
  if (options.isGridTap) {
    logI("EXEC_CUE", "Modo Painel: Execução direta e isolada.");
    // Not awaited: the tap returns at once, and the needle advance and cascade below are skipped.
    Task<std::optional<CueActionResult>> running = dispatchCue(k, options.fadeInOverride);
    spawn(discarding(std::move(running)));
    co_return std::nullopt;
  }

  // Read before the dispatch. An epoch that differs afterwards is taken as a stop in the meantime,
  // and it blocks both the needle advance and the cascade.
  const std::int64_t epoch = delayEpoch();
  // Expects this cell's own dispatch to raise the generation by exactly one. From 7 the expected
  // value is 8; if another scene has made it 9 by the time the result is in, this cell no longer
  // owns the light and starts no cascade.
  const std::int64_t lampGeneration = _lamp.sceneGeneration() + 1;
  Task<std::optional<CueActionResult>> dispatching = dispatchCue(k, options.fadeInOverride);
  const std::optional<CueActionResult> result = co_await std::move(dispatching);
  if (!alive) co_return result;
  // After an edit index k may be past the end or name another cell; the needle and the chain are
  // then left alone.
  if (k >= cueCount() || _doc.cues()[static_cast<std::size_t>(k)].id() != cue.id()) co_return result;

  // The needle advances only from the cell that ran: for k = 1 it must still be at 2, so an
  // operator who has moved it meanwhile keeps that position. A failed cell leaves it in place, and
  // a skipped one has already moved it in dispatchCue.
  if (options.advanceNeedleAfterDispatch && _transport.needle() == k + 1 && delayEpoch() == epoch && result &&
      !result->is<CueActionFailed>() && !result->is<CueActionSkipped>()) {
    auto next = home_rules::nextVisibleIndexFrom(_doc.cues(), k + 1);
    if (!next) next = home_rules::nextVisibleIndexFrom(_doc.cues(), 0);
    if (next) moveNeedleTo(*next + 1, true);
  }
  if (cue.type() == CueType::light && (_lamp.sceneGeneration() != lampGeneration || isHeldLight(cue))) {
    co_return result;
  }
  const CueType kind = cue.type();
  // These kinds take time, so a completed dispatch is not a reason to start the next cell from
  // here. Audio, for one, goes on from its completed event in onCueCompleted.
  const bool finishesByItself =
      kind == CueType::audio || kind == CueType::pluma || kind == CueType::servo || kind == CueType::wait;
  // Only a completed command chains on; a deferred result does not. Unlike the needle, the chain
  // doesn't wrap: the last cell has no successor here.
  if (delayEpoch() == epoch && result && result->is<CueActionCompleted>() && home_rules::triggersNext(cue) &&
      !finishesByItself && k + 1 < cueCount()) {
    logI("EXEC_CHAIN", "Trigger Next ativado (comando). Disparando próxima em cascata.");
    scheduleTriggerNextCascade(cue, epoch, lampGeneration);
  }
  co_return result;
}

// The successor is fixed by id when the cascade is scheduled. If the list is reordered during the
// short wait, that same cell still follows; if it has been deleted, nothing runs.
void CorvaneHomePageState::scheduleTriggerNextCascade(const SimpleCue& cue, std::int64_t epoch,
                                                      std::int64_t lampGeneration) {
  const auto index = indexOfCue(cue.id());
  if (!index || *index + 1 >= cueCount()) return;
  const std::string nextId = _doc.cues()[static_cast<std::size_t>(*index + 1)].id();
  const bool afterLight = cue.type() == CueType::light;
  afterAlive(kTriggerNextCascadeMs, [this, nextId, epoch, lampGeneration, afterLight] {
    // A stop during the wait changes the epoch and cancels the cascade.
    if (!_mounted || delayEpoch() != epoch) return;
    if (afterLight) {
      // The generation is tested once more, since another scene may have started during the wait.
      // Going through executeWithDelay keeps the next cell's own delay, which the command branch
      // below does not.
      if (_lamp.sceneGeneration() == lampGeneration) executeWithDelay(nextId);
      return;
    }
    // The cell that follows a command runs at once: its own delay is not applied.
    const auto next = indexOfCue(nextId);
    if (!next) return;
    Task<std::optional<CueActionResult>> running = executeCue(*next);
    spawn(discarding(std::move(running)));
  });
}

// Sends one cell through the dispatcher and handles its result, without the hidden test, needle
// advance or cascade of executeCue. The continuity steps frame the dispatch for module cells: the
// first may refuse it, the second records how it ended.
Task<std::optional<CueActionResult>> CorvaneHomePageState::dispatchCue(int k, std::optional<double> fadeInOverride) {
  const AliveToken alive = _alive.token();
  if (!_f.dataLoaded || k < 0 || k >= cueCount()) co_return std::nullopt;
  SimpleCue cue = _doc.cues()[static_cast<std::size_t>(k)];
  if (cue.type() == CueType::audio) {
    _transport.select(cue.id());
    // The fade goes into the local copy only, so the cell in the list keeps its own. An override
    // of 0 or less is ignored.
    if (fadeInOverride && *fadeInOverride > 0) cue = cue.copyWith({.fadeIn = *fadeInOverride});
  }
  const bool continuity = isModuleContinuityCell(cue);
  if (continuity) {
    // A refusal returns before the dispatcher is called and before reactToResult, so the operator
    // sees just the message already shown by the continuity step.
    if (auto refused = moduleContinuityBefore(cue, k)) co_return refused;
  }

  const std::int64_t epoch = delayEpoch();
  std::optional<CueActionResult> outcome;
  try {
    Task<CueActionResult> dispatching = _dispatcher->dispatch(cue, k, *this);
    outcome = co_await std::move(dispatching);
  } catch (...) {
    // A throwing dispatch becomes an ordinary failed result and takes the same path as any other
    // failure.
    outcome = CueActionResult::failed(describeException(std::current_exception()));
  }
  if (!alive) co_return outcome;
  const CueActionResult result = *outcome;
  if (continuity) moduleContinuityAfter(cue, k, result, delayEpoch() != epoch);

  reactToResult(cue, k, result);
  if (result.is<CueActionSkipped>() && k + 1 < cueCount()) {
    // For k = 2 the needle goes to 4, which is index 3. If that cell is an act divider it is
    // dispatched too, and should it be skipped in turn, the same step carries the needle past it.
    // The caller still gets the result of the first cell.
    moveNeedleTo(k + 2, true);
    if (_doc.cues()[static_cast<std::size_t>(k + 1)].type() == CueType::actDivider) {
      Task<std::optional<CueActionResult>> skipping = dispatchCue(k + 1);
      co_await std::move(skipping);
      if (!alive) co_return result;
    }
  } else if (const auto* deferred = result.as<CueActionDeferred>()) {
    // The dispatcher leaves this action to the screen. It is awaited here, so the caller resumes
    // only when it is over.
    const CueDeferredAction action = deferred->action;
    Task<void> running = executeVisionCue(action, cue);
    co_await std::move(running);
  }
  co_return result;
}

// Logs the outcome and tells the operator where it matters: a failure gets a message only for
// module cells, a confirmation for module and light cells. A deferred result passes without a
// word, as executeVisionCue reports on it.
void CorvaneHomePageState::reactToResult(const SimpleCue& cue, int, const CueActionResult& result) {
  const bool module = isModuleKind(cue.type());
  if (result.is<CueActionSkipped>()) {
    logI("EXEC_ACTION", "⏭️ Cue pulada (" + std::string(cueTypeName(cue.type())) + "): \"" + cue.title() + "\"");
  } else if (const auto* failed = result.as<CueActionFailed>()) {
    logE("EXEC_ACTION", "Falha na execução: " + failed->message);
    if (module) showTopSnackbar(cue.title() + ": falhou — " + failed->message, {.isError = true});
  } else if (const auto* paused = result.as<CueActionPauseActivated>()) {
    logI("EXEC_ACTION", "⏸️ Pause ativado - " + std::to_string(paused->pausedCueIds.size()) +
                            " áudios pausados: " + home_rules::bracketed(paused->pausedCueIds));
    // The guards receive the exact ids this cell paused, not every sound that happens to be
    // paused.
    _transport.guards().activatePauseCell(paused->pausedCueIds);
  } else if (result.is<CueActionCompleted>()) {
    logI("EXEC_ACTION", "✅ Ação completada para " + cue.title());
    if (cue.type() == CueType::light) showTopSnackbar(cue.title() + ": confirmado pela lâmpada");
    if (module) showTopSnackbar(cue.title() + ": confirmado pelo módulo");
  }
}

// For callers that need neither the result nor what executeCue adds after a dispatch.
Task<void> CorvaneHomePageState::dispatchCueAtIndex(int index) {
  Task<std::optional<CueActionResult>> dispatching = dispatchCue(index);
  co_await std::move(dispatching);
}

// Both arguments are taken by value, since the coroutine can be suspended while a page is turned.
// Turning a page is the one action carried out; at the last playlist it ends in a notice, and any
// other action is reported as unavailable.
Task<void> CorvaneHomePageState::executeVisionCue(CueDeferredAction action, SimpleCue cue) {
  const AliveToken alive = _alive.token();
  if (std::holds_alternative<TurnPageAction>(action)) {
    logI("EXEC_TURN_PAGE", "Y\"\" Virar Página: procurando próxima playlist no show ativo...");
    if (hasNextPlaylist()) {
      Task<bool> turning = showNavigateNext();
      co_await std::move(turning);
    } else {
      showNotice(NoticeText::of(&AppLocalizations::lastPlaylistOfShow));
    }
    co_return;
  }
  logI("EXEC_VISION", "Vision indisponível nesta versão — cue \"" + cue.title() + "\" ignorada.");
  if (alive && _mounted) showNotice(NoticeText::of(&AppLocalizations::visionIsUnavailableIn));
}

// --- module continuity (stage-development builds only) ---

bool CorvaneHomePageState::isModuleContinuityCell(const SimpleCue& cue) const {
  return _deps.stageDevEnabled && isModuleKind(cue.type());
}

// An empty return lets the dispatch go on; a failed result takes its place when the plan says not
// to send.
std::optional<CueActionResult> CorvaneHomePageState::moduleContinuityBefore(const SimpleCue& cue, int k) {
  const ModuleScenePreflightReport report = buildModulePreflight(false, _ostrand.controls(), {cue});
  std::string warnings;
  for (const auto& w : report.warnings) warnings += (warnings.empty() ? "" : " ") + w.message;
  // A warning is shown once while its text stays the same. Clearing the stored text when no
  // warning is left lets the same one show again if it comes back later.
  if (warnings.empty()) {
    _f.lastBatteryWarning.clear();
  } else if (warnings != _f.lastBatteryWarning) {
    _f.lastBatteryWarning = warnings;
    showTopSnackbar("Alerta de bateria: " + warnings);
  }
  std::string issues;
  for (const auto& issue : report.blockingIssues) issues += (issues.empty() ? "" : " ") + issue.message;
  // Blocking issues are only logged at this point; whether the cell is sent is decided by the
  // plan, which is made from the same report and the hub's connection.
  if (!issues.empty()) logW("MODULE_PREFLIGHT", issues);

  const PhysicalDispatchPlan plan = PhysicalDispatchPlan::fromPreflight(isOstrandHubConnected(), report);
  _physicalStatus.update(cue.id(), cue.title(), k + 1, plan.state, plan.reason);
  const std::string label(physicalStateLabel(plan.state));
  if (!plan.send) {
    logI("MODULE_CONTINUITY", cue.title() + ": " + label + " — " + plan.reason + ". A cena segue normalmente.");
    // Every unsent cell returns a failure, but just these two states are shown as errors; the
    // others appear as plain information.
    const bool isError =
        plan.state == PhysicalCueExecutionState::naoEnviado || plan.state == PhysicalCueExecutionState::rejeitado;
    showTopSnackbar(cue.title() + ": " + label + " — " + plan.reason, {.isError = isError});
    return CueActionResult::failed(plan.reason);
  }
  showTopSnackbar(cue.title() + ": enviando ao módulo…");
  return std::nullopt;
}

// Records the final state after the dispatch. For the detail, a stop outranks a failure message,
// and the acknowledgement text remains only when there is neither.
void CorvaneHomePageState::moduleContinuityAfter(const SimpleCue& cue, int k, const CueActionResult& result,
                                                 bool stoppedMeanwhile) {
  const PhysicalCueExecutionState state = physicalStateForResult(result, stoppedMeanwhile);
  std::string detail = "ACK do módulo";
  if (stoppedMeanwhile) {
    detail = "STOP durante a confirmação";
  } else if (const auto message = result.failureMessage()) {
    detail = *message;
  }
  _physicalStatus.update(cue.id(), cue.title(), k + 1, state, detail);
  logI("MODULE_CONTINUITY", cue.title() + ": " + std::string(physicalStateLabel(state)) + " — " + detail + ".");
}

}  // namespace corvane
