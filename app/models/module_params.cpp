/*
 * Answers questions about a cue from its loosely typed parameters and its tags. Lookups pass
 * through of(), which always gives an object, and either(), which skips nulls; the typed readers
 * then turn a wrong kind into none or false instead of an error. The audio predicates test the
 * cue's kind as well, so the same keys on another kind count for nothing.
 */
#include "app/models/module_params.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/models/simple_cue.h"

namespace corvane {

namespace module_params {

const Json& of(const SimpleCue& cue) {
  // Static, so the returned reference stays valid after the call.
  static const Json kEmpty = Json::object();
  const Json* params = cue.moduleParams();
  return params && params->is_object() ? *params : kEmpty;
}

const Json* either(const Json& params, std::string_view key, std::string_view altKey) {
  if (!params.is_object()) return nullptr;
  for (const auto k : {key, altKey}) {
    // The default altKey is empty and means there is no second key.
    if (k.empty()) continue;
    const auto it = params.find(k);
    if (it != params.end() && !it->is_null()) return &*it;
  }
  return nullptr;
}

std::optional<double> number(const Json& params, std::string_view key, std::string_view altKey) {
  const Json* v = either(params, key, altKey);
  // A wrong kind under key does not fall back to altKey: a text under key hides a number under
  // altKey.
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> text(const Json& params, std::string_view key) {
  const Json* v = either(params, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool isTrue(const Json& params, std::string_view key) {
  const Json* v = either(params, key);
  // The number 1 and the text "true" both count as false.
  return v && v->is_boolean() && v->get<bool>();
}

std::int64_t roundInto(double value, std::int64_t lo, std::int64_t hi) {
  if (std::isnan(value)) return lo;
  const double r = std::round(value);  // halves away from zero
  // Rounding comes before the limits: 2.5 becomes 3, which [0, 2] then cuts to 2.
  if (r <= static_cast<double>(lo)) return lo;
  if (r >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(r);
}

std::int64_t truncateInto(double value, std::int64_t lo, std::int64_t hi) {
  if (std::isnan(value)) return lo;
  const double t = std::trunc(value);
  if (t <= static_cast<double>(lo)) return lo;
  if (t >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(t);
}

}  // namespace module_params

bool isSoundMirrorEnabled(const SimpleCue& cue) {
  return cue.type() == CueType::audio && module_params::isTrue(module_params::of(cue), "soundMirrorEnabled");
}

bool hasLegacyAudioModule(const SimpleCue& cue) {
  return cue.type() == CueType::audio && module_params::isTrue(module_params::of(cue), "audioModuleEnabled");
}

bool isHiddenCell(const SimpleCue& cue) {
  const auto& tags = cue.tags();
  return std::find(tags.begin(), tags.end(), kHiddenCellTag) != tags.end();
}

bool isVisibleCell(const SimpleCue& cue) {
  return cue.type() != CueType::actDivider && !isHiddenCell(cue);
}

}  // namespace corvane
