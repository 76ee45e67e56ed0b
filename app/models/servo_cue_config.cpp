/*
 * Reads the JSON parameters of a servo cue into a typed ServoCueConfig and writes single steps
 * back to JSON. readConfig picks the fields and calls readStep for each step object, and both lean
 * on the small number and flag readers above them. None of these returns an error: a ReadFailure
 * thrown on the way ends the whole read, and the public fromJson functions turn it into a Failure
 * with its message. A new caller of readStep or readConfig must catch it too.
 */
#include "app/models/servo_cue_config.h"

#include <limits>

#include "app/models/json_read.h"

namespace corvane {

namespace {

using namespace json_read;

// 64-bit on purpose: std::clamp needs one type for all three arguments, and the value must be
// limited before it is narrowed to int.
constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

// The first key that holds a value, else the second ("holdMs", else "hold_ms").
const Json* eitherKey(const Json& object, std::string_view first, std::string_view second, std::string_view& used) {
  // used names the key whose value is returned, or second when neither holds one, so that the
  // caller can hand number the matching name.
  used = first;
  if (const Json* v = present(object, first)) return v;
  used = second;
  return present(object, second);
}

// The range is 0 to hi, so an angle of 200 gives 180 and -5 gives 0. The absent value is returned
// as it stands, without clamping.
int rounded(std::string_view key, const Json* value, int absent, std::int64_t hi) {
  const auto v = number(value, key);
  if (!v) return absent;
  if (const auto whole = integerOf(*value)) return static_cast<int>(std::clamp<std::int64_t>(*whole, 0, hi));
  return static_cast<int>(roundInto(*v, 0, hi));
}

// Unlike rounded, this keeps negative numbers, and it leaves the default to the caller because an
// absent moduleControlId must stay empty. 5000000000 becomes 2147483647.
std::optional<int> truncated(std::string_view key, const Json* value) {
  const auto v = number(value, key);
  if (!v) return std::nullopt;
  if (const auto whole = integerOf(*value)) return static_cast<int>(std::clamp(*whole, kIntMin, kIntMax));
  return static_cast<int>(truncateInto(*v, kIntMin, kIntMax));
}

// A string, a number or a missing value counts as false and never fails the read.
bool onlyTrue(const Json* value) {
  return value && value->is_boolean() && value->get<bool>();
}

// Locals fix the order of reading, which the arguments of one constructor call would not, so the
// first bad field is the one reported.
ServoStep readStep(const Json& o) {
  std::string_view holdKey;
  const Json* hold = eitherKey(o, "holdMs", "hold_ms", holdKey);
  const int angle = rounded("angle", present(o, "angle"), 0, ServoStep::kMaxAngle);
  // An empty step object gives angle 0 at speed 50, which is not defaultStep() with its angle of
  // 180.
  const int speed = rounded("speed", present(o, "speed"), 50, ServoStep::kMaxSpeed);
  const int holdMs = rounded(holdKey, hold, 0, ServoStep::kMaxHoldMs);
  const bool returnToZero = onlyTrue(present(o, "returnToZero"));
  const bool sustain = boolean(present(o, "sustainPosition"), "sustainPosition", false);
  const int sustainSeconds = rounded("sustainSeconds", present(o, "sustainSeconds"), 0, ServoStep::kMaxSustainSeconds);
  return ServoStep(angle, speed, holdMs, returnToZero, sustain, sustainSeconds);
}

ServoCueConfig readConfig(const Json& params) {
  static const Json kEmpty = Json::object();
  const Json& o = params.is_object() ? params : kEmpty;

  std::vector<ServoStep> steps;
  if (const Json* list = present(o, "steps"); list && list->is_array()) {
    for (const auto& element : *list) {
      // Tested before the element is read, so a malformed step after the twelfth cannot fail the
      // cue.
      if (steps.size() == ServoCueConfig::kMaxSteps) break;
      if (element.is_object()) steps.push_back(readStep(element));
    }
  }
  if (steps.empty()) steps.push_back(ServoStep::defaultStep());

  std::string_view key;
  // key is overwritten by the next eitherKey call, so each truncated must follow its own lookup.
  const Json* index = eitherKey(o, "moduleIndex", "module_index", key);
  const int moduleIndex = truncated(key, index).value_or(0);
  const Json* control = eitherKey(o, "moduleControlId", "module_control_id", key);
  const auto moduleControlId = truncated(key, control);
  const int pin = truncated("pin", present(o, "pin")).value_or(ServoCueConfig::kDefaultPin);
  const bool strike = onlyTrue(present(o, "strikeOnModule"));
  return ServoCueConfig(moduleIndex, moduleControlId, pin, std::move(steps), strike);
}

}  // namespace

Json ServoStep::toJson() const {
  ObjectBuilder out(6);
  out.add("angle", _angle);
  out.add("speed", _speed);
  out.add("holdMs", _holdMs);
  if (_returnToZero) out.add("returnToZero", true);
  // sustainSeconds is dropped when the position is not sustained, so such a step reads back with 0
  // seconds.
  if (_sustainPosition) {
    out.add("sustainPosition", true);
    out.add("sustainSeconds", _sustainSeconds);
  }
  return out.take();
}

Result<ServoStep, JsonTypeError> ServoStep::fromJson(const Json& object) {
  if (!object.is_object()) {
    return Failure<JsonTypeError>(
        JsonTypeError{"servo step: expected an object, found " + std::string(kindName(object))});
  }
  try {
    return Success<ServoStep>(readStep(object));
  } catch (const ReadFailure& e) {
    return Failure<JsonTypeError>(JsonTypeError{e.message});
  }
}

// Parameters that are no object do not fail here, unlike in ServoStep::fromJson: readConfig takes
// them as empty.
Result<ServoCueConfig, JsonTypeError> ServoCueConfig::fromJson(const Json& moduleParams) {
  try {
    return Success<ServoCueConfig>(readConfig(moduleParams));
  } catch (const ReadFailure& e) {
    return Failure<JsonTypeError>(JsonTypeError{e.message});
  }
}

Result<ServoCueConfig, JsonTypeError> ServoCueConfig::fromJson(const Json* moduleParams) {
  static const Json kEmpty = Json::object();
  return fromJson(moduleParams ? *moduleParams : kEmpty);
}

}  // namespace corvane
