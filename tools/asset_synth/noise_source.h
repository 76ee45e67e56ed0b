#pragma once

#include <cstdint>

namespace corvane::assets {

// xorshift64*: a fixed seed gives the same sequence on every machine and compiler, which
// std::uniform_real_distribution does not promise.
class NoiseSource {
 public:
  explicit NoiseSource(uint64_t seed) : _state(seed ? seed : 0x9E3779B97F4A7C15ull) {}

  uint64_t nextBits() {
    _state ^= _state >> 12;
    _state ^= _state << 25;
    _state ^= _state >> 27;
    return _state * 0x2545F4914F6CDD1Dull;
  }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(nextBits() >> 11) * (1.0 / 9007199254740992.0); }
  // Uniform in [-1, 1).
  double bipolar() { return unit() * 2.0 - 1.0; }

 private:
  uint64_t _state;
};

}  // namespace corvane::assets
