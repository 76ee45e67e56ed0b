/*
 * Takes sounds all the way from a file to mixed samples and judges the samples themselves. The
 * player tests write or encode a fixture into a temporary folder, load it, call resume and pull
 * stereo frames with render, then measure level, pitch, length or exact values. Calls on a player
 * are asynchronous, so their outcome is collected through run before the next step relies on it.
 * The last test leaves the player out and sends commands straight to a Mixer, which lets it decide
 * exactly which frames are decoded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/audio/mixer.h"
#include "platform/audio/mixer_runtime.h"
#include "tests/platform/audio/player_harness.h"

namespace corvane::audiotest {
namespace {

using Decoding = MixerHarness;

// Rising zero crossings per second in a window of the left channel.
double frequency(const std::vector<float>& out, std::size_t from, std::size_t to) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) ++crossings;
  }
  // Frames 4800 to 43200 span 38400 frames, in which 440 Hz crosses zero upwards 352 times, and
  // 352 * 48000 / 38400 gives 440 again. One crossing gained or lost at an edge shifts the result
  // by 1.25 Hz, within the tolerance of 3 used below.
  return crossings * 48000.0 / static_cast<double>(to - from);
}

// Searches backwards and returns one past the last frame in which either channel exceeds the
// threshold, so the result is a length in frames, and 0 means silence throughout. The loop tests
// the index before lowering it, which keeps the unsigned value from wrapping inside the body.
std::size_t lastSoundingFrame(const std::vector<float>& out, float threshold) {
  for (std::size_t i = out.size() / 2; i-- > 0;) {
    if (std::abs(out[2 * i]) > threshold || std::abs(out[2 * i + 1]) > threshold) return i + 1;
  }
  return 0;
}

TEST_F(Decoding, WavVariantsComeOutAsStereoAtTheMixerRate) {
  struct Case {
    const char* name;
    int rate, channels;
    WavFormat format;
    // A negative level means that the test fixes no exact value, only that the sound is clearly
    // audible and equal on both sides.
    double leftRms, rightRms;
  };
  // The RMS of a sine is its amplitude divided by the square root of 2, here about 0.354.
  const double r = 0.5 / std::sqrt(2.0);
  const Case cases[] = {
      {"pcm16 stereo 48k", 48000, 2, WavFormat::pcm16, r, r},
      {"float mono 44.1k, duplicated", 44100, 1, WavFormat::float32, r, r},
      {"float stereo 96k", 96000, 2, WavFormat::float32, r, r},
      {"pcm16 5.1, mixed down", 48000, 6, WavFormat::pcm16, -1, -1},
  };
  for (const auto& c : cases) {
    // A 440 Hz sine on the front pair (on every channel of mono and stereo).
    auto signal = makeSignal(c.rate, c.channels, c.rate, [&](std::int64_t i, int ch) {
      if (c.channels > 2 && ch > 1) return 0.0f;
      return 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / c.rate));
    });
    auto& p = load(wav(std::string(c.name) + ".wav", signal, c.format));
    const auto duration = run(p.getDuration());
    ASSERT_TRUE(duration) << c.name;
    // The signal has c.rate frames, which is one second at any rate. Durations are in
    // microseconds, so the slack is one millisecond.
    EXPECT_NEAR(static_cast<double>(*duration), 1e6, 1000) << c.name;
    ASSERT_TRUE(run(p.resume()).ok);
    // 60000 frames are 1.25 s at the mixer rate, enough to run past the end so that the player can
    // reach the completed state checked below.
    const auto out = render(60000);
    EXPECT_NEAR(static_cast<double>(nonSilentFrames(out)), 48000, 240) << c.name;  // 16-bit zeros at crossings
    EXPECT_NEAR(frequency(out, 4800, 43200), 440, 3) << c.name;
    if (c.leftRms > 0) {
      EXPECT_NEAR(rms(out, 0, 4800, 43200), c.leftRms, 0.01) << c.name;
      EXPECT_NEAR(rms(out, 1, 4800, 43200), c.rightRms, 0.01) << c.name;
    } else {
      EXPECT_GT(rms(out, 0, 4800, 43200), 0.1) << c.name;
      EXPECT_NEAR(rms(out, 0, 4800, 43200), rms(out, 1, 4800, 43200), 1e-3) << c.name;
    }
    EXPECT_LE(peak(out), 1.0) << c.name;
    EXPECT_EQ(p.state(), PlayerState::completed) << c.name;
    ASSERT_TRUE(run(p.dispose()).ok);
  }
}

TEST_F(Decoding, CompressedFixturesEncodedHereDecodeToTheirSound) {
  struct Case {
    const char* ext;
    const char* container;
    const char* codec;
    int rate;
    std::int64_t bitRate;
    // Lossy codecs may pad or trim the ends, so the length may differ by this much. It also bounds
    // the last sounding frame at 48 frames per millisecond: 60 ms allows 2880 frames.
    double durationSlackMs;
  };
  const Case cases[] = {
      {"mp3", "mp3", "libmp3lame", 44100, 192000, 60},
      {"flac", "flac", "flac", 44100, 0, 3},
      {"ogg", "ogg", "libvorbis", 44100, 160000, 30},
      {"opus", "opus", "libopus", 48000, 128000, 30},
      {"m4a", "ipod", "aac", 44100, 160000, 60},
  };
  int encoded = 0;
  for (const auto& c : cases) {
    const auto path = dir.file(std::string("fixture.") + c.ext);
    std::string why;
    // A failed encoding skips the case instead of failing the test. The count checked at the end
    // keeps the test from passing with hardly any format tried.
    if (!encodeFile(path, sine(c.rate, 2, 2.0, 440, 0.5f), c.container, c.codec, c.bitRate, &why)) {
      std::cout << "[ skipped ] " << c.ext << ": " << why << "\n";
      continue;
    }
    ++encoded;
    auto& p = load(path);
    int completions = 0;
    auto sub = p.onComplete([&] { ++completions; });
    const auto duration = run(p.getDuration());
    ASSERT_TRUE(duration) << c.ext;
    EXPECT_NEAR(static_cast<double>(*duration) / 1000, 2000, c.durationSlackMs) << c.ext;
    ASSERT_TRUE(run(p.resume()).ok);
    const auto out = render(2 * 48000 + 24000);
    // The threshold of 0.001 keeps faint coding noise behind the tone from counting as sound. Two
    // seconds at 48000 Hz end at frame 96000.
    EXPECT_NEAR(static_cast<double>(lastSoundingFrame(out, 1e-3f)), 96000, c.durationSlackMs * 48) << c.ext;
    EXPECT_NEAR(frequency(out, 9600, 86400), 440, 3) << c.ext;
    EXPECT_NEAR(rms(out, 0, 9600, 86400), 0.5 / std::sqrt(2.0), 0.02) << c.ext;
    EXPECT_EQ(completions, 1) << c.ext;
    ASSERT_TRUE(run(p.dispose()).ok);
  }
  EXPECT_GE(encoded, 3) << "this machine's libavcodec should carry mp3, flac and vorbis encoders";
}

TEST_F(Decoding, BadSourcesFailWithAClearErrorAndThePlayerStaysUsable) {
  namespace fs = std::filesystem;
  const auto good = wav("good.wav", constant(kRate, 2, 0.2, 0.3f));
  std::ofstream(dir.file("noise.mp3"), std::ios::binary) << std::string(4096, '\x5a') << "garbage";
  {
    // A header that promises data that is not there.
    auto header = constant(kRate, 2, 0.0, 0.0f);
    writeWav(dir.file("empty.wav"), header);
  }
  fs::create_directories(dir.file("assets/demo"));
  writeWav(dir.file("assets/demo/bell.wav"), constant(kRate, 2, 0.1, 0.2f));
  fs::create_directories(dir.file("folder.wav"));
  // Opening a pipe for reading normally blocks until a writer appears, so a load that simply
  // opened it would hang here.
  mkfifo(dir.file("pipe.wav").c_str(), 0600);
  // The key of this link looks valid, but its target lies outside the assets folder. Its case
  // below expects a refusal, so the resolved path matters and not just the text.
  fs::create_symlink(good, dir.file("assets/demo/outside.wav"));

  using K = AudioSource::Kind;
  struct Case {
    AudioSource source;
    const char* error;  // empty: loads
  };
  // An asset key works with or without the leading "assets/". All cases run in turn on one player,
  // so each starts from whatever the previous one left.
  const Case cases[] = {
      {{K::File, dir.file("missing.wav")}, "File not found"},
      {{K::File, dir.file("noise.mp3")}, "audio"},
      {{K::File, dir.file("empty.wav")}, "audio"},
      {{K::File, dir.file("folder.wav")}, "Not a sound file"},
      {{K::File, dir.file("pipe.wav")}, "Not a sound file"},
      {{K::File, "relative/x.wav"}, "not absolute"},
      {{K::File, dir.path() + "/assets/../good.wav"}, ".."},
      {{K::File, ""}, "No sound"},
      {{K::Asset, "assets/demo/bell.wav"}, ""},
      {{K::Asset, "demo/bell.wav"}, ""},
      {{K::Asset, "assets/../good.wav"}, "Invalid asset key"},
      {{K::Asset, "../good.wav"}, "Invalid asset key"},
      {{K::Asset, "/etc/hostname"}, "Invalid asset key"},
      {{K::Asset, "C:/x.wav"}, "Invalid asset key"},
      {{K::Asset, "demo\\bell.wav"}, "Invalid asset key"},
      {{K::Asset, "demo/outside.wav"}, "Invalid asset key"},
      {{K::Asset, "demo/none.wav"}, "Asset not found"},
  };
  auto p = plugin->createPlayer();
  for (const auto& c : cases) {
    const auto status = run(p->setSource(c.source));
    if (*c.error == '\0') {
      EXPECT_TRUE(status.ok) << c.source.path << ": " << status.error;
      EXPECT_EQ(p->source(), c.source);
    } else {
      EXPECT_FALSE(status.ok) << c.source.path;
      EXPECT_NE(status.error.find(c.error), std::string::npos) << c.source.path << ": " << status.error;
      // The first bad asset key follows two successful loads, so this also shows that a failed
      // load drops the earlier source.
      EXPECT_EQ(p->source(), std::nullopt);
      EXPECT_EQ(p->state(), PlayerState::stopped);
    }
  }
  ASSERT_TRUE(run(p->setSource({K::File, good})).ok);
  ASSERT_TRUE(run(p->resume()).ok);
  EXPECT_GT(peak(render(1024)), 0.2);
  players.push_back(std::move(p));
}

TEST_F(Decoding, LongSoundsStreamThroughBoundedMemoryFrameForFrame) {
  // With the default period of 2^20 each sample is a whole number divided by 2^20, which a float
  // holds exactly. That is what permits comparing without a tolerance.
  const auto signal = ramp(kRate, 2, 60.0);
  auto& p = load(wav("minute.wav", signal));
  auto& workers = plugin->runtime().workers();
  ASSERT_TRUE(run(p.resume()).ok);
  std::size_t mismatches = 0, mostHeld = 0;
  constexpr std::int64_t kChunk = 24000;
  for (std::int64_t at = 0; at < 60 * kRate; at += kChunk) {
    const auto out = render(kChunk);
    for (std::int64_t k = 0; k < kChunk; ++k) {
      // A lost or repeated frame would shift everything after it and show up as a long run of
      // mismatches.
      if (out[static_cast<std::size_t>(2 * k + 1)] != signal.samples[static_cast<std::size_t>(2 * (at + k) + 1)]) ++mismatches;
    }
    // Rendering here runs much faster than real time, so the workers must catch up after each half
    // second or the mixer would overtake them and underrun.
    ASSERT_TRUE(workers.waitUntilQuiet(std::chrono::seconds(10)));
    mostHeld = std::max(mostHeld, workers.residentBytes());
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(plugin->underrunCount(), 0u);
  // One second takes 384000 bytes. The limit of eight seconds is about 3 MB, against some 23 MB
  // for the whole minute.
  const std::size_t perSecond = 48000 * 2 * sizeof(float);
  EXPECT_LT(mostHeld, 8 * perSecond) << "a minute of sound never sits in memory whole";
  render(256);
  loop.advance(20);
  EXPECT_EQ(p.state(), PlayerState::completed);
}

TEST_F(Decoding, SeeksInStreamedCompressedFilesLandOnTime) {
  // Silence, then a tone from 25 s on: the onset after a seek shows where the seek landed.
  const auto signal = makeSignal(44100, 2, 30 * 44100, [](std::int64_t i, int) {
    return i < 25 * 44100 ? 0.0f : 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / 44100));
  });
  struct Case {
    const char* ext;
    const char* container;
    const char* codec;
    std::int64_t bitRate;
  };
  const Case cases[] = {{"mp3", "mp3", "libmp3lame", 128000}, {"flac", "flac", "flac", 0}, {"ogg", "ogg", "libvorbis", 128000}};
  for (const auto& c : cases) {
    const auto path = dir.file(std::string("onset.") + c.ext);
    std::string why;
    if (!encodeFile(path, signal, c.container, c.codec, c.bitRate, &why)) continue;
    auto& p = load(path);
    // The targets lie 100 ms and 50 ms before the tone, so the onset is expected after 4800 and
    // 2400 frames.
    for (const Micros target : {Micros{24'900'000}, Micros{24'950'000}}) {
      ASSERT_TRUE(run(p.seek(target)).ok) << c.ext;
      ASSERT_TRUE(run(p.resume()).ok);
      const auto out = render(24000);
      ASSERT_TRUE(run(p.pause()).ok);
      // If the tone never comes, the count runs to the end of the buffer, 24000, and the
      // comparison fails.
      std::size_t onset = 0;
      while (onset < out.size() / 2 && std::abs(out[2 * onset]) < 0.05f) ++onset;
      const double expected = (25e6 - static_cast<double>(target)) * 48000 / 1e6;
      EXPECT_NEAR(static_cast<double>(onset), expected, 240) << c.ext << " seek to " << target;
      render(512);  // the pause's declick
    }
    ASSERT_TRUE(run(p.dispose()).ok);
  }
}

// Below the player: a voice over a stream whose decoding lags behind.
TEST(VoiceUnderrun, PlaysSilenceCountsItAndResumesWhereItStalled) {
  TempFolder dir;
  const auto signal = ramp(48000, 2, 30.0);
  ASSERT_TRUE(writeWav(dir.file("long.wav"), signal));
  Mixer mixer(48000);
  std::string error;
  auto decoder = AudioDecoder::open(dir.file("long.wav"), 48000, &error);
  ASSERT_TRUE(decoder) << error;
  // The stream is given a pointer to the mixer's epoch, so it is declared after the mixer and
  // therefore destroyed before it.
  SoundStream stream(std::move(decoder), &mixer.renderEpoch());
  // Only the first two blocks are made ready, so playback runs dry at a known frame.
  ASSERT_TRUE(stream.ensureResident(0, SoundStream::kBlockFrames * 2));
  MixerCommand c;
  c.slot = 3;
  c.generation = 7;
  c.type = MixerCommand::Type::attach;
  c.stream = &stream;
  ASSERT_TRUE(mixer.send(c));
  c.type = MixerCommand::Type::play;
  ASSERT_TRUE(mixer.send(c));
  std::vector<float> out(2 * 4096);
  const auto frames = SoundStream::kBlockFrames * 2;
  // Two blocks must be a multiple of 4096 frames. Otherwise the last buffer would reach past the
  // decoded part and already count as starved.
  for (std::int64_t done = 0; done < frames; done += 4096) mixer.render(out.data(), 4096);
  EXPECT_EQ(mixer.starvedBuffers(), 0u);
  mixer.render(out.data(), 4096);
  EXPECT_EQ(peak(out), 0.0) << "silence, not garbage";
  EXPECT_EQ(mixer.starvedBuffers(), 1u);
  EXPECT_EQ(mixer.status(3).position.load(), frames) << "waits at the missing frame";
  ASSERT_TRUE(stream.ensureResident(frames, SoundStream::kBlockFrames));
  mixer.render(out.data(), 4096);
  EXPECT_EQ(mixer.starvedBuffers(), 1u);
  // Frame 1000 lies beyond the fade-in, so the sample must match the source exactly.
  EXPECT_EQ(out[2 * 1000], signal.samples[static_cast<std::size_t>(2 * (frames + 1000))]) << "goes on from there";
  EXPECT_LT(maxStep(out, 0, 0, 300), 1.0 / 150) << "faded back in";
  c.type = MixerCommand::Type::retire;
  ASSERT_TRUE(mixer.send(c));
  mixer.render(out.data(), 4096);
  MixerEvent e;
  // The mixer holds a raw pointer to the stream, and the retired event is its word that the slot
  // has been given up.
  ASSERT_TRUE(mixer.nextEvent(e));
  EXPECT_EQ(e.type, MixerEvent::Type::retired);
  EXPECT_EQ(e.slot, 3);
}

}  // namespace
}  // namespace corvane::audiotest
