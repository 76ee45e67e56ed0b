#pragma once

#include <cstddef>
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

// How deep arrays and objects may nest in any text we read. Reading is iterative, but copying
// and writing a tree recurse, so a deeper document would overflow the stack later, far from
// where it came in (on a save, on the loop thread). Every reader refuses it up front.
inline constexpr std::size_t kMaxDepth = 256;

std::string dump(const Json& value, Style style = Style::Compact);

struct ParseError {
  std::string message;
};

// Why a text nesting deeper than kMaxDepth is refused.
std::string tooDeepError();

// Parses a whole document; trailing garbage, and nesting deeper than kMaxDepth, are errors.
// Never throws.
std::optional<Json> parse(std::string_view text, std::string* error = nullptr);

}  // namespace json
}  // namespace corvane
