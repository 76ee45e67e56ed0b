#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Trims ASCII white space (space, tab, CR, LF, FF, VT) at both ends.
std::string trimmedText(std::string_view text);
// The first `units` UTF-16 code units of a UTF-8 text, never splitting a code point (a pair
// that would straddle the cut is left out whole). Invalid UTF-8 is cut before the first bad byte.
std::string cutToUtf16Units(std::string_view text, std::size_t units);
// UTF-16 units of a UTF-8 text (a bad byte counts as one unit), for frame limits.
std::size_t utf16Units(std::string_view text);

}  // namespace corvane
