/*
 * Measures the demo sounds in the asset folder and checks that their generator reproduces them.
 * Each sound is decoded to frames through load, and the tests then judge length, loudness, peak,
 * DC offset, the loop's seam and the silent ends of the one-shots. The last test runs the
 * generator as a separate program and compares its files byte for byte. Expected names, lengths
 * and loudness come from the constants in corvane::assets.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "tests/assets/decoded_sound.h"
#include "tools/asset_synth/demo_sound_settings.h"

using corvane::testing::DecodedSound;
namespace assets = corvane::assets;
namespace fs = std::filesystem;

namespace {

const std::string kDemoDir = std::string(CORVANE_ASSET_DIR) + "/demo/";

// Full scale, 1.0, is 0 dB and 0.1 is -20 dB. The floor of 1e-12 makes digital silence -240 dB
// instead of minus infinity.
double dbfs(double linear) {
  return 20.0 * std::log10(std::max(linear, 1e-12));
}

// A failed decode is recorded without ending the test and yields a sound of zero frames, so a
// caller has to check frames() before it indexes samples.
DecodedSound load(const std::string& file) {
  std::string error;
  const std::string path = kDemoDir + file;
  auto sound = file.ends_with(".wav") ? corvane::testing::readWav16(path, &error)
                                      : corvane::testing::decodeWithFfmpeg(path, &error);
  EXPECT_TRUE(sound.has_value()) << path << ": " << error;
  return sound.value_or(DecodedSound{});
}

// The range is in frames, end excluded, over all channels together: frames 10 to 20 of a stereo
// sound are samples 20 to 39. The divisor is at least 1, so an empty range gives 0 rather than 0 /
// 0.
double rms(const DecodedSound& s, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin * s.channels; i < end * s.channels; ++i) sum += double(s.samples[i]) * s.samples[i];
  return std::sqrt(sum / std::max<double>(1.0, double((end - begin) * s.channels)));
}

struct SoundCase {
  const char* file;
  int64_t frames;
  friend void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.file; }
};

class DemoSoundTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(DemoSoundTest, DecodesAsStereo48kWithTheExpectedLength) {
  const DecodedSound sound = load(GetParam().file);
  EXPECT_EQ(sound.sampleRate, assets::kSampleRate);
  EXPECT_EQ(sound.channels, 2);
  // Exact for the MP3 too: its header's delay and padding must trim the decoder's output back
  // to the source, or a loop would play a gap at every turn.
  EXPECT_EQ(static_cast<int64_t>(sound.frames()), GetParam().frames);
}

TEST_P(DemoSoundTest, IsAudibleWithoutClippingOrDcOffset) {
  const DecodedSound sound = load(GetParam().file);
  ASSERT_GT(sound.frames(), 0u);
  EXPECT_NEAR(dbfs(rms(sound, 0, sound.frames())), assets::kTargetRmsDbfs, 2.0);

  double peak = 0.0;
  for (float s : sound.samples) peak = std::max(peak, double(std::abs(s)));
  // -1 dBFS is a sample value of about 0.891.
  EXPECT_LE(dbfs(peak), -1.0) << "a sample reaches full scale or comes too close";

  // Taken per channel, since opposite offsets in left and right would cancel in a common mean.
  for (int c = 0; c < sound.channels; ++c) {
    double sum = 0.0;
    for (size_t n = 0; n < sound.frames(); ++n) sum += sound.at(n, c);
    EXPECT_LT(std::abs(sum / double(sound.frames())), 1e-3) << "DC offset in channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(AllThree, DemoSoundTest,
                         ::testing::Values(SoundCase{assets::kLoopFileName, assets::kLoopFrames},
                                           SoundCase{assets::kStingFileName, assets::kStingFrames},
                                           SoundCase{assets::kChimesFileName, assets::kChimesFrames}),
                         [](const auto& test) {
                           std::string name = test.param.file;
                           return name.substr(0, name.find('.'));
                         });

// Played as a loop, sample n-1 is followed by sample 0. A seam that does not join (a source
// that is not periodic, an encoder delay left in, codec noise where the encoder started from
// silence) shows as steps and bends near the ends far beyond anything inside the loop.
TEST(DemoLoop, JoinsItsEndToItsStartLikeAnyOtherPairOfSamples) {
  const DecodedSound loop = load(assets::kLoopFileName);
  // Leaves room for both 2048-frame edge windows and a middle part to compare them with.
  ASSERT_GT(loop.frames(), 20000u);
  const size_t n = loop.frames();
  // Indexes wrap, so the step at n - 1 is the seam itself. The bend is the second difference, zero
  // on a straight line: 0.1, 0.2, 0.1 has steps of 0.1 and a bend of 0.2. Adding n before
  // subtracting 1 keeps the unsigned index from going below zero at i = 0.
  auto step = [&](size_t i, int c) { return std::abs(double(loop.at((i + 1) % n, c)) - loop.at(i, c)); };
  auto bend = [&](size_t i, int c) {
    return std::abs(double(loop.at((i + 1) % n, c)) - 2.0 * loop.at(i, c) + loop.at((i + n - 1) % n, c));
  };
  double edgeStep = 0.0, edgeBend = 0.0, innerStep = 0.0, innerBend = 0.0;
  for (int c = 0; c < loop.channels; ++c) {
    for (size_t k = 0; k < 2048; ++k) {
      edgeStep = std::max({edgeStep, step(k, c), step(n - 1 - k, c)});
      edgeBend = std::max({edgeBend, bend(k, c), bend(n - 1 - k, c)});
    }
    // The middle 80% sets the yardstick, so the limits follow how lively this sound is rather than
    // a fixed number.
    for (size_t i = n / 10; i < n - n / 10; ++i) {
      innerStep = std::max(innerStep, step(i, c));
      innerBend = std::max(innerBend, bend(i, c));
    }
  }
  EXPECT_LE(edgeStep, 1.5 * innerStep);
  EXPECT_LE(edgeBend, 1.5 * innerBend);
  // An untrimmed encoder delay would also open the loop with near-silence.
  EXPECT_GT(dbfs(rms(loop, 0, 1152)), assets::kTargetRmsDbfs - 12.0);
}

TEST(DemoOneShots, StartAndEndAtSilenceAndTheStingSwells) {
  for (const char* file : {assets::kStingFileName, assets::kChimesFileName}) {
    SCOPED_TRACE(file);
    const DecodedSound sound = load(file);
    ASSERT_GT(sound.frames(), 48000u);
    for (int c = 0; c < sound.channels; ++c) {
      // 0.002 is about -54 dBFS; a larger first or last sample would be a jump from or to silence.
      EXPECT_LT(std::abs(sound.at(0, c)), 0.002f) << "starts with a click";
      EXPECT_LT(std::abs(sound.at(sound.frames() - 1, c)), 0.002f) << "ends with a click";
    }
  }
  // The sting climbs: its loudest tenth of a second comes late, far above its opening.
  const DecodedSound sting = load(assets::kStingFileName);
  const size_t tenth = 4800;
  size_t loudestAt = 0;
  double loudest = 0.0;
  // Windows of 4800 frames, a tenth of a second at 48 kHz, lie end to end; a shorter remainder is
  // not measured, and of equal levels the earliest wins.
  for (size_t at = 0; at + tenth <= sting.frames(); at += tenth) {
    const double level = rms(sting, at, at + tenth);
    if (level > loudest) loudest = level, loudestAt = at;
  }
  EXPECT_GT(loudestAt, sting.frames() / 2);
  // 15 dB is a factor of about 5.6 in amplitude, measured against the whole first second.
  EXPECT_GT(dbfs(loudest) - dbfs(rms(sting, 0, 48000)), 15.0);
}

// A file that cannot be opened reads as an empty string, which is why the caller checks for
// emptiness before comparing: two absent files would otherwise count as equal.
std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(DemoSoundGenerator, WritesTheSameBytesOnEveryRun) {
  // The process id keeps runs at the same time apart; a folder left by an earlier process with the
  // same id is cleared first.
  const fs::path folder = fs::temp_directory_path() / ("corvane_asset_synth_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const std::string command = std::string("\"") + CORVANE_ASSET_SYNTH + "\" \"" + folder.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* file : {assets::kLoopFileName, assets::kStingFileName, assets::kChimesFileName}) {
    const std::string fresh = contents(folder / file);
    EXPECT_FALSE(fresh.empty()) << file;
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary files.
    EXPECT_TRUE(fresh == contents(kDemoDir + file)) << file << " differs from the build's copy";
    EXPECT_FALSE(fs::exists(folder / (std::string(file) + ".tmp")));
  }
  fs::remove_all(folder);
}

}  // namespace
