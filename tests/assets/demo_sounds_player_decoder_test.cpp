#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/audio_decoder.h"
#include "tests/assets/decoded_sound.h"

// The player's own decoder must hand the mixer exactly what the reference decode holds:
// same length (encoder delay and padding trimmed) and the same samples, so the demo loop
// joins cleanly when the application plays it.
TEST(DemoSoundsThroughThePlayersDecoder, MatchTheReferenceDecodeFrameForFrame) {
  for (const char* file : {"espera_loop.mp3", "vinheta_crescendo.wav", "koshi_chimes.wav"}) {
    const std::string path = std::string(CORVANE_ASSET_DIR) + "/demo/" + file;
    std::string error;
    auto reference = corvane::testing::decodeWithFfmpeg(path, &error);
    ASSERT_TRUE(reference) << file << ": " << error;
    auto decoder = corvane::AudioDecoder::open(path, 48000, &error);
    ASSERT_TRUE(decoder) << file << ": " << error;

    std::vector<float> ours;
    std::vector<float> block(2 * 4096);
    for (;;) {
      const auto got = decoder->read(block.data(), 4096);
      ours.insert(ours.end(), block.begin(), block.begin() + got * 2);
      if (got < 4096) break;
    }
    ASSERT_EQ(reference->channels, 2) << file;
    ASSERT_EQ(ours.size(), reference->samples.size()) << file;
    float worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::fabs(ours[i] - reference->samples[i]));
    EXPECT_LT(worst, 1e-4f) << file;
  }
}
