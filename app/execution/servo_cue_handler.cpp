/*
 * Plays a servo cue as a chain of timed steps and repeats each position command while the servo
 * has to hold it. execute claims the servo and sends the first step; a timer then starts each
 * later step through runLaterStep until runStep finds none left and ends the cue. Runs and step
 * timers are kept by cue id, but the resend, move-done and sustain timers by control and pin, so a
 * hold can outlast its cue. Code resuming from a wait must check that the host and handler still
 * live, and that its run is still current, before it changes shared state.
 */
#include "app/execution/servo_cue_handler.h"

#include <vector>

#include "base/async.h"
#include "app/execution/cue_execution_host.h"
#include "app/execution/module_targets.h"
#include "app/execution/servo_motion.h"

namespace corvane {

namespace {

CueActionResult fail(std::string message) {
  return CueActionResult::failed(std::move(message));
}

std::string stateText(CorvaneModuleCommandState state) {
  return std::string(moduleCommandStateName(state));
}

// Cancels through a copy because find yields a const Timer; the copy stands for the same scheduled
// timer.
void cancelAndDrop(OrderedMap<std::string, Timer>& timers, const std::string& key) {
  if (const Timer* t = timers.find(key)) Timer(*t).cancel();
  timers.remove(key);
}

void cancelEvery(OrderedMap<std::string, Timer>& timers) {
  for (const auto& [key, timer] : timers) Timer(timer).cancel();
  timers = {};
}

}  // namespace

ServoCueHandler::ServoCueHandler(Loop& loop) : _loop(loop) {}

// The timer callbacks hold this, so none may fire after destruction. Coroutines still waiting find
// out through the _alive token in their Context.
ServoCueHandler::~ServoCueHandler() {
  cancelEvery(_stepTimers);
  cancelEvery(_resendTimers);
  cancelEvery(_moveDoneTimers);
  cancelEvery(_sustainTimers);
}

std::string ServoCueHandler::servoKey(int controlId, int pin) {
  return std::to_string(controlId) + ":" + std::to_string(pin);
}

// Still answers after the cue has ended, since finishCue leaves _lastTargets alone.
std::optional<ServoCueHandler::ServoTarget> ServoCueHandler::lastTarget(const std::string& cueId) const {
  const ServoTarget* t = _lastTargets.find(cueId);
  return t ? std::optional<ServoTarget>(*t) : std::nullopt;
}

// Take it before the first wait, while host and handler are known to exist; its tokens tell later
// whether they still do.
ServoCueHandler::Context ServoCueHandler::context(CueExecutionHost& host) const {
  return Context{host, host.lifetime(), _alive.token()};
}

// The id alone is not enough: when a cue is started again, the steps of its earlier start carry an
// older runId and must stop.
bool ServoCueHandler::runIs(const std::string& cueId, std::uint64_t runId) const {
  const Run* run = _active.find(cueId);
  return run && run->id == runId;
}

// Looked up afresh for each use, because a control can go offline or vanish between steps.
std::optional<OstrandControlRecord> ServoCueHandler::controlById(CueExecutionHost& host, int controlId) const {
  const auto r =
      resolveModuleTarget(host.ostrandClient().controls(), OstrandModuleType::servo, std::nullopt, controlId);
  return r.control;
}

Task<CueActionResult> ServoCueHandler::execute(SimpleCue cue, int, CueExecutionHost& host) {
  const Context ctx = context(host);
  const auto read = ServoCueConfig::fromJson(cue.moduleParams());
  if (!read.isSuccess()) co_return fail("Configuração do Servo ilegível: " + read.failure().message);
  const ServoCueConfig config = read.value();
  if (config.steps().empty()) co_return fail("Nenhuma acao configurada nesta celula");

  // Values below 1 name no control and no module.
  const std::optional<int> controlId =
      config.moduleControlId() && *config.moduleControlId() >= 1 ? config.moduleControlId() : std::nullopt;
  // The index is a fallback, used only when no valid control id is given.
  const std::optional<int> moduleIndex =
      !controlId && config.moduleIndex() >= 1 ? std::optional<int>(config.moduleIndex()) : std::nullopt;
  const auto resolved =
      resolveModuleTarget(host.ostrandClient().controls(), OstrandModuleType::servo, moduleIndex, controlId);
  if (!resolved.resolved()) co_return fail("Nenhum Servo compativel foi encontrado");
  const OstrandControlRecord control = *resolved.control;
  if (!control.online) co_return fail("Servo " + std::to_string(control.moduleIndex) + " offline");

  const int pin = config.pin();
  const ServoTarget target{control.controlId, pin};
  // Comes before the new run is entered, or it would remove that run too. It also ends an earlier
  // run of this same cue on this servo.
  takeOverServo(target);
  const std::uint64_t runId = _nextRunId++;
  // Entered before the first wait, so a stop or takeover arriving meanwhile can find the run and
  // void it.
  _active.set(cue.id(), Run{runId, target});
  _lastTargets.set(cue.id(), target);

  const auto& steps = config.steps();
  const std::int64_t total = servoTotalMs(steps);
  host.logI("EXEC_SERVO", "Servo " + std::to_string(control.moduleIndex) + " pino " + std::to_string(pin) + ": " +
                              std::to_string(steps.size()) + " acao(oes), " + std::to_string(total) + "ms no total");
  if (total > 0) host.startCueProgress(cue);

  std::optional<std::string> error;
  if (config.strikeOnModule()) {
    // Tested before steps[0] and steps[1] are read below.
    if (!isLocalStrikeSequence(steps)) {
      error = "Batida local exige ida e volta sem espera";
    } else {
      ModuleCommandArgs args;
      args.pin = pin;
      args.angleDegrees = steps[0].angle();
      args.speedPercent = steps[0].speed();
      // power carries the return stroke's speed, so one command describes both strokes.
      args.power = steps[1].speed();
      const CorvaneModuleCommandResult result =
          co_await host.ostrandClient().sendModuleCommand(CorvaneModuleCommand::servoStrike, control, args);
      if (!ctx.ok()) co_return fail("Servo interrompido antes de executar");
      if (!result.confirmed()) {
        error = "Servo " + std::to_string(control.moduleIndex) + ": " + stateText(result.state);
      } else if (runIs(cue.id(), runId)) {
        finishCue(cue.id(), host);
        co_return CueActionResult::completed();
      } else {
        co_return fail("Servo interrompido antes de executar");
      }
    }
  } else {
    // Only the first step is awaited, so the cue's result tells whether that step was confirmed.
    // Failures of later steps are only logged.
    error = co_await runStep(cue.id(), runId, config, control.controlId, 0, std::nullopt, ctx);
    if (!ctx.ok()) co_return fail("Servo interrompido antes de executar");
  }

  if (error) {
    if (runIs(cue.id(), runId)) finishCue(cue.id(), host);
    co_return fail("Falha ao acionar Servo: " + *error);
  }
  // runStep also returns no error when the run was replaced or the servo went offline, so the run
  // itself must be checked before reporting success. Completed means the first step was confirmed;
  // later steps may still be due.
  if (runIs(cue.id(), runId)) co_return CueActionResult::completed();
  co_return fail("Servo interrompido antes de executar");
}

void ServoCueHandler::takeOverServo(const ServoTarget& target) {
  // The ids are collected first because _active must not change while it is being walked.
  std::vector<std::string> taken;
  for (const auto& [id, run] : _active) {
    if (run.target == target) taken.push_back(id);
  }
  // Nothing is sent for the cues taken over, and their progress bars stay: the new cue
  // drives the same servo at once.
  for (const auto& id : taken) {
    _active.remove(id);
    cancelAndDrop(_stepTimers, id);
  }
}

void ServoCueHandler::finishCue(const std::string& cueId, CueExecutionHost& host) {
  // Calling this again for an ended cue does nothing. The servo's own timers are left running, so
  // the last position can still be held or released on time.
  if (!_active.remove(cueId)) return;
  cancelAndDrop(_stepTimers, cueId);
  host.clearCueProgress(cueId);
}

void ServoCueHandler::cancelServoTimers(int controlId, std::optional<int> pin) {
  std::vector<std::string> keys;
  if (pin) {
    keys.push_back(servoKey(controlId, *pin));
  } else {
    // The colon keeps control 1 from matching the keys of control 12.
    const std::string prefix = std::to_string(controlId) + ":";
    for (const auto* timers : {&_resendTimers, &_moveDoneTimers, &_sustainTimers}) {
      for (const auto& [key, timer] : *timers) {
        // A key present in several maps is collected more than once; the repeated cancel finds
        // nothing left to do.
        if (key.rfind(prefix, 0) == 0) keys.push_back(key);
      }
    }
  }
  for (const auto& key : keys) {
    cancelAndDrop(_resendTimers, key);
    cancelAndDrop(_moveDoneTimers, key);
    cancelAndDrop(_sustainTimers, key);
  }
}

// Returns a text only when the module did not confirm the move, and leaves ending the run to the
// caller in that case. No value covers a step sent, a finished cue, a lost run and a servo gone
// offline. The arguments are copies, as they must last across the wait.
Task<std::optional<std::string>> ServoCueHandler::runStep(std::string cueId, std::uint64_t runId, ServoCueConfig config,
                                                          int controlId, std::size_t i,
                                                          std::optional<int> previousAngle, Context ctx) {
  if (!runIs(cueId, runId)) co_return std::nullopt;
  const auto& steps = config.steps();
  // The last step's timer also asks for a next one, so the cue ends here, after that step's move
  // and hold.
  if (i >= steps.size()) {
    finishCue(cueId, ctx.host);
    co_return std::nullopt;
  }
  const auto control = controlById(ctx.host, controlId);
  const int pin = config.pin();
  if (!control || !control->online) {
    ctx.host.logE("EXEC_SERVO", "Servo " + std::to_string(controlId) + " saiu do ar");
    // The previous step's hold would otherwise repeat forever once the servo answers again.
    cancelServoTimers(controlId, pin);
    finishCue(cueId, ctx.host);
    co_return std::nullopt;
  }
  // Must precede the new command: a resend left from the previous step would drive the servo back
  // to the old angle.
  cancelServoTimers(controlId, pin);

  const ServoStep step = steps[i];
  ModuleCommandArgs args;
  args.pin = pin;
  args.angleDegrees = servoCommandAngle(step);
  args.speedPercent = step.speed();
  const CorvaneModuleCommandResult result =
      co_await ctx.host.ostrandClient().sendModuleCommand(CorvaneModuleCommand::servoMove, *control, args);
  if (!ctx.ok()) co_return std::nullopt;
  if (!result.confirmed()) co_return "Servo " + std::to_string(control->moduleIndex) + ": " + stateText(result.state);
  // Another cue may have claimed the servo during the wait; arming timers now would replace its
  // own.
  if (!runIs(cueId, runId)) co_return std::nullopt;

  const auto target = servoTargetAngle(step);
  // The first step has no previous angle, so the start position is passed as unknown.
  const std::int64_t moveMs = servoMoveMs(previousAngle, target, step.speed());
  const bool last = i + 1 == steps.size();
  // A middle step without a hold is not released, because the next command is due just as the move
  // ends.
  armStepTimers(controlId, pin, step, moveMs, last || step.holdMs() > 0, ctx);

  cancelAndDrop(_stepTimers, cueId);
  // A move of 400 ms with a hold of 600 ms starts the next step after 1000 ms. That step cancels
  // the servo's timers, so a longer sustain is cut short there; after the last step it runs its
  // full time.
  _stepTimers.set(cueId, _loop.after(moveMs + step.holdMs(), [this, cueId, runId, config, controlId, i, target, ctx] {
    if (!ctx.ok()) return;
    _stepTimers.remove(cueId);
    spawn(runLaterStep(cueId, runId, config, controlId, i + 1, target, ctx));
  }));
  co_return std::nullopt;
}

// Steps started by a timer have no caller waiting for a result, so an error is logged here and
// ends the cue.
Task<void> ServoCueHandler::runLaterStep(std::string cueId, std::uint64_t runId, ServoCueConfig config, int controlId,
                                         std::size_t step, std::optional<int> previousAngle, Context ctx) {
  const auto error = co_await runStep(cueId, runId, config, controlId, step, previousAngle, ctx);
  if (!error || !ctx.ok()) co_return;
  ctx.host.logE("EXEC_SERVO", "Falha no passo do Servo: " + *error);
  if (runIs(cueId, runId)) finishCue(cueId, ctx.host);
}

void ServoCueHandler::armStepTimers(int controlId, int pin, const ServoStep& step, std::int64_t moveMs,
                                    bool releaseAfterMove, Context ctx) {
  const std::string key = servoKey(controlId, pin);
  ModuleCommandArgs args;
  args.pin = pin;
  args.angleDegrees = servoCommandAngle(step);
  args.speedPercent = step.speed();
  // An offline servo only skips a tick; the timer goes on and sends the position again once the
  // control is back.
  _resendTimers.set(key, _loop.every(kResendMs, [this, controlId, args, ctx] {
    if (!ctx.ok()) return;
    const auto control = controlById(ctx.host, controlId);
    if (control && control->online) {
      spawn(sendAndForget(ctx.host.ostrandClient(), CorvaneModuleCommand::servoMove, *control, args, ctx.hostAlive));
    }
  }));
  const bool sustain = step.sustainPosition();
  // Widened before multiplying so that long times do not overflow int; 5 seconds give 5000.
  const Millis sustainMs = static_cast<Millis>(step.sustainSeconds()) * 1000;
  // The sustain time starts when the move is over, not when it is sent. Sustain takes precedence
  // over releaseAfterMove.
  _moveDoneTimers.set(key, _loop.after(moveMs, [this, key, controlId, pin, sustain, sustainMs, releaseAfterMove, ctx] {
    if (!ctx.ok()) return;
    _moveDoneTimers.remove(key);
    if (sustain) {
      _sustainTimers.set(key, _loop.after(sustainMs, [this, key, controlId, pin, ctx] {
        if (!ctx.ok()) return;
        _sustainTimers.remove(key);
        releaseServo(controlId, pin, ctx);
      }));
    } else if (releaseAfterMove) {
      releaseServo(controlId, pin, ctx);
    }
  }));
}

void ServoCueHandler::releaseServo(int controlId, int pin, Context ctx) {
  // Ends the resends first, or the next tick would undo the release.
  cancelServoTimers(controlId, pin);
  const auto control = controlById(ctx.host, controlId);
  if (!control) return;
  ModuleCommandArgs args;
  args.pin = pin;
  args.angleDegrees = kServoReleaseAngle;
  spawn(sendAndForget(ctx.host.ostrandClient(), CorvaneModuleCommand::servoMove, *control, args, ctx.hostAlive));
}

Task<void> ServoCueHandler::sendAndForget(IOstrandClient& client, CorvaneModuleCommand command,
                                          OstrandControlRecord control, ModuleCommandArgs args, AliveToken hostAlive) {
  // client is a reference into the host, so the token is tested before it is touched. The result
  // is ignored; a lost resend is made up for by the next tick.
  if (!hostAlive) co_return;
  co_await client.sendModuleCommand(command, control, args);
}

Task<void> ServoCueHandler::stopServo(OstrandControlRecord control, std::optional<int> pin, Context ctx) {
  // Done even for an offline control, whose resends would otherwise start again when it returns.
  // Without a pin, the timers of all its pins go.
  cancelServoTimers(control.controlId, pin);
  if (!control.online) co_return;
  ModuleCommandArgs args;
  args.pin = pin;
  args.priority = true;
  std::optional<std::string> error;
  try {
    const CorvaneModuleCommandResult result =
        co_await ctx.host.ostrandClient().sendModuleCommand(CorvaneModuleCommand::servoStop, control, args);
    // Only these three outcomes are logged; any other unconfirmed state passes silently.
    if (result.state == CorvaneModuleCommandState::deliveryFailed ||
        result.state == CorvaneModuleCommandState::expired || result.state == CorvaneModuleCommandState::rejected) {
      error = stateText(result.state);
    }
  } catch (...) {
    error = describeException(std::current_exception());
  }
  // Only the host is used from here on, so the handler's own token is not needed.
  if (!ctx.hostAlive) co_return;
  if (error) {
    ctx.host.logCueError("EXEC_SERVO", "Falha ao parar Servo " + std::to_string(control.moduleIndex) + ": " + *error);
  }
}

Task<void> ServoCueHandler::stopServoCue(SimpleCue cue, CueExecutionHost& host) {
  const Context ctx = context(host);
  // Voids the run before anything is sent, so a step still waiting for its answer arms no timers
  // afterwards.
  finishCue(cue.id(), host);
  // Uses the remembered target, not the active run, since a cue that has ended may still be
  // holding its servo.
  const ServoTarget* last = _lastTargets.find(cue.id());
  if (!last) co_return;
  const ServoTarget target = *last;
  // Needed apart from stopServo, which is not reached when the control has vanished.
  cancelServoTimers(target.moduleControlId, target.pin);
  const auto control = controlById(host, target.moduleControlId);
  if (control) co_await stopServo(*control, target.pin, ctx);
}

Task<void> ServoCueHandler::stopAll(CueExecutionHost& host) {
  const Context ctx = context(host);
  cancelEvery(_resendTimers);
  cancelEvery(_moveDoneTimers);
  cancelEvery(_sustainTimers);
  cancelEvery(_stepTimers);
  // Emptied before the first wait, so steps still in flight find their run gone and schedule
  // nothing.
  const auto running = std::move(_active);
  _active = {};
  for (const auto& [id, run] : running) host.clearCueProgress(id);
  // A copy of the list, since the client's controls may change while each stop is awaited.
  std::vector<OstrandControlRecord> servos;
  for (const auto& c : host.ostrandClient().controls()) {
    if (c.present && c.moduleType == OstrandModuleType::servo) servos.push_back(c);
  }
  for (const auto& control : servos) {
    // Stops go out one after another, each for a whole control with no pin named.
    co_await stopServo(control, std::nullopt, ctx);
    if (!ctx.ok()) co_return;
  }
}

}  // namespace corvane
