/*
 * Trims UTF-8 text and measures or cuts it in UTF-16 units without converting it. Cutting and
 * counting both step with sequenceLength but treat a 0 from it differently: the cut stops there,
 * the count moves on by one byte.
 */
#include "app/remote/remote_text.h"

#include <cstdint>
#include <cstring>

namespace corvane {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Length in bytes of the valid UTF-8 sequence at `i`, or 0.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
  auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string trimmedText(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string cutToUtf16Units(std::string_view text, std::size_t units) {
  std::size_t i = 0, used = 0;
  while (i < text.size()) {
    std::size_t n = sequenceLength(text, i);
    if (n == 0) break;
    // A four-byte sequence becomes a surrogate pair in UTF-16. One ASCII letter followed by such a
    // character, cut to 2 units, keeps just the letter, since 1 + 2 exceeds 2.
    std::size_t cost = n == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    i += n;
  }
  return std::string(text.substr(0, i));
}

std::size_t utf16Units(std::string_view text) {
  // Frames are mostly ASCII (base64 and JSON): one unit per byte, counted without decoding.
  std::size_t i = 0;
  for (std::uint64_t x; i + 8 <= text.size(); i += 8) {
    std::memcpy(&x, text.data() + i, 8);
    // The mask tests the top bit of eight bytes at once; the byte loop below then finds where the
    // ASCII run ends.
    if (x & 0x8080808080808080ULL) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  std::size_t units = i;
  while (i < text.size()) {
    std::size_t n = sequenceLength(text, i);
    if (n == 0) n = 1;
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

}  // namespace corvane
