#include "base/json.h"

#include <nlohmann/json.hpp>

namespace corvane::json {

std::string dump(const Json& value, Style style) {
  // nlohmann already writes doubles in shortest round-trip form with ".0" for whole values.
  return value.dump(style == Style::Indented ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parse(std::string_view text, std::string* error) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace corvane::json
