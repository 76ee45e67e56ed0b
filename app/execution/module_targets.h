#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "app/devices/api/ostrand_client.h"
#include "app/models/cue_type.h"
#include "app/models/show.h"
#include "app/models/simple_cue.h"

namespace corvane {

// Why a cue's module target names no control, in this order.
enum class CorvaneModuleTargetFailure { invalid, notFound, incompatible, ambiguous };

// The reason text the preflight writes ("destino desconhecido ou inválido", ...).
std::string_view moduleTargetFailureReason(CorvaneModuleTargetFailure failure);

// Exactly one of control and failure is set.
struct CorvaneModuleTargetResolution {
  std::optional<OstrandControlRecord> control;
  std::optional<CorvaneModuleTargetFailure> failure;

  bool resolved() const { return control.has_value(); }
  static CorvaneModuleTargetResolution of(OstrandControlRecord c) { return {c, std::nullopt}; }
  static CorvaneModuleTargetResolution failed(CorvaneModuleTargetFailure f) { return {std::nullopt, f}; }
  bool operator==(const CorvaneModuleTargetResolution&) const = default;
};

// The one reported control that a target means. Pass the module index only when there is no
// control id. Being offline does not stop resolution: callers check `online` themselves.
CorvaneModuleTargetResolution resolveModuleTarget(const std::vector<OstrandControlRecord>& controls,
                                                  OstrandModuleType type, std::optional<int> moduleIndex,
                                                  std::optional<int> controlId);

// pluma -> pluma, servo -> servo, audio -> audio, anything else -> unknown.
OstrandModuleType moduleTypeForCue(CueType type);
// "Módulo", "Motor DC", "Servo", "Áudio".
std::string_view moduleTypeWord(OstrandModuleType type);
// The same words for a cue kind ("Módulo" for every kind without a module).
std::string_view cueKindWord(CueType type);
// moduleIndex + 1000 x the type's code.
std::int64_t moduleIdentity(int moduleIndex, OstrandModuleType type);

// "Célula #<index+1> \"<trimmed title, or the kind word>\"".
std::string moduleCueLabel(const SimpleCue& cue, int index);

// One requested target read from module parameters.
struct ModuleTargetRequest {
  bool hasTarget = false;  // a control-id or module-index value is set
  bool isInvalid = false;  // hasTarget, and a set value is not a usable number
  std::optional<int> controlId;
  std::optional<int> moduleIndex;
  bool operator==(const ModuleTargetRequest&) const = default;
};

// The control-id value under controlKey (else controlAltKey), the module-index value likewise.
ModuleTargetRequest readTargetRequest(const Json& params, std::string_view controlKey, std::string_view controlAltKey,
                                      std::string_view indexKey, std::string_view indexAltKey);
// "moduleControlId"/"module_control_id" and "moduleIndex"/"module_index".
ModuleTargetRequest primaryTargetRequest(const SimpleCue& cue);
// The second DC motor of a pluma cue; an empty request for every other kind.
ModuleTargetRequest secondaryTargetRequest(const SimpleCue& cue);

// A control id a cue keeps in its parameters, under `key` ("moduleControlId" or
// "secondModuleControlId").
struct SavedModuleTarget {
  std::string key;
  std::optional<int> controlId;
  std::optional<int> moduleIndex;
  bool operator==(const SavedModuleTarget&) const = default;
};

std::vector<SavedModuleTarget> savedModuleTargets(const SimpleCue& cue);

struct RemappedCues {
  std::vector<SimpleCue> cues;
  int changed = 0;
};

// Rewrites the saved control ids that oldToNew holds; only the camelCase control-id keys
// change. With nothing changed the given list comes back as it was.
RemappedCues remapSavedModuleTargets(const std::vector<SimpleCue>& cues, const std::map<int, int>& oldToNew);

// The control id under which the same module was known before, when the roster has no entry
// for controlId and exactly one other entry holds this module's identity.
std::optional<int> previousRosterControlId(int moduleIndex, int typeCode, const ModuleRoster& roster, int controlId);

}  // namespace corvane
