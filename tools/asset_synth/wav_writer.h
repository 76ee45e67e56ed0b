#pragma once

#include <cstdint>
#include <string>

#include "tools/asset_synth/stereo_buffer.h"

namespace corvane::assets {

// 16-bit PCM stereo with triangular dither from a fixed seed (same bytes every run). Written
// beside `path` and renamed over it, so a failed run never leaves a half-written sound.
bool writeWav16(const std::string& path, const StereoBuffer& buffer, int sampleRate, uint64_t ditherSeed,
                std::string* error);

}  // namespace corvane::assets
