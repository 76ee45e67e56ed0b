#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Helpers the generated catalogue sources are built from; nothing else needs them.
namespace corvane::texts {

// One run of a translated text: fixed bytes (`param` < 0), or the place of the value with
// that index in the key's parameter list.
struct TextPiece {
  std::string_view text;
  int param;
};

using TextForm = std::span<const TextPiece>;

// Joins the pieces with the values put in their places, byte for byte: nothing is trimmed,
// escaped or cut, whatever the values hold.
std::string assemble(TextForm form, std::span<const std::string_view> values);

// Plain decimal digits: no grouping, no padding.
std::string decimal(std::int64_t value);

}  // namespace corvane::texts
