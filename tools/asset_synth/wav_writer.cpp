/*
 * Builds the complete WAV image in memory, a 44-byte header followed by interleaved samples, then
 * writes it to a temporary file and renames that into place.
 */
#include "tools/asset_synth/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "tools/asset_synth/noise_source.h"

namespace corvane::assets {
namespace {

// Low byte first whatever the host's byte order, as RIFF requires; bits above the sixteenth are
// dropped.
void putU16(std::vector<char>& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void putU32(std::vector<char>& out, uint32_t v) {
  putU16(out, v & 0xFFFF);
  putU16(out, v >> 16);
}
// Copies exactly four characters, without the terminator, so "fmt " needs its trailing space.
void putTag(std::vector<char>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

int16_t quantise(double sample, NoiseSource& dither) {
  // One LSB of triangular dither decorrelates the rounding error from the signal.
  const double scaled = sample * 32767.0 + (dither.unit() - dither.unit());
  // Clamping follows the dither because the dither can push a full-scale sample past the range:
  // 32767.6 rounds to 32768 and is brought back to 32767.
  return static_cast<int16_t>(std::clamp(std::lround(scaled), -32767l, 32767l));
}

}  // namespace

bool writeWav16(const std::string& path, const StereoBuffer& buffer, int sampleRate, uint64_t ditherSeed,
                std::string* error) {
  const uint32_t channels = 2;
  const uint32_t dataBytes = static_cast<uint32_t>(buffer.frames() * channels * 2);
  std::vector<char> bytes;
  bytes.reserve(44 + dataBytes);
  putTag(bytes, "RIFF");
  // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for the data
  // chunk's header, plus the samples.
  putU32(bytes, 36 + dataBytes);
  putTag(bytes, "WAVE");
  putTag(bytes, "fmt ");
  putU32(bytes, 16);
  putU16(bytes, 1);  // PCM
  putU16(bytes, channels);
  putU32(bytes, static_cast<uint32_t>(sampleRate));
  putU32(bytes, static_cast<uint32_t>(sampleRate) * channels * 2);
  putU16(bytes, channels * 2);
  putU16(bytes, 16);
  putTag(bytes, "data");
  putU32(bytes, dataBytes);
  // Both channels draw from this one generator, left before right, so changing the order of the
  // calls changes the output bytes.
  NoiseSource dither(ditherSeed);
  for (size_t i = 0; i < buffer.frames(); ++i) {
    putU16(bytes, static_cast<uint16_t>(quantise(buffer.left[i], dither)));
    putU16(bytes, static_cast<uint16_t>(quantise(buffer.right[i], dither)));
  }

  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out before the check, so a late write error is seen here; a failed
    // open shows up in the same test.
    file.flush();
    if (!file) {
      if (error) *error = "cannot write " + temporary;
      std::remove(temporary.c_str());
      return false;
    }
  }
  // With an error code the rename reports failure without throwing, which lets the temporary file
  // be removed.
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    if (error) *error = "cannot rename " + temporary + ": " + ec.message();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace corvane::assets
