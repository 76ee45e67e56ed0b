// The sound server killed (kill -9) and started again two hundred times, down for 1, 2 and 3 s
// in turn, with a GO after every "back": each GO is heard at our output port, the output is
// lost once per kill and never again before the next one (no second loss, no flicker of the
// notice), and the plug-in closes within its bound at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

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
using Clock = std::chrono::steady_clock;
using Kind = AudioOutputEvent::Kind;

constexpr int kRestarts = 200;

TEST(OutputRestartSoak, EveryGoAfterAComebackIsHeardAndEachKillIsLostOnce) {
  if (!PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
  ManualLoop loop;
  corvane::testing::TempFolder dir;
  const std::string tone = dir.file("tone.wav");
  ASSERT_TRUE(writeWav(tone, sine(48000, 2, 2.0, 440, 0.5f)));
  PrivateJackServer server;
  ASSERT_TRUE(server.start());
  auto plugin = makeMixerAudioPlugin(dir.path(), loop);
  std::vector<Kind> events;
  auto told = plugin->onOutputEvent([&](const AudioOutputEvent& e) { events.push_back(e.kind); });
  std::string error;
  plugin->openOutput({"system (JACK Audio Connection Kit)", 48000, 256}, &error);
  ASSERT_TRUE(pumpUntil(loop, 8000, [&] { return plugin->runtime().outputOpen(); })) << error;

  int silentGos = 0;
  int extraLosses = 0;
  std::ostringstream silences;
  for (int round = 0; round < kRestarts; ++round) {
    SCOPED_TRACE("restart " + std::to_string(round));
    const std::size_t before = events.size();
    server.kill();
    ASSERT_TRUE(pumpUntil(loop, 3000, [&] { return !plugin->runtime().outputOpen(); }));
    pumpUntil(loop, 1000 * (1 + round % 3) - 100, [] { return false; });
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(pumpUntil(loop, 15000, [&] { return plugin->runtime().outputOpen(); })) << "no output came back";

    auto player = plugin->createPlayer();
    ASSERT_TRUE(await(loop, player->setSource({AudioSource::Kind::File, tone})).ok);
    ASSERT_TRUE(await(loop, player->resume()).ok);
    pumpUntil(loop, 50, [] { return false; });
    const auto heard = recordPort("Corvane:out_1", 0.3, dir.file("heard.f32"));
    if (!heard || heard->rms() < 0.1) {
      ++silentGos;
      silences << " " << round << (heard ? "" : " (no recording)");
    }
    await(loop, player->dispose());
    // From this kill: one loss, then back, and nothing else.
    const std::vector<Kind> now(events.begin() + static_cast<std::ptrdiff_t>(before), events.end());
    const auto losses = std::count(now.begin(), now.end(), Kind::lost);
    extraLosses += static_cast<int>(losses) - 1;
    EXPECT_EQ(losses, 1) << "the output was lost again after it came back";
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now.back(), Kind::back);
  }
  EXPECT_EQ(silentGos, 0) << "GOs not heard after restarts:" << silences.str();
  EXPECT_EQ(extraLosses, 0);
  const auto closing = Clock::now();
  told = {};
  plugin.reset();
  EXPECT_LT(Clock::now() - closing, std::chrono::seconds(2));
}

}  // namespace
}  // namespace corvane::audiotest
