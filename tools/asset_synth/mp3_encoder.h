#pragma once

#include <string>

#include "tools/asset_synth/stereo_buffer.h"

namespace corvane::assets {

struct Mp3Options {
  int sampleRate = 48000;
  int bitRate = 192000;
  // The buffer is one turn of a loop. An encoder that starts from and ends in silence smears
  // its quantisation noise over the first and last milliseconds, which would click at every
  // turn; so the loop's own tail is encoded before it and its head after it, and the header
  // tells the decoder to drop both.
  bool seamlessLoop = false;
};

// Encodes through libavcodec's LAME encoder into an MP3 file whose Xing/LAME header records
// how many samples to drop at the start (encoder delay, plus any loop lead-in) and at the end
// (padding, plus any loop lead-out), so a decoder that reads it (FFmpeg does) gives back
// exactly buffer.frames() frames aligned with the source.
// Bit-exact mode keeps version strings out: the same input gives the same bytes.
bool encodeMp3(const std::string& path, const StereoBuffer& buffer, const Mp3Options& options, std::string* error);

}  // namespace corvane::assets
