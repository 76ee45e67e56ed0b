#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace corvane {

// The channel's JSON reader and writer. Every frame is JSON twice over (the envelope, then the
// message inside it), and an audio chunk carries tens of kilobytes of base64 text, which the
// general reader and writer handle one character at a time. These take a direct path for the
// plain shapes the channel sends (objects, arrays, integers, literals, texts of printable ASCII
// without escapes) and hand everything else to json::parse / json::dump, so the text written
// and the tree read are always exactly theirs.

// The same text as json::dump(value) in compact style, appended to out.
void appendRemoteJson(std::string& out, const Json& value);
std::string dumpRemoteJson(const Json& value);

// The same result as json::parse(text).
std::optional<Json> parseRemoteJson(std::string_view text);

// Appends a JSON text literal (with its quotes) exactly as json::dump writes it.
void appendRemoteJsonText(std::string& out, std::string_view text);

}  // namespace corvane
