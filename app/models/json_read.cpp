/*
 * Reads JSON values strictly for the model's readers: a null pointer, as present() gives for an
 * absent or null key, yields the default, while a value of the wrong kind goes to fail(), which
 * throws ReadFailure. The two rounding functions share one clamp and never throw.
 */
#include "app/models/json_read.h"

#include <cmath>

namespace corvane::json_read {

std::string_view kindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer";
    case Json::value_t::number_float:
      return "real number";
    case Json::value_t::string:
      return "text";
    case Json::value_t::array:
      return "list";
    case Json::value_t::object:
      return "object";
    default:
      return "binary";
  }
}

// A text under "volume" where a number is wanted gives: "volume": expected number, found text.
void fail(std::string_view key, std::string_view expected, const Json& found) {
  std::string message = "\"";
  message += key;
  message += "\": expected ";
  message += expected;
  message += ", found ";
  message += kindName(found);
  throw ReadFailure{std::move(message)};
}

std::optional<std::string> text(const Json* value, std::string_view key) {
  if (!value) return std::nullopt;
  if (!value->is_string()) fail(key, "text", *value);
  return value->get_ref<const std::string&>();
}

bool boolean(const Json* value, std::string_view key, bool absent) {
  if (!value) return absent;
  if (!value->is_boolean()) fail(key, "boolean", *value);
  return value->get<bool>();
}

std::optional<double> number(const Json* value, std::string_view key) {
  if (!value) return std::nullopt;
  // Accepts integers as well as reals; integers beyond 2^53 may lose precision as a double.
  if (!value->is_number()) fail(key, "number", *value);
  return value->get<double>();
}

std::vector<std::string> textList(const Json* value, std::string_view key) {
  std::vector<std::string> out;
  if (!value) return out;
  if (!value->is_array()) fail(key, "list of texts", *value);
  out.reserve(value->size());
  for (const auto& element : *value) {
    // One bad element, null included, refuses the whole list, and the message names that element's
    // kind.
    if (!element.is_string()) fail(key, "list of texts", element);
    out.push_back(element.get_ref<const std::string&>());
  }
  return out;
}

namespace {
std::int64_t into(double value, std::int64_t lo, std::int64_t hi) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return lo;
  if (value <= static_cast<double>(lo)) return lo;
  // The limit is tested before the cast because the largest 64-bit integer becomes 2^63 as a
  // double, which no longer fits.
  if (value >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(value);
}
}  // namespace

std::int64_t roundInto(double value, std::int64_t lo, std::int64_t hi) {
  return into(std::round(value), lo, hi);
}

std::int64_t truncateInto(double value, std::int64_t lo, std::int64_t hi) {
  return into(std::trunc(value), lo, hi);
}

}  // namespace corvane::json_read
