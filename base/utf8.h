#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::utf8 {

// UTF-16 code units of a UTF-8 text; none when it is not valid UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
std::optional<std::size_t> utf16Length(std::string_view text);

inline bool isValid(std::string_view text) { return utf16Length(text).has_value(); }

// Appends one code point (at most U+10FFFF, no surrogate: the caller has checked) as UTF-8.
void append(std::string& out, char32_t cp);

}  // namespace corvane::utf8
