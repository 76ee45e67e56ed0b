#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/pose_types.h"
#include "base/json.h"

// Readers shared by the pose records' fromJson: a missing key and a null read alike (as
// none), and a value of another JSON type than expected raises PoseFormatError.
namespace corvane::poseJson {

inline const Json* field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] inline void wrongType(const char* key, const char* expected) {
  throw PoseFormatError(std::string("\"") + key + "\" must be " + expected);
}

inline std::optional<std::string> readText(const Json& o, const char* key) {
  const Json* v = field(o, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "a string");
  return v->get<std::string>();
}

inline std::string requireText(const Json& o, const char* key) {
  auto v = readText(o, key);
  if (!v) throw PoseFormatError(std::string("missing \"") + key + "\"");
  return *v;
}

inline std::optional<bool> readBool(const Json& o, const char* key) {
  const Json* v = field(o, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "a bool");
  return v->get<bool>();
}

inline std::optional<double> readNumber(const Json& o, const char* key) {
  const Json* v = field(o, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(key, "a number");
  return v->get<double>();
}

// Integer fields must be JSON integers: 12.5 and also 400.0 are refused.
inline std::optional<std::int64_t> readInteger(const Json& o, const char* key) {
  const Json* v = field(o, key);
  if (!v) return std::nullopt;
  if (!v->is_number_integer()) wrongType(key, "an integer");
  return v->get<std::int64_t>();
}

inline std::vector<double> numberList(const Json& array, const char* key) {
  if (!array.is_array()) wrongType(key, "an array");
  std::vector<double> values;
  values.reserve(array.size());
  for (const auto& element : array) {
    if (!element.is_number()) wrongType(key, "an array of numbers");
    values.push_back(element.get<double>());
  }
  return values;
}

}  // namespace corvane::poseJson
