#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define CORVANE_BASE64_SSSE3 1
#endif

namespace corvane {

// The whole-group part of a base64 encoder and decoder for one 64-character alphabet, by
// tables: two characters per lookup when encoding, one shifted value per character when
// decoding. Padding, the last partial group and what is accepted around them are the
// caller's. Audio chunks go through base64 four times on their way, so this is hot.
class Base64Groups {
 public:
  explicit Base64Groups(const char* alphabet) {
    for (std::size_t i = 0; i < 4096; ++i) {
      _pairs[i][0] = alphabet[i >> 6];
      _pairs[i][1] = alphabet[i & 63];
    }
    for (auto* t : {&_d0, &_d1, &_d2, &_d3}) t->fill(kInvalid);
    for (std::uint32_t i = 0; i < 64; ++i) {
      const auto c = static_cast<unsigned char>(alphabet[i]);
      _d0[c] = i << 18;
      _d1[c] = i << 12;
      _d2[c] = i << 6;
      _d3[c] = i;
    }
#if CORVANE_BASE64_SSSE3
    // The vector paths know the letters and digits in their usual places; the last two
    // characters are the alphabet's own.
    bool usual = true;
    for (int i = 0; i < 62; ++i)
      usual = usual && alphabet[i] == (i < 26 ? 'A' + i : i < 52 ? 'a' + (i - 26) : '0' + (i - 52));
    _c62 = alphabet[62];
    _c63 = alphabet[63];
    usual = usual && _c62 > 0x20 && _c63 > 0x20;
    // By nibbles: a character is in the alphabet when the bit of its high nibble is not among
    // the bits its low nibble refuses; bit 7 stands for every high nibble outside 2 to 7.
    for (int low = 0; low < 16; ++low) {
      _lowRefuses[low] = static_cast<char>(0x80);
      for (int high = 2; high < 8; ++high)
        if (_d0[static_cast<std::size_t>(high * 16 + low)] == kInvalid)
          _lowRefuses[low] = static_cast<char>(_lowRefuses[low] | (1 << (high - 2)));
    }
    for (int high = 0; high < 16; ++high) _highBit[high] = static_cast<char>(high >= 2 && high < 8 ? 1 << (high - 2) : 0x80);
    // What turns a letter or digit into its value, by high nibble; the last two are set apart.
    const int shifts[16] = {0, 0, 0, 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0};
    for (int high = 0; high < 16; ++high) _highShift[high] = static_cast<char>(shifts[high]);
    __builtin_cpu_init();
    _vector = usual && __builtin_cpu_supports("ssse3");
#endif
  }

  // Writes 4 characters for each 3 bytes of `groups` whole groups.
  void encode(const std::uint8_t* in, std::size_t groups, char* out) const {
#if CORVANE_BASE64_SSSE3
    if (_vector) {
      const std::size_t done = encodeVector(in, groups, out);
      in += done * 3;
      out += done * 4;
      groups -= done;
    }
#endif
    for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) {
      const std::uint32_t v = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
      std::memcpy(out, _pairs[v >> 12].data(), 2);
      std::memcpy(out + 2, _pairs[v & 0xfff].data(), 2);
    }
  }

  // Writes 3 bytes for each 4 characters; false when any character is outside the alphabet.
  bool decode(const unsigned char* in, std::size_t groups, std::uint8_t* out) const {
#if CORVANE_BASE64_SSSE3
    if (_vector) {
      const std::size_t done = decodeVector(in, groups, out);
      in += done * 4;
      out += done * 3;
      groups -= done;
    }
#endif
    for (std::size_t g = 0; g < groups; ++g, in += 4, out += 3) {
      const std::uint32_t v = _d0[in[0]] | _d1[in[1]] | _d2[in[2]] | _d3[in[3]];
      if (v & kInvalid) return false;
      out[0] = static_cast<std::uint8_t>(v >> 16);
      out[1] = static_cast<std::uint8_t>(v >> 8);
      out[2] = static_cast<std::uint8_t>(v);
    }
    return true;
  }

  // The value of one character shifted to its place in the group (0 to 3), or a value with
  // kInvalid set.
  std::uint32_t value(unsigned char c, int place) const {
    const std::array<std::uint32_t, 256>* tables[] = {&_d0, &_d1, &_d2, &_d3};
    return (*tables[place])[c];
  }

  static constexpr std::uint32_t kInvalid = 0x80000000u;

 private:
#if CORVANE_BASE64_SSSE3
  // Four groups a step (12 bytes, 16 characters), for as long as a whole 16-byte load and
  // store stay inside the groups; returns how many groups were done. The rest is the
  // tables' (so is any block with a character outside the alphabet, which they refuse).
  __attribute__((target("ssse3"))) std::size_t encodeVector(const std::uint8_t* in, std::size_t groups,
                                                            char* out) const {
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i shifts = _mm_setr_epi8(static_cast<char>('a' - 26), '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                         static_cast<char>(_c62 - 62), static_cast<char>(_c63 - 63), 'A', 0, 0);
    std::size_t g = 0;
    for (; g + 6 <= groups; g += 4, in += 12, out += 16) {
      __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), spread);
      const __m128i high = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
      const __m128i low = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
      const __m128i index = _mm_or_si128(high, low);
      // 0 for the lower-case letters, 13 for the capitals, 1 to 12 for the digits and the
      // last two: the place in `shifts` of what turns the index into its character.
      __m128i place = _mm_subs_epu8(index, _mm_set1_epi8(51));
      place = _mm_or_si128(place, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), index), _mm_set1_epi8(13)));
      v = _mm_add_epi8(_mm_shuffle_epi8(shifts, place), index);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    }
    return g;
  }

  __attribute__((target("ssse3"))) std::size_t decodeVector(const unsigned char* in, std::size_t groups,
                                                            std::uint8_t* out) const {
    const __m128i nibble = _mm_set1_epi8(0x0f), zero = _mm_setzero_si128();
    const __m128i lowRefuses = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_lowRefuses.data()));
    const __m128i highBit = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_highBit.data()));
    const __m128i highShift = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_highShift.data()));
    const __m128i c62 = _mm_set1_epi8(_c62), c63 = _mm_set1_epi8(_c63);
    const __m128i shift62 = _mm_set1_epi8(static_cast<char>(62 - _c62)), shift63 = _mm_set1_epi8(static_cast<char>(63 - _c63));
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t g = 0;
    for (; g + 6 <= groups; g += 4, in += 16, out += 12) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i low = _mm_and_si128(v, nibble), high = _mm_and_si128(_mm_srli_epi32(v, 4), nibble);
      const __m128i refused = _mm_and_si128(_mm_shuffle_epi8(lowRefuses, low), _mm_shuffle_epi8(highBit, high));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(refused, zero)) != 0xffff) break;
      const __m128i is62 = _mm_cmpeq_epi8(v, c62), is63 = _mm_cmpeq_epi8(v, c63);
      __m128i shift = _mm_andnot_si128(_mm_or_si128(is62, is63), _mm_shuffle_epi8(highShift, high));
      shift = _mm_or_si128(shift, _mm_or_si128(_mm_and_si128(is62, shift62), _mm_and_si128(is63, shift63)));
      const __m128i index = _mm_add_epi8(v, shift);
      // Pairs of 6 bits into 12, pairs of 12 into 24, then the three bytes of each group in order.
      const __m128i twelve = _mm_maddubs_epi16(index, _mm_set1_epi32(0x01400140));
      const __m128i whole = _mm_madd_epi16(twelve, _mm_set1_epi32(0x00011000));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(whole, order));
    }
    return g;
  }

  char _c62 = 0, _c63 = 0;
  bool _vector = false;
  std::array<char, 16> _lowRefuses{}, _highBit{}, _highShift{};
#endif
  std::array<std::array<char, 2>, 4096> _pairs{};
  std::array<std::uint32_t, 256> _d0{}, _d1{}, _d2{}, _d3{};
};

}  // namespace corvane
