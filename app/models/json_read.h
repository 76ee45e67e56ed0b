#pragma once

// Shared by the model's .cpp files only: the checked and lenient reads of stored JSON, with
// the number kinds of the format (a whole number written with a fraction is a real, and an
// integer beyond 64 bits signed can only be a real). Includes nlohmann: keep it out of headers.

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace corvane::json_read {

// Thrown inside a reader, caught at its public entry and turned into a JsonTypeError.
struct ReadFailure {
  std::string message;
};

std::string_view kindName(const Json& value);

[[noreturn]] void fail(std::string_view key, std::string_view expected, const Json& found);

// The value under key, or nullptr when the key is missing or holds null (null counts as absent).
inline const Json* present(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// A JSON integer; reals (2.0 included) and unsigned values past the signed 64-bit range are not.
inline std::optional<std::int64_t> integerOf(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Checked reads: nullptr (absent or null) gives the default; another kind fails.
std::optional<std::string> text(const Json* value, std::string_view key);
bool boolean(const Json* value, std::string_view key, bool absent);
std::optional<double> number(const Json* value, std::string_view key);
std::vector<std::string> textList(const Json* value, std::string_view key);

// Rounds halves away from zero, or truncates toward zero, into [lo, hi]; an infinite
// value lands on the matching end.
std::int64_t roundInto(double value, std::int64_t lo, std::int64_t hi);
std::int64_t truncateInto(double value, std::int64_t lo, std::int64_t hi);

// Appends without the per-key search of ordered_json's operator[]: the writers add each key
// once, in their fixed order.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(std::size_t expectedKeys) : _object(Json::object()) { container().reserve(expectedKeys); }
  template <class V>
  void add(std::string_view key, V&& value) {
    container().emplace_back(std::string(key), Json(std::forward<V>(value)));
  }
  Json take() { return std::move(_object); }

 private:
  Json::object_t::Container& container() { return _object.get_ref<Json::object_t&>(); }
  Json _object;
};

}  // namespace corvane::json_read
