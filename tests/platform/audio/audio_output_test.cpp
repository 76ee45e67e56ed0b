#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/sound_server.h"
#include "tests/platform/audio/player_harness.h"
#include "tests/support/pump_until.h"

namespace corvane::audiotest {
namespace {

using Clock = std::chrono::steady_clock;

// Asked through the sound server's turn: PortAudio itself is not safe against the opens that
// an earlier test's output may still run on their own threads.
bool jackServerRuns() { return jackServerAnswers(); }

// Opens the output and waits (real time, bounded) for the drivers' answer; true when a real
// output plays, with the reason of the missing one otherwise.
bool openAndWait(ManualLoop& loop, MixerAudioPlugin& plugin, const AudioDeviceSettings& settings, std::string* error) {
  if (!plugin.openOutput(settings, error)) return false;
  testing::pumpUntil(loop, 5000, [&] { return !plugin.runtime().opening(); });
  if (auto problem = plugin.outputProblem()) *error = problem->reason;
  return plugin.runtime().outputOpen();
}

// Plays a short sound on a real device thread and waits (real time, bounded) for its end,
// pumping the manual loop as the product's loop would.
struct RealTimePlay {
  int completions = 0;
  std::vector<Micros> positions;
  double seconds = 0;
};

RealTimePlay playInRealTime(ManualLoop& loop, MixerAudioPlugin& plugin, const std::string& path) {
  RealTimePlay result;
  auto player = plugin.createPlayer();
  EXPECT_TRUE(await(loop, player->setSource({AudioSource::Kind::File, path})).ok);
  auto s1 = player->onComplete([&] { ++result.completions; });
  auto s2 = player->onPosition([&](Micros at) { result.positions.push_back(at); });
  const auto start = Clock::now();
  EXPECT_TRUE(await(loop, player->resume()).ok);
  while (result.completions == 0 && Clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.advance(10);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_TRUE(await(loop, player->dispose()).ok);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    loop.advance(10);
  }
  return result;
}

TEST(AudioOutput, WithoutADevicePlayersStillKeepTheirTimingInSilence) {
  ManualLoop loop;
  TempFolder dir;
  const auto path = dir.file("tone.wav");
  ASSERT_TRUE(writeWav(path, sine(48000, 2, 0.3, 440, 0.5f)));
  auto plugin = makeMixerAudioPlugin(dir.path(), loop);
  std::string error;
  EXPECT_FALSE(openAndWait(loop, *plugin, {"no such output device", 48000, 256}, &error));
  EXPECT_NE(error.find("not found"), std::string::npos) << error;
  EXPECT_NE(plugin->outputDescription().find("silent"), std::string::npos);
  const auto played = playInRealTime(loop, *plugin, path);
  EXPECT_EQ(played.completions, 1);
  EXPECT_GE(played.seconds, 0.25) << "the silent clock keeps real time";
  EXPECT_GE(played.positions.size(), 5u);
}

TEST(AudioOutput, PlaysThroughAJackServer) {
  if (!jackServerRuns()) GTEST_SKIP() << "no JACK server runs (start: jackd --no-realtime -d dummy -r 48000 -p 256)";
  ManualLoop loop;
  TempFolder dir;
  const auto path = dir.file("tone.wav");
  ASSERT_TRUE(writeWav(path, sine(44100, 1, 0.3, 440, 0.5f)));
  auto plugin = makeMixerAudioPlugin(dir.path(), loop);
  std::string error;
  ASSERT_TRUE(openAndWait(loop, *plugin, {"system (JACK Audio Connection Kit)", 48000, 256}, &error)) << error;
  EXPECT_NE(plugin->outputDescription().find("JACK"), std::string::npos) << plugin->outputDescription();
  const auto played = playInRealTime(loop, *plugin, path);
  EXPECT_EQ(played.completions, 1);
  EXPECT_GE(played.seconds, 0.25);
  EXPECT_LT(played.seconds, 3.0);
  ASSERT_GE(played.positions.size(), 3u);
  EXPECT_GT(played.positions.back(), played.positions.front());
  // Re-opening keeps working (a settings change), and a second sound plays as well.
  ASSERT_TRUE(openAndWait(loop, *plugin, {"", 48000, 512}, &error)) << error;
  EXPECT_EQ(playInRealTime(loop, *plugin, path).completions, 1);
  EXPECT_LT(plugin->underrunCount(), 5u);
}

}  // namespace
}  // namespace corvane::audiotest
