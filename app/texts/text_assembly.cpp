#include "app/texts/text_assembly.h"

#include <charconv>

namespace corvane::texts {

std::string assemble(TextForm form, std::span<const std::string_view> values) {
  // The generator only emits places of declared values; the guard keeps a hand-made table
  // from reading past the values instead of trusting it.
  auto pieceText = [&](const TextPiece& piece) -> std::string_view {
    if (piece.param < 0) return piece.text;
    const auto index = static_cast<std::size_t>(piece.param);
    return index < values.size() ? values[index] : std::string_view();
  };
  std::size_t size = 0;
  for (const auto& piece : form) size += pieceText(piece).size();
  std::string out;
  out.reserve(size);
  for (const auto& piece : form) out += pieceText(piece);
  return out;
}

std::string decimal(std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

}  // namespace corvane::texts
