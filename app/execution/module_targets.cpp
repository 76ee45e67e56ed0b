/*
 * Reads module targets from cue parameters, matches them to reported controls, and rewrites saved
 * control ids when they change. Raw values pass through readRequestValue into a
 * ModuleTargetRequest, which keeps "something was asked for" apart from "it is a usable number".
 * resolveModuleTarget then narrows the controls by presence, id or index, and type, and gives one
 * control or the reason there is none. The functions share no state and work on copies or on what
 * the caller passes.
 */
#include "app/execution/module_targets.h"

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/models/module_params.h"

namespace corvane {

namespace {

// 0 is neither set nor usable; 2.9 is set and usable as 2; -3 and the text "5" are set but not
// usable. Callers need both fields to tell an absent target from a bad one.
struct RequestValue {
  bool set = false;
  std::optional<int> usable;
};

// A number other than 0, a text that is not blank, or any other non-null value is set; only a
// number whose integer part is at least 1 is usable.
RequestValue readRequestValue(const Json* v) {
  RequestValue out;
  if (!v || v->is_null()) return out;
  if (v->is_number()) {
    const double d = v->get<double>();
    // NaN compares unequal to 0, so it counts as set, and the isfinite test below then leaves it
    // unusable.
    out.set = d != 0;
    if (std::isfinite(d) && std::trunc(d) >= 1) {
      out.usable = static_cast<int>(module_params::truncateInto(d, 1, std::numeric_limits<int>::max()));
    }
    return out;
  }
  if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    out.set = s.find_first_not_of(" \t\r\n\f\v") != std::string::npos;
    return out;
  }
  out.set = true;
  return out;
}

// Trims ASCII white space only. A blank text gives an empty string, which moduleCueLabel relies on
// to fall back to the kind word.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

// A motor, a servo, or an audio cue that still routes to an audio module.
bool carriesModuleTarget(const SimpleCue& cue) {
  return cue.type() == CueType::pluma || cue.type() == CueType::servo || hasLegacyAudioModule(cue);
}

}  // namespace

std::string_view moduleTargetFailureReason(CorvaneModuleTargetFailure failure) {
  switch (failure) {
    case CorvaneModuleTargetFailure::invalid:
      return "destino desconhecido ou inválido";
    case CorvaneModuleTargetFailure::notFound:
      return "módulo exigido não foi encontrado";
    case CorvaneModuleTargetFailure::incompatible:
      return "tipo físico incorreto ou não confirmado";
    case CorvaneModuleTargetFailure::ambiguous:
      return "destino ambíguo (mais de um módulo compatível)";
  }
  return "";
}

CorvaneModuleTargetResolution resolveModuleTarget(const std::vector<OstrandControlRecord>& controls,
                                                  OstrandModuleType type, std::optional<int> moduleIndex,
                                                  std::optional<int> controlId) {
  // This guard also protects the loop below, which dereferences moduleIndex whenever controlId is
  // empty.
  if (!moduleIndex && !controlId) return CorvaneModuleTargetResolution::failed(CorvaneModuleTargetFailure::invalid);
  std::vector<const OstrandControlRecord*> candidates;
  for (const auto& c : controls) {
    if (!c.present) continue;
    // The control id decides alone when given; the index is not compared, even if it disagrees.
    if (controlId ? c.controlId == *controlId : c.moduleIndex == *moduleIndex) candidates.push_back(&c);
  }
  if (candidates.empty()) return CorvaneModuleTargetResolution::failed(CorvaneModuleTargetFailure::notFound);
  std::vector<const OstrandControlRecord*> typed;
  for (const auto* c : candidates) {
    if (c->moduleType == type) typed.push_back(c);
  }
  // Reported apart from notFound: something present answers to that id or index, but none of it
  // has the wanted type.
  if (typed.empty()) return CorvaneModuleTargetResolution::failed(CorvaneModuleTargetFailure::incompatible);
  // An index may be shared across types: with a servo and a DC motor both at index 2, a servo cue
  // resolves to the servo. A control id may not: two present records with the same id are
  // ambiguous even if only one has the right type.
  if (typed.size() > 1 || (controlId && candidates.size() > 1)) {
    return CorvaneModuleTargetResolution::failed(CorvaneModuleTargetFailure::ambiguous);
  }
  return CorvaneModuleTargetResolution::of(*typed.front());
}

OstrandModuleType moduleTypeForCue(CueType type) {
  switch (type) {
    case CueType::pluma:
      return OstrandModuleType::pluma;
    case CueType::servo:
      return OstrandModuleType::servo;
    case CueType::audio:
      return OstrandModuleType::audio;
    // Kinds without a module map to unknown, which moduleTypeWord turns into the general word.
    default:
      return OstrandModuleType::unknown;
  }
}

std::string_view moduleTypeWord(OstrandModuleType type) {
  switch (type) {
    case OstrandModuleType::unknown:
      return "Módulo";
    case OstrandModuleType::pluma:
      return "Motor DC";
    case OstrandModuleType::servo:
      return "Servo";
    case OstrandModuleType::audio:
      return "Áudio";
  }
  return "Módulo";
}

std::string_view cueKindWord(CueType type) {
  return moduleTypeWord(moduleTypeForCue(type));
}

std::int64_t moduleIdentity(int moduleIndex, OstrandModuleType type) {
  // Index 3 with a type code of 2 gives 2003. Identities stay distinct only while indexes are from
  // 0 to 999. previousRosterControlId repeats this formula, so the two must change together.
  return static_cast<std::int64_t>(moduleIndex) + 1000 * static_cast<std::int64_t>(moduleTypeCode(type));
}

std::string moduleCueLabel(const SimpleCue& cue, int index) {
  std::string title = trimmed(cue.title());
  if (title.empty()) title = std::string(cueKindWord(cue.type()));
  return "Célula #" + std::to_string(index + 1) + " \"" + title + "\"";
}

ModuleTargetRequest readTargetRequest(const Json& params, std::string_view controlKey, std::string_view controlAltKey,
                                      std::string_view indexKey, std::string_view indexAltKey) {
  const RequestValue control = readRequestValue(module_params::either(params, controlKey, controlAltKey));
  const RequestValue index = readRequestValue(module_params::either(params, indexKey, indexAltKey));
  ModuleTargetRequest out;
  out.hasTarget = control.set || index.set;
  // One bad value spoils the whole request: control id 7 beside the index text "x" is invalid,
  // although controlId below still holds 7.
  out.isInvalid = out.hasTarget && ((control.set && !control.usable) || (index.set && !index.usable));
  out.controlId = control.usable;
  out.moduleIndex = index.usable;
  return out;
}

ModuleTargetRequest primaryTargetRequest(const SimpleCue& cue) {
  return readTargetRequest(module_params::of(cue), "moduleControlId", "module_control_id", "moduleIndex",
                           "module_index");
}

ModuleTargetRequest secondaryTargetRequest(const SimpleCue& cue) {
  // The empty request has hasTarget false, which makes the preflight skip the second motor.
  if (cue.type() != CueType::pluma) return {};
  return readTargetRequest(module_params::of(cue), "secondModuleControlId", "second_module_control_id",
                           "secondModuleIndex", "second_module_index");
}

std::vector<SavedModuleTarget> savedModuleTargets(const SimpleCue& cue) {
  std::vector<SavedModuleTarget> out;
  if (!carriesModuleTarget(cue)) return out;
  const auto add = [&](const char* key, const ModuleTargetRequest& r) {
    // A target that is set but unusable is left out; one with only an index is listed without a
    // control id.
    if (r.controlId || r.moduleIndex) out.push_back({key, r.controlId, r.moduleIndex});
  };
  add("moduleControlId", primaryTargetRequest(cue));
  // The key is the camelCase name even when the value was read from the snake_case one.
  if (cue.type() == CueType::pluma) add("secondModuleControlId", secondaryTargetRequest(cue));
  return out;
}

RemappedCues remapSavedModuleTargets(const std::vector<SimpleCue>& cues, const std::map<int, int>& oldToNew) {
  RemappedCues out{cues, 0};
  if (oldToNew.empty()) return out;
  for (auto& cue : out.cues) {
    std::optional<Json> params;
    // The targets are read before anything is written and each id is looked up once. A map of 4 to
    // 5 and 5 to 4 therefore swaps a cue's two motors instead of moving both to one id.
    for (const auto& target : savedModuleTargets(cue)) {
      if (!target.controlId) continue;
      const auto it = oldToNew.find(*target.controlId);
      if (it == oldToNew.end()) continue;
      // Copied at the first hit only: untouched cues keep their parameters, and both motors of a
      // cue are written into the same copy.
      if (!params) params = module_params::of(cue);
      (*params)[target.key] = it->second;
    }
    if (!params) continue;
    SimpleCue::Changes changes;
    changes.moduleParams = std::make_shared<const Json>(std::move(*params));
    cue = cue.copyWith(changes);
    // Counts cues, not targets: a cue with both motors remapped adds 1.
    ++out.changed;
  }
  if (out.changed == 0) out.cues = cues;
  return out;
}

std::optional<int> previousRosterControlId(int moduleIndex, int typeCode, const ModuleRoster& roster, int controlId) {
  // An id the roster already knows needs no predecessor.
  if (roster.contains(controlId)) return std::nullopt;
  const std::int64_t identity = static_cast<std::int64_t>(moduleIndex) + 1000 * static_cast<std::int64_t>(typeCode);
  std::optional<int> found;
  int matches = 0;
  for (const auto& [id, value] : roster) {
    // Roster values are identities as moduleIdentity builds them, so index and type must both
    // agree.
    if (id == controlId || value != identity) continue;
    ++matches;
    found = static_cast<int>(id);
  }
  // With two or more matches nothing tells which id was the earlier one, so no id is returned.
  return matches == 1 ? found : std::nullopt;
}

}  // namespace corvane
