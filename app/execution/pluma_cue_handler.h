#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/alive_token.h"
#include "base/loop.h"
#include "app/devices/api/ostrand_client.h"
#include "app/execution/cue_action_handler.h"
#include "app/execution/pluma_cue_params.h"
#include "app/models/ordered_map.h"

namespace corvane {

// Runs DC-motor cues on the Ostrand controller's motor modules: one motor, or two steered
// together, for a set time, fed with repeated drive commands while they run and coasted at
// the end, on a take-over by another motor cue, or on STOP. One instance lives in the
// dispatcher, shared with the stop handler, so that a stop sees the runs it must end.
// Loop thread only.
class PlumaCueHandler final : public CueActionHandler {
 public:
  static constexpr Millis kKeepAliveMs = 500;

  explicit PlumaCueHandler(Loop& loop);
  ~PlumaCueHandler() override;

  // Completes once the motors were started (or the start failed), not when the time is over.
  Task<CueActionResult> execute(SimpleCue cue, int index, CueExecutionHost& host) override;
  // Ends the cue's run, or, when it is not running, coasts the motors its parameters name.
  Task<void> stopPlumaCue(SimpleCue cue, CueExecutionHost& host);
  // Ends every run and coasts every present motor.
  Task<void> stopAll(CueExecutionHost& host);

  // For diagnostics and tests.
  bool isRunning(const std::string& cueId) const { return _active.contains(cueId); }
  std::vector<int> runningControlIds(const std::string& cueId) const;
  bool hasKeepAlive(const std::string& cueId) const { return _keepAliveTimers.contains(cueId); }
  bool hasEndTimer(const std::string& cueId) const { return _endTimers.contains(cueId); }

 private:
  struct Run {
    std::uint64_t id = 0;
    std::vector<int> controlIds;
    bool operator==(const Run&) const = default;
  };
  struct Drive {
    std::vector<OstrandControlRecord> motors;
    std::vector<int> powers;
    PlumaCueParams params;
  };

  // The host and this handler, each alive or not: work that resumed after a wait touches
  // either only while it lives.
  struct Context {
    CueExecutionHost& host;
    AliveToken hostAlive;
    AliveToken self;
    bool ok() const { return hostAlive.alive() && self.alive(); }
  };

  Context context(CueExecutionHost& host) const;
  bool runIs(const std::string& cueId, std::uint64_t runId) const;
  void dropTimers(const std::string& cueId);
  Task<void> takeOverMotors(std::vector<int> newIds, Context ctx);
  Task<bool> stopTrackedCue(std::string cueId, Context ctx);
  Task<std::optional<std::string>> sendRampRates(const Drive& drive, Context ctx);
  Task<std::optional<std::string>> driveMotors(std::string cueId, std::uint64_t runId, const Drive& drive, Context ctx);
  Task<void> keepAliveTick(std::string cueId, std::uint64_t runId, Drive drive, Context ctx);
  void armTimers(const SimpleCue& cue, std::uint64_t runId, const Drive& drive, CueExecutionHost& host);
  static Task<void> coastMotors(std::vector<OstrandControlRecord> motors, CueExecutionHost& host, AliveToken hostAlive);
  static std::vector<OstrandControlRecord> presentMotors(CueExecutionHost& host, const std::vector<int>* ids);

  Loop& _loop;
  AliveFlag _alive;
  std::uint64_t _nextRunId = 1;
  OrderedMap<std::string, Run> _active;  // running cues, in the order they started
  OrderedMap<std::string, Timer> _keepAliveTimers;
  OrderedMap<std::string, Timer> _endTimers;
};

}  // namespace corvane
