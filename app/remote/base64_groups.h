#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
  }

  // Writes 4 characters for each 3 bytes of `groups` whole groups.
  void encode(const std::uint8_t* in, std::size_t groups, char* out) const {
    for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) {
      const std::uint32_t v = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
      std::memcpy(out, _pairs[v >> 12].data(), 2);
      std::memcpy(out + 2, _pairs[v & 0xfff].data(), 2);
    }
  }

  // Writes 3 bytes for each 4 characters; false when any character is outside the alphabet.
  bool decode(const unsigned char* in, std::size_t groups, std::uint8_t* out) const {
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
  std::array<std::array<char, 2>, 4096> _pairs{};
  std::array<std::uint32_t, 256> _d0{}, _d1{}, _d2{}, _d3{};
};

}  // namespace corvane
