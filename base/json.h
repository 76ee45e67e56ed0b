#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Every stored or transmitted JSON document goes through here: key order is kept, reals are
// always written with a fraction (1.0 stays 1.0), integers stay integers, and invalid UTF-8
// in a text is replaced rather than thrown.
using Json = nlohmann::ordered_json;

namespace json {

enum class Style { Compact, Indented };

std::string dump(const Json& value, Style style = Style::Compact);

struct ParseError {
  std::string message;
};

// Parses a whole document; trailing garbage is an error. Never throws.
std::optional<Json> parse(std::string_view text, std::string* error = nullptr);

}  // namespace json
}  // namespace corvane
