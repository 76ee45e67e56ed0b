#pragma once

#include <string>
#include <vector>

#include "app/devices/api/ostrand_client.h"
#include "app/execution/physical_cue_execution_state.h"
#include "app/models/simple_cue.h"

namespace corvane {

struct ModuleScenePreflightIssue {
  std::string message;
  bool operator==(const ModuleScenePreflightIssue&) const = default;
};

// The module targets of a cue list checked against the reported controls. Warnings never block.
struct ModuleScenePreflightReport {
  std::vector<ModuleScenePreflightIssue> blockingIssues;
  std::vector<ModuleScenePreflightIssue> warnings;

  bool isClear() const { return blockingIssues.empty(); }
  bool operator==(const ModuleScenePreflightReport&) const = default;
};

// Cue numbers in the texts are positions in `cues` plus 1.
ModuleScenePreflightReport buildModulePreflight(bool hubBatteryKnown, const std::vector<OstrandControlRecord>& controls,
                                                const std::vector<SimpleCue>& cues);

// Whether a module cue may be sent now. Only three plans exist: simulated (hub not connected),
// sending, and not sent with the first blocking issue as the reason.
struct PhysicalDispatchPlan {
  bool send = false;
  PhysicalCueExecutionState state = PhysicalCueExecutionState::simulado;
  std::string reason;

  static PhysicalDispatchPlan fromPreflight(bool hubConnected, const ModuleScenePreflightReport& report);
  bool operator==(const PhysicalDispatchPlan&) const = default;
};

}  // namespace corvane
