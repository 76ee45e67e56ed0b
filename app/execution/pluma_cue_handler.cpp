/*
 * Turns a cue into drive commands for one or two motors and tracks it as a run until its time
 * ends, another cue takes over or a stop arrives. Starting checks the motors, frees them from
 * earlier runs, registers the new run, sends the commands and only then arms the timers. The map
 * of active runs is the shared truth: while a command is awaited, another call may replace or
 * remove the run, so resumed work checks its run id and the lifetimes first. Ending a run removes
 * it from that map before the first coast command, so late drive work finds it gone.
 */
#include "app/execution/pluma_cue_handler.h"

#include <algorithm>

#include "base/async.h"
#include "app/execution/cue_execution_host.h"
#include "app/models/module_params.h"
#include "app/execution/module_targets.h"

namespace corvane {

namespace {

CueActionResult fail(std::string message) {
  return CueActionResult::failed(std::move(message));
}

// Coasting reports just these three states as errors, a looser test than the confirmed() that
// driving requires.
bool refused(CorvaneModuleCommandState state) {
  return state == CorvaneModuleCommandState::deliveryFailed || state == CorvaneModuleCommandState::expired ||
         state == CorvaneModuleCommandState::rejected;
}

// A control id takes precedence: with id 12 and index 2 both set, the index is withheld from the
// lookup.
CorvaneModuleTargetResolution resolveMotor(const std::vector<OstrandControlRecord>& controls,
                                           std::optional<int> controlId, std::optional<int> moduleIndex) {
  return resolveModuleTarget(controls, OstrandModuleType::pluma, controlId ? std::nullopt : moduleIndex, controlId);
}

}  // namespace

PlumaCueHandler::PlumaCueHandler(Loop& loop) : _loop(loop) {}

PlumaCueHandler::~PlumaCueHandler() {
  // The loop yields const timers, so a copy is cancelled; this relies on copies controlling the
  // same underlying timer.
  for (const auto& [id, timer] : _keepAliveTimers) Timer(timer).cancel();
  for (const auto& [id, timer] : _endTimers) Timer(timer).cancel();
}

std::vector<int> PlumaCueHandler::runningControlIds(const std::string& cueId) const {
  const Run* run = _active.find(cueId);
  return run ? run->controlIds : std::vector<int>{};
}

// Take the context before the first co_await, while the host can still be asked for its lifetime
// token.
PlumaCueHandler::Context PlumaCueHandler::context(CueExecutionHost& host) const {
  return Context{host, host.lifetime(), _alive.token()};
}

// The cue id alone is not enough: if a cue restarts as run 5, work left over from run 4 must not
// pass for it.
bool PlumaCueHandler::runIs(const std::string& cueId, std::uint64_t runId) const {
  const Run* run = _active.find(cueId);
  return run && run->id == runId;
}

void PlumaCueHandler::dropTimers(const std::string& cueId) {
  if (const Timer* t = _keepAliveTimers.find(cueId)) Timer(*t).cancel();
  if (const Timer* t = _endTimers.find(cueId)) Timer(*t).cancel();
  _keepAliveTimers.remove(cueId);
  _endTimers.remove(cueId);
}

// Null ids means no filter. Motors that are present but offline are kept, so they are still sent a
// coast.
std::vector<OstrandControlRecord> PlumaCueHandler::presentMotors(CueExecutionHost& host, const std::vector<int>* ids) {
  std::vector<OstrandControlRecord> out;
  for (const auto& c : host.ostrandClient().controls()) {
    if (!c.present || c.moduleType != OstrandModuleType::pluma) continue;
    if (ids && std::find(ids->begin(), ids->end(), c.controlId) == ids->end()) continue;
    out.push_back(c);
  }
  return out;
}

Task<CueActionResult> PlumaCueHandler::execute(SimpleCue cue, int, CueExecutionHost& host) {
  const Context ctx = context(host);
  IOstrandClient& client = host.ostrandClient();
  const std::vector<OstrandControlRecord> controls = client.controls();
  Drive drive;
  drive.params = PlumaCueParams::read(module_params::of(cue), client.defaultRangeMin(), client.defaultRangeMax());
  const PlumaCueParams& p = drive.params;

  // All checks on motors, powers and duration come before the take-over, so a cue that cannot
  // start leaves running ones undisturbed.
  const auto first = resolveMotor(controls, p.controlId, p.moduleIndex);
  if (!first.resolved()) co_return fail("Nenhum motor DC compatível foi encontrado");
  drive.motors.push_back(*first.control);
  if (p.hasSecondMotor()) {
    const auto second = resolveMotor(controls, p.secondControlId, p.secondModuleIndex);
    if (!second.resolved()) co_return fail("O segundo motor DC compatível não foi encontrado");
    // One motor may be named by control id and the other by index, so the comparison has to use
    // the resolved modules.
    if (second.control->moduleIndex == first.control->moduleIndex)
      co_return fail("Selecione dois motores DC diferentes");
    drive.motors.push_back(*second.control);
  }
  for (const auto& motor : drive.motors) {
    if (!motor.online) co_return fail("Motor DC " + std::to_string(motor.moduleIndex) + " offline");
  }
  if (drive.motors.size() == 1) {
    drive.powers = {static_cast<int>(module_params::roundInto(p.power, 0, 1000))};
  } else {
    // powers[i] belongs to motors[i], so the first motor is the left one.
    const auto [left, right] = mixMotorPowers(p.power, p.horizontal, p.trim);
    drive.powers = {left, right};
  }
  // The later dereferences of durationMs rely on this check.
  if (!p.durationValid()) co_return fail("Tempo de acionamento invalido — edite a celula e defina um tempo");

  const Millis started = _loop.now();
  std::vector<int> ids;
  for (const auto& motor : drive.motors) ids.push_back(motor.controlId);
  co_await takeOverMotors(ids, ctx);
  if (!ctx.ok()) co_return fail("Motor DC interrompido antes de executar");
  const Millis stopTime = _loop.now() - started;

  const std::uint64_t runId = _nextRunId++;
  // Registered before any command goes out: driveMotors sends nothing for an unregistered run, and
  // a stop arriving during the start must find it.
  _active.set(cue.id(), Run{runId, ids});

  std::optional<std::string> error;
  if (p.sendRamps) error = co_await sendRampRates(drive, ctx);
  if (!error) error = co_await driveMotors(cue.id(), runId, drive, ctx);
  if (!ctx.ok()) co_return fail("Motor DC interrompido antes de executar");
  if (error) {
    // Only this run: a newer run of the same cue that took over stays untouched.
    if (runIs(cue.id(), runId)) co_await stopTrackedCue(cue.id(), ctx);
    co_return fail("Falha ao acionar Motor DC: " + *error);
  }
  // driveMotors also returns no error when its run was replaced or stopped midway. Without this
  // test, timers would be armed for a run that has already ended.
  if (!runIs(cue.id(), runId)) {
    host.logI("EXEC_PLUMA", "Motor DC interrompido durante a confirmação — nenhum keepalive armado.");
    co_return fail("Motor DC interrompido antes de executar");
  }

  const std::string duration = std::to_string(*p.durationMs);
  if (drive.motors.size() == 1) {
    host.logI("EXEC_PLUMA", "Motor DC " + std::to_string(drive.motors[0].moduleIndex) +
                                ": power=" + std::to_string(drive.powers[0]) + "/1000 duration=" + duration + "ms");
  } else {
    host.logI("EXEC_PLUMA", "Motores DC " + std::to_string(drive.motors[0].moduleIndex) + "/" +
                                std::to_string(drive.motors[1].moduleIndex) +
                                ": left=" + std::to_string(drive.powers[0]) +
                                "/1000 right=" + std::to_string(drive.powers[1]) + "/1000 duration=" + duration + "ms");
  }
  // The two phases add up to the total: a start at 1000, take-over done at 1040 and now 1100 log
  // parada=40 and envio=60.
  host.logI("EXEC_PLUMA", "tempos: parada=" + std::to_string(stopTime) +
                              "ms envio=" + std::to_string(_loop.now() - started - stopTime) +
                              "ms (fila=" + std::to_string(client.lastQueueMs()) +
                              "ms escrita=" + std::to_string(client.lastWriteMs()) + "ms)");

  armTimers(cue, runId, drive, host);
  co_return CueActionResult::completed();
}

void PlumaCueHandler::armTimers(const SimpleCue& cue, std::uint64_t runId, const Drive& drive, CueExecutionHost& host) {
  const std::string id = cue.id();
  dropTimers(id);
  // With all powers at zero there is nothing to keep alive, but progress and the end timer still
  // run.
  const bool moving = std::any_of(drive.powers.begin(), drive.powers.end(), [](int power) { return power > 0; });
  const Context ctx = context(host);
  if (moving) {
    // Ticks do not wait for one another: each runs as its own task.
    _keepAliveTimers.set(id, _loop.every(kKeepAliveMs, [this, id, runId, drive, ctx] {
      if (ctx.ok() && runIs(id, runId)) spawn(keepAliveTick(id, runId, drive, ctx));
    }));
  }
  host.startCueProgress(cue);
  // The time counts from here, after the motors confirmed, so start-up commands do not shorten it.
  // The callback carries no run id; it depends on dropTimers cancelling it when the run ends
  // early.
  _endTimers.set(id, _loop.after(*drive.params.durationMs, [this, cue, ctx] {
    if (!ctx.ok()) return;
    _endTimers.remove(cue.id());
    spawn(stopPlumaCue(cue, ctx.host));
  }));
}

// Arguments are taken by value because the spawned task can outlive the timer callback that
// started it. One failed tick ends the whole run, both motors included.
Task<void> PlumaCueHandler::keepAliveTick(std::string cueId, std::uint64_t runId, Drive drive, Context ctx) {
  const std::optional<std::string> error = co_await driveMotors(cueId, runId, drive, ctx);
  if (!error || !ctx.ok()) co_return;
  ctx.host.logE("EXEC_PLUMA", "Keepalive do motor DC falhou: " + *error);
  if (runIs(cueId, runId)) co_await stopTrackedCue(cueId, ctx);
}

Task<std::optional<std::string>> PlumaCueHandler::sendRampRates(const Drive& drive, Context ctx) {
  for (const auto& motor : drive.motors) {
    ModuleCommandArgs args;
    // The ramp command reuses general fields: power carries the ramp-up rate and positionPercent
    // the ramp-down rate.
    args.power = rampRateValue(drive.params.rampUpMs);
    args.positionPercent = rampRateValue(drive.params.rampDownMs);
    const CorvaneModuleCommandResult result =
        co_await ctx.host.ostrandClient().sendModuleCommand(CorvaneModuleCommand::setRampRates, motor, args);
    if (!ctx.ok()) co_return std::nullopt;
    if (!result.confirmed()) {
      co_return "Módulo " + std::to_string(result.moduleIndex) + " não confirmou " +
          std::string(moduleCommandName(CorvaneModuleCommand::setRampRates)) + ": " +
          std::string(moduleCommandStateName(result.state));
    }
  }
  co_return std::nullopt;
}

Task<std::optional<std::string>> PlumaCueHandler::driveMotors(std::string cueId, std::uint64_t runId,
                                                              const Drive& drive, Context ctx) {
  for (std::size_t i = 0; i < drive.motors.size(); ++i) {
    // Checked before each motor, so a stop that arrives while the first is awaited keeps the
    // second from being started.
    if (!ctx.ok() || !runIs(cueId, runId)) co_return std::nullopt;
    const OstrandControlRecord& motor = drive.motors[i];
    const int power = drive.powers[i];
    ModuleCommandArgs args;
    args.power = scaleMotorPower(power, drive.params.rangeMin, drive.params.rangeMax);
    if (drive.params.assist != 0) {
      args.positionPercent = drive.params.assist;
      args.speedPercent = drive.params.assistSmoothness;
    }
    // Powers {0, 600} coast the first motor and drive the second.
    const auto command = power < 1 ? CorvaneModuleCommand::coast : CorvaneModuleCommand::drive;
    const CorvaneModuleCommandResult result = co_await ctx.host.ostrandClient().sendModuleCommand(command, motor, args);
    if (!ctx.ok()) co_return std::nullopt;
    if (!result.confirmed()) {
      co_return "Motor DC " + std::to_string(motor.moduleIndex) + ": " +
          std::string(moduleCommandStateName(result.state));
    }
  }
  co_return std::nullopt;
}

Task<void> PlumaCueHandler::takeOverMotors(std::vector<int> newIds, Context ctx) {
  std::vector<std::vector<int>> ended;
  std::vector<std::string> endedIds;
  for (const auto& [id, run] : _active) {
    const bool shares = std::any_of(run.controlIds.begin(), run.controlIds.end(),
                                    [&](int c) { return std::find(newIds.begin(), newIds.end(), c) != newIds.end(); });
    if (shares) endedIds.push_back(id);
  }
  // Ids were collected first because removal would disturb the walk over _active. All affected
  // runs are retired before the first await, so their keepalives cannot feed a motor being
  // coasted.
  for (const auto& id : endedIds) {
    ended.push_back(_active.find(id)->controlIds);
    _active.remove(id);
    dropTimers(id);
    ctx.host.clearCueProgress(id);
  }
  // Motors the new cue is about to drive are not coasted in between.
  for (const auto& ids : ended) {
    // An old run on controls {3, 4} and a new one on {4, 5} release just 3.
    std::vector<int> released;
    for (int c : ids) {
      if (std::find(newIds.begin(), newIds.end(), c) == newIds.end()) released.push_back(c);
    }
    if (released.empty()) continue;
    co_await coastMotors(presentMotors(ctx.host, &released), ctx.host, ctx.hostAlive);
    if (!ctx.ok()) co_return;
  }
}

Task<bool> PlumaCueHandler::stopTrackedCue(std::string cueId, Context ctx) {
  const Run* run = _active.find(cueId);
  if (!run) co_return false;
  // Copied before the removal, since run points into the map. The returned false tells
  // stopPlumaCue to fall back to the cue's parameters.
  const std::vector<int> ids = run->controlIds;
  _active.remove(cueId);
  dropTimers(cueId);
  ctx.host.clearCueProgress(cueId);
  co_await coastMotors(presentMotors(ctx.host, &ids), ctx.host, ctx.hostAlive);
  co_return true;
}

Task<void> PlumaCueHandler::stopPlumaCue(SimpleCue cue, CueExecutionHost& host) {
  const Context ctx = context(host);
  const bool wasRunning = co_await stopTrackedCue(cue.id(), ctx);
  if (wasRunning || !ctx.ok()) co_return;
  IOstrandClient& client = host.ostrandClient();
  const auto p = PlumaCueParams::read(module_params::of(cue), client.defaultRangeMin(), client.defaultRangeMax());
  const std::vector<OstrandControlRecord> controls = client.controls();
  std::vector<OstrandControlRecord> motors;
  const auto first = resolveMotor(controls, p.controlId, p.moduleIndex);
  if (first.resolved()) motors.push_back(*first.control);
  if (p.hasSecondMotor()) {
    const auto second = resolveMotor(controls, p.secondControlId, p.secondModuleIndex);
    // The second motor is coasted even when the first cannot be resolved, but not twice when both
    // settings name the same module.
    if (second.resolved() && (!first.resolved() || second.control->moduleIndex != first.control->moduleIndex)) {
      motors.push_back(*second.control);
    }
  }
  co_await coastMotors(std::move(motors), host, ctx.hostAlive);
}

// All runs and timers are cleared before the wait, so a start still in progress finds its run gone
// and fails. Motors that no run tracks are coasted too.
Task<void> PlumaCueHandler::stopAll(CueExecutionHost& host) {
  const Context ctx = context(host);
  for (const auto& [id, timer] : _keepAliveTimers) Timer(timer).cancel();
  for (const auto& [id, timer] : _endTimers) Timer(timer).cancel();
  for (const auto& [id, run] : _active) host.clearCueProgress(id);
  _keepAliveTimers = {};
  _endTimers = {};
  _active = {};
  co_await coastMotors(presentMotors(host, nullptr), host, ctx.hostAlive);
}

Task<void> PlumaCueHandler::coastMotors(std::vector<OstrandControlRecord> motors, CueExecutionHost& host,
                                        AliveToken hostAlive) {
  for (const auto& motor : motors) {
    if (!hostAlive) co_return;
    ModuleCommandArgs args;
    args.power = scaleMotorPower(0, 0, 1000);
    args.priority = true;
    std::optional<std::string> error;
    // Refusals and exceptions both become a log line, so one failing motor does not keep the next
    // from being coasted.
    try {
      const CorvaneModuleCommandResult result =
          co_await host.ostrandClient().sendModuleCommand(CorvaneModuleCommand::coast, motor, args);
      if (refused(result.state)) error = std::string(moduleCommandStateName(result.state));
    } catch (...) {
      error = describeException(std::current_exception());
    }
    // The host may have gone during the wait, whichever way it ended, so this comes before
    // logging.
    if (!hostAlive) co_return;
    if (error) host.logE("EXEC_PLUMA", "Falha ao parar Motor DC " + std::to_string(motor.moduleIndex) + ": " + *error);
  }
}

}  // namespace corvane
