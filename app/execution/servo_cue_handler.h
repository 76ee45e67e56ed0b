#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/alive_token.h"
#include "base/loop.h"
#include "app/devices/api/ostrand_client.h"
#include "app/execution/cue_action_handler.h"
#include "app/models/ordered_map.h"
#include "app/models/servo_cue_config.h"

namespace corvane {

// Runs servo cues: a short sequence of moves of one servo pin, each held by repeating its
// move every 500 ms until the next step, a release or a stop; or a strike the module does by
// itself. A later cue on the same servo and pin takes over, and STOP ends everything. One
// instance lives in the dispatcher, shared with the stop handler. Loop thread only.
class ServoCueHandler final : public CueActionHandler {
 public:
  static constexpr Millis kResendMs = 500;

  struct ServoTarget {
    int moduleControlId = 0;
    int pin = 0;
    bool operator==(const ServoTarget&) const = default;
  };

  explicit ServoCueHandler(Loop& loop);
  ~ServoCueHandler() override;

  // Completes once the first move (or the strike) was confirmed, not when the sequence ends.
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
  // Stops one servo cue, even one that has ended: the servo it last ran on gets a stop.
  Task<void> stopServoCue(SimpleCue cue, CueExecutionHost& host);
  // Ends every servo cue and sends a stop to every present servo module.
  Task<void> stopAll(CueExecutionHost& host);

  // For diagnostics and tests.
  bool isRunning(const std::string& cueId) const { return _active.contains(cueId); }
  std::optional<ServoTarget> lastTarget(const std::string& cueId) const;
  bool isHolding(int controlId, int pin) const { return _resendTimers.contains(servoKey(controlId, pin)); }

  static std::string servoKey(int controlId, int pin);

 private:
  struct Run {
    std::uint64_t id = 0;
    ServoTarget target;
    bool operator==(const Run&) const = default;
  };
  struct Context {
    CueExecutionHost& host;
    AliveToken hostAlive;
    AliveToken self;
    bool ok() const { return hostAlive.alive() && self.alive(); }
  };

  Context context(CueExecutionHost& host) const;
  bool runIs(const std::string& cueId, std::uint64_t runId) const;
  std::optional<OstrandControlRecord> controlById(CueExecutionHost& host, int controlId) const;
  void takeOverServo(const ServoTarget& target);
  void finishCue(const std::string& cueId, CueExecutionHost& host);
  void cancelServoTimers(int controlId, std::optional<int> pin);
  void armStepTimers(int controlId, int pin, const ServoStep& step, std::int64_t moveMs, bool releaseAfterMove,
                     Context ctx);
  void releaseServo(int controlId, int pin, Context ctx);
  Task<std::optional<std::string>> runStep(std::string cueId, std::uint64_t runId, ServoCueConfig config, int controlId,
                                           std::size_t step, std::optional<int> previousAngle, Context ctx);
  Task<void> runLaterStep(std::string cueId, std::uint64_t runId, ServoCueConfig config, int controlId,
                          std::size_t step, std::optional<int> previousAngle, Context ctx);
  Task<void> stopServo(OstrandControlRecord control, std::optional<int> pin, Context ctx);
  static Task<void> sendAndForget(IOstrandClient& client, CorvaneModuleCommand command, OstrandControlRecord control,
                                  ModuleCommandArgs args, AliveToken hostAlive);

  Loop& _loop;
  AliveFlag _alive;
  std::uint64_t _nextRunId = 1;
  OrderedMap<std::string, Run> _active;  // activeTargets, with the run that owns the entry
  OrderedMap<std::string, ServoTarget> _lastTargets;
  OrderedMap<std::string, Timer> _stepTimers;
  OrderedMap<std::string, Timer> _resendTimers;
  OrderedMap<std::string, Timer> _moveDoneTimers;
  OrderedMap<std::string, Timer> _sustainTimers;
};

}  // namespace corvane
