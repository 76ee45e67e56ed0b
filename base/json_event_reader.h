#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "base/json.h"

NLOHMANN_JSON_NAMESPACE_BEGIN
template <typename BasicJsonType>
struct json_sax;
NLOHMANN_JSON_NAMESPACE_END

namespace corvane {

// Reads one strict JSON document and drives `handler` with the same events, in the same order
// and with the same values, as nlohmann's own SAX parser would — only much faster, because
// large cue lists spend nearly all their load time in the tokenizer.
//
// Malformed input gets one `parse_error` call and a false result; a handler returning false
// stops the read and makes it return false. Never reads outside `text` and never recurses.
// An array or object nested deeper than json::kMaxDepth is refused like a syntax error (one
// `parse_error` call at its opening bracket), before the handler sees it.
bool readJsonEvents(std::string_view text, nlohmann::json_sax<Json>& handler);

// Where a handler takes keys, strings and the text of reals without the copy into a
// std::string that nlohmann's interface asks for. A text without escapes is a view into the
// document itself; either way a view is good only until the call returns.
class JsonTextEvents {
 public:
  virtual bool keyText(std::string_view key) = 0;
  virtual bool stringText(std::string_view value) = 0;
  virtual bool realText(double value, std::string_view text) = 0;

 protected:
  ~JsonTextEvents() = default;
};

// The same read, with keys, strings and reals given to `texts` instead of `handler`.
bool readJsonEvents(std::string_view text, nlohmann::json_sax<Json>& handler, JsonTextEvents& texts);

}  // namespace corvane
