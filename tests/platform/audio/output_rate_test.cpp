// The output follows the sound server's rate: a JACK server at 44.1, 48 or 96 kHz plays a cue
// at its own pitch from its start point in seconds, and a server that comes back at another
// rate does too. Measured at our output port, by a recorder in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "tests/platform/audio/jack_test_clients.h"
#include "tests/platform/audio/player_harness.h"
#include "tests/platform/audio/private_jack_server.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"

namespace corvane::audiotest {
namespace {

using corvane::testing::pumpUntil;

const AudioDeviceSettings kJackOutput{"system (JACK Audio Connection Kit)", 48000, 256};

class OutputRate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
    server = std::make_unique<PrivateJackServer>();
    // One second at 440 Hz, then one at 880 Hz: a start point taken in frames of the wrong
    // rate would land off the second's edge, and a pitch off by the rates' ratio shows.
    sound = dir.file("two-tones.wav");
    ASSERT_TRUE(writeWav(sound, makeSignal(48000, 2, 96000, [](std::int64_t frame, int) {
      const double hz = frame < 48000 ? 440.0 : 880.0;
      return 0.5f * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(frame) / 48000.0));
    })));
  }
  void TearDown() override {
    if (player) await(loop, player->dispose());
  }

  bool outputOpen(Millis boundMs) {
    return static_cast<bool>(pumpUntil(loop, boundMs, [&] { return plugin->runtime().outputOpen(); }));
  }
  // A cue started `fromSeconds` into the sound, recorded at our port for a while.
  std::optional<PortRecording> play(double fromSeconds) {
    if (player) await(loop, player->dispose());
    player = plugin->createPlayer();
    EXPECT_TRUE(await(loop, player->setSource({AudioSource::Kind::File, sound})).ok);
    EXPECT_TRUE(await(loop, player->seek(static_cast<Micros>(fromSeconds * 1e6))).ok);
    EXPECT_TRUE(await(loop, player->resume()).ok);
    pumpUntil(loop, 100, [] { return false; });
    return recordPort("Corvane:out_1", 0.4, dir.file("recorded.f32"));
  }

  ManualLoop loop;
  corvane::testing::TempFolder dir;
  std::string sound;
  std::unique_ptr<PrivateJackServer> server;
  std::shared_ptr<MixerAudioPlugin> plugin;
  std::unique_ptr<PlatformAudioPlayer> player;
};

TEST_F(OutputRate, ACueSoundsAtItsOwnPitchFromItsStartPointInSecondsAtEveryServerRate) {
  for (int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE("server at " + std::to_string(rate) + " Hz");
    ASSERT_TRUE(server->start(std::chrono::milliseconds(10000), rate));
    plugin = makeMixerAudioPlugin(dir.path(), loop);
    std::string error;
    plugin->openOutput(kJackOutput, &error);
    ASSERT_TRUE(outputOpen(8000)) << "no output at " << rate << " Hz: " << error;
    EXPECT_EQ(plugin->outputProblem(), std::nullopt);

    const auto fromStart = play(0.0);
    ASSERT_TRUE(fromStart);
    EXPECT_EQ(fromStart->rate, rate);
    EXPECT_GT(fromStart->rms(), 0.1) << "silent";
    EXPECT_NEAR(fromStart->frequency(), 440.0, 440.0 * 0.02);

    const auto fromSecond = play(1.0);
    ASSERT_TRUE(fromSecond);
    EXPECT_NEAR(fromSecond->frequency(), 880.0, 880.0 * 0.02) << "the start point is not one second in";

    await(loop, player->dispose());
    player.reset();
    plugin.reset();
  }
}

TEST_F(OutputRate, AServerThatComesBackAtAnotherRateIsTakenAtItsRate) {
  ASSERT_TRUE(server->start());
  plugin = makeMixerAudioPlugin(dir.path(), loop);
  std::string error;
  plugin->openOutput(kJackOutput, &error);
  ASSERT_TRUE(outputOpen(8000)) << error;
  ASSERT_TRUE(play(0.0));

  server->kill();
  ASSERT_TRUE(pumpUntil(loop, 3000, [&] { return !plugin->runtime().outputOpen(); }));
  ASSERT_TRUE(server->start(std::chrono::milliseconds(10000), 44100));
  ASSERT_TRUE(outputOpen(10000)) << "the output did not come back at the new rate";
  const auto recorded = play(0.0);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->rate, 44100);
  EXPECT_GT(recorded->rms(), 0.1) << "silent after the rate changed";
  EXPECT_NEAR(recorded->frequency(), 440.0, 440.0 * 0.02);
}

}  // namespace
}  // namespace corvane::audiotest
