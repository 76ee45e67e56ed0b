#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

// Interleaved float samples in [-1, 1].
struct DecodedSound {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> samples;

  size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
  float at(size_t frame, int channel) const { return samples[frame * static_cast<size_t>(channels) + channel]; }
};

// A 16-bit PCM WAV read by hand (RIFF chunks walked, unknown chunks skipped).
std::optional<DecodedSound> readWav16(const std::string& path, std::string* error);

// Any format through libavformat/libavcodec, trimmed as the container's header asks
// (encoder delay and padding), as the application's own decoder does.
std::optional<DecodedSound> decodeWithFfmpeg(const std::string& path, std::string* error);

}  // namespace corvane::testing
