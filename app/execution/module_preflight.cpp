/*
 * Checks a cue list's module targets against the reported controls and decides from the result
 * whether a cue may be sent. buildModulePreflight first gathers the cues that ask for a module,
 * then one PreflightBuilder resolves their targets and writes issues into a shared report.
 * Blocking issues keep the order of the cues, and fromPreflight uses the first of them as its
 * reason.
 */
#include "app/execution/module_preflight.h"

#include <nlohmann/json.hpp>
#include <set>

#include "app/models/module_params.h"
#include "app/execution/module_targets.h"

namespace corvane {

namespace {

// One builder serves the whole list because it remembers which controls were already warned about.
// It holds references to the controls and the report, so both must outlive it.
class PreflightBuilder {
 public:
  PreflightBuilder(const std::vector<OstrandControlRecord>& controls, ModuleScenePreflightReport& report)
      : _controls(controls), _report(report) {}

  void check(const SimpleCue& cue, int index, const ModuleTargetRequest& primary,
             const ModuleTargetRequest& secondary) {
    const std::string label = moduleCueLabel(cue, index);
    // Without a slot the cue gets this one issue, and its target is not looked at.
    if (cue.type() == CueType::audio && !hasAudioSlot(cue)) {
      block(label + ": áudio ainda não foi enviado ao módulo.");
      return;
    }
    const OstrandModuleType type = moduleTypeForCue(cue.type());
    const std::string word(moduleTypeWord(type));

    std::vector<OstrandControlRecord> resolved;
    const auto first = checkTarget(label, word, type, primary);
    if (first) resolved.push_back(*first);
    if (secondary.hasTarget) {
      const auto second = checkTarget(label, "segundo motor DC", type, secondary);
      if (second) resolved.push_back(*second);
      // Compares the index as well as the control id, since two different ids can carry the same
      // module index.
      if (first && second && (first->controlId == second->controlId || first->moduleIndex == second->moduleIndex)) {
        block(label + ": os dois motores DC apontam para o mesmo módulo.");
      }
    }
    for (const auto& control : resolved) {
      if (!control.online) {
        block(label + ": " + word + " " + std::to_string(control.moduleIndex) + " offline.");
      }
      // The insert runs only for a control without a usable reading, and succeeds once per
      // control: five cues on the same motor give one battery warning. A reported 0 percent counts
      // as no reading.
      if ((!control.batteryKnown || control.batteryPercent <= 0) && _batteryWarned.insert(control.controlId).second) {
        warn(word + " " + std::to_string(control.moduleIndex) + ": bateria sem leitura disponível (não bloqueia).");
      }
    }
  }

  void warn(std::string message) { _report.warnings.push_back({std::move(message)}); }

 private:
  static bool hasAudioSlot(const SimpleCue& cue) {
    const auto slot = module_params::number(module_params::of(cue), "audioModuleSlot");
    if (!slot) return false;
    // The limits handed over lie just outside 1 to 100, so a value held at either limit is still
    // refused instead of passing as slot 1 or 100.
    const auto whole = module_params::truncateInto(*slot, -1, 101);
    return whole >= 1 && whole <= 100;
  }

  std::optional<OstrandControlRecord> checkTarget(const std::string& label, const std::string& word,
                                                  OstrandModuleType type, const ModuleTargetRequest& request) {
    if (!request.hasTarget || request.isInvalid) {
      block(label + ": destino do " + word + " desconhecido ou inválido.");
      return std::nullopt;
    }
    // A usable control id takes precedence: the index is dropped, so a stale index beside it
    // cannot affect the match.
    const auto resolution =
        resolveModuleTarget(_controls, type, request.controlId ? std::nullopt : request.moduleIndex, request.controlId);
    if (!resolution.resolved()) {
      block(label + ": " + word + " — " + std::string(moduleTargetFailureReason(*resolution.failure)) + ".");
      return std::nullopt;
    }
    return resolution.control;
  }

  void block(std::string message) { _report.blockingIssues.push_back({std::move(message)}); }

  const std::vector<OstrandControlRecord>& _controls;
  ModuleScenePreflightReport& _report;
  std::set<int> _batteryWarned;
};

}  // namespace

ModuleScenePreflightReport buildModulePreflight(bool hubBatteryKnown, const std::vector<OstrandControlRecord>& controls,
                                                const std::vector<SimpleCue>& cues) {
  struct Entry {
    int index;
    ModuleTargetRequest primary;
    ModuleTargetRequest secondary;
  };
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const SimpleCue& cue = cues[i];
    if (cue.type() != CueType::pluma && cue.type() != CueType::servo && !hasLegacyAudioModule(cue)) continue;
    // Keeps the position in the full list, so the fifth cue is labelled #5 even when the four
    // before it need no module.
    Entry e{static_cast<int>(i), primaryTargetRequest(cue), secondaryTargetRequest(cue)};
    // A cue whose second motor alone is set stays in; check then blocks it for its missing primary
    // target.
    if (!e.primary.hasTarget && !e.secondary.hasTarget) continue;
    entries.push_back(e);
  }

  ModuleScenePreflightReport report;
  // Returning here keeps the hub battery warning out of lists that use no module.
  if (entries.empty()) return report;
  PreflightBuilder builder(controls, report);
  if (!hubBatteryKnown) builder.warn("Central: bateria sem telemetria disponível (não bloqueia).");
  for (const auto& e : entries) builder.check(cues[static_cast<std::size_t>(e.index)], e.index, e.primary, e.secondary);
  return report;
}

PhysicalDispatchPlan PhysicalDispatchPlan::fromPreflight(bool hubConnected, const ModuleScenePreflightReport& report) {
  // Tested before the report, so without a hub the cue is simulated even when there are blocking
  // issues.
  if (!hubConnected) return {false, PhysicalCueExecutionState::simulado, "Central não conectada"};
  if (report.isClear()) return {true, PhysicalCueExecutionState::agendada, "enviando ao módulo"};
  // front() needs an entry, which a report that is not clear has.
  return {false, PhysicalCueExecutionState::naoEnviado, report.blockingIssues.front().message};
}

}  // namespace corvane
