// The output as a show computer loses it: a card that falls silent or ends, a JACK server
// that is killed and started again, a driver whose stop never returns.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "tests/platform/audio/fake_output_device.h"
#include "tests/platform/audio/player_harness.h"
#include "tests/platform/audio/private_jack_server.h"

namespace corvane::audiotest {
namespace {

using Clock = std::chrono::steady_clock;

// Pumps the loop at the pace of real time until `done` or `boundMs` of loop time; returns
// the loop time it took (boundMs + 1 when it never came).
template <typename Done>
Millis pumpUntil(ManualLoop& loop, Millis boundMs, Done done) {
  for (Millis t = 0; t <= boundMs; t += 10) {
    if (done()) return t;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    loop.advance(10);
  }
  return done() ? boundMs : boundMs + 1;
}

struct Watched {
  std::vector<AudioOutputEvent> outputEvents;
  std::vector<std::string> errors;
  Subscription outputs;
  Subscription playerErrors;
};

class OutputWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(path, sine(48000, 2, 3.0, 440, 0.5f)));
    shortPath = dir.file("short.wav");
    ASSERT_TRUE(writeWav(shortPath, sine(48000, 2, 0.3, 440, 0.5f)));
    plugin = makeMixerAudioPlugin(dir.path(), loop);
    watched.outputs = plugin->onOutputEvent([this](const AudioOutputEvent& e) { watched.outputEvents.push_back(e); });
  }
  void TearDown() override {
    watched = {};
    for (auto& p : players) await(loop, p->dispose());
    players.clear();
    plugin.reset();
  }

  PlatformAudioPlayer& player(const std::string& file) {
    players.push_back(plugin->createPlayer());
    auto& p = *players.back();
    EXPECT_TRUE(await(loop, p.setSource({AudioSource::Kind::File, file})).ok);
    return p;
  }
  bool lost() const {
    return !watched.outputEvents.empty() && watched.outputEvents.back().kind == AudioOutputEvent::Kind::lost;
  }
  bool back() const {
    return !watched.outputEvents.empty() && watched.outputEvents.back().kind == AudioOutputEvent::Kind::back;
  }

  // A sound plays from its start to its end through whatever drives the mixer now.
  void playsWhole(const std::string& file) {
    auto& p = player(file);
    int completions = 0;
    std::vector<Micros> positions;
    auto s1 = p.onComplete([&] { ++completions; });
    auto s2 = p.onPosition([&](Micros at) { positions.push_back(at); });
    ASSERT_TRUE(await(loop, p.resume()).ok);
    pumpUntil(loop, 5000, [&] { return completions > 0; });
    EXPECT_EQ(completions, 1);
    ASSERT_GE(positions.size(), 3u);
    EXPECT_LT(positions.front(), 100'000) << "it starts at its first sample";
    EXPECT_GT(positions.back(), positions.front());
  }

  ManualLoop loop;
  TempFolder dir;
  std::string path;
  std::string shortPath;
  std::shared_ptr<MixerAudioPlugin> plugin;
  std::vector<std::unique_ptr<PlatformAudioPlayer>> players;
  Watched watched;
};

TEST_F(OutputWatch, ACardThatFallsSilentOrEndsStopsTheSoundingPlayersAndTheShowGoesOnInSilence) {
  struct Case {
    const char* name;
    bool ends;  // reports its end, or only stops asking for sound
  };
  for (const Case c : {Case{"falls silent", false}, Case{"ends", true}}) {
    SCOPED_TRACE(c.name);
    auto card = std::make_shared<FakeOutputDevice>("fake card");
    plugin->runtime().useOutput(card, false);
    watched.outputEvents.clear();
    auto& sounding = player(path);
    auto& waiting = player(path);
    std::vector<std::string> errors;
    auto e1 = sounding.onError([&](const std::string& why) { errors.push_back(why); });
    auto e2 = waiting.onError([&](const std::string& why) { errors.push_back("waiting: " + why); });
    ASSERT_TRUE(await(loop, sounding.resume()).ok);
    pumpUntil(loop, 200, [] { return false; });
    EXPECT_TRUE(plugin->runtime().outputOpen());

    if (c.ends) {
      card->reportEnd("the output stream ended");
    } else {
      card->fallSilent();
    }
    const Millis took = pumpUntil(loop, 2000, [&] { return lost(); });
    ASSERT_TRUE(lost());
    EXPECT_LE(took, 500);
    EXPECT_EQ(watched.outputEvents.back().output, "fake card");
    ASSERT_EQ(errors.size(), 1u) << "only the sounding player ends";
    EXPECT_EQ(errors[0].rfind("audio output lost: fake card", 0), 0u) << errors[0];
    EXPECT_EQ(sounding.state(), PlayerState::stopped);
    EXPECT_EQ(waiting.state(), PlayerState::stopped);
    EXPECT_FALSE(plugin->runtime().outputOpen());
    EXPECT_NE(plugin->outputDescription().find("silent"), std::string::npos);
    EXPECT_EQ(plugin->outputProblem(), watched.outputEvents.back());
    // Nothing tries to reopen an output nobody asked the system for.
    pumpUntil(loop, 600, [] { return false; });
    EXPECT_EQ(watched.outputEvents.size(), 1u);

    // The show keeps its timing: the next GO runs its course in silence.
    playsWhole(shortPath);
  }
}

TEST_F(OutputWatch, ADriverWhoseStopNeverReturnsIsLeftBehindAndTheRuntimeStillCloses) {
  auto card = std::make_shared<FakeOutputDevice>("stuck card");
  card->hangOnStop();
  const auto handle = card->stopHandle();
  plugin->runtime().useOutput(card, false);
  card.reset();
  const int abandoned = OutputDevice::abandonedStops();
  const auto start = Clock::now();
  plugin.reset();
  const auto took = Clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  EXPECT_GE(took, OutputDevice::kStopBound - std::chrono::milliseconds(50)) << "it waited for the driver first";
  EXPECT_EQ(OutputDevice::abandonedStops(), abandoned + 1);
  FakeOutputDevice::releaseStop(handle);
}

TEST_F(OutputWatch, KillingTheJackServerEndsTheSoundingCueAndItsReturnBringsTheOutputBackByItself) {
  if (!PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
  PrivateJackServer server;
  ASSERT_TRUE(server.start()) << "the private JACK server " << server.name() << " did not answer";
  std::string error;
  ASSERT_TRUE(plugin->openOutput({"system (JACK Audio Connection Kit)", 48000, 256}, &error)) << error;
  EXPECT_NE(plugin->outputDescription().find("JACK"), std::string::npos) << plugin->outputDescription();

  auto& sounding = player(path);
  std::vector<std::string> errors;
  auto e1 = sounding.onError([&](const std::string& why) { errors.push_back(why); });
  std::vector<Micros> positions;
  auto p1 = sounding.onPosition([&](Micros at) { positions.push_back(at); });
  ASSERT_TRUE(await(loop, sounding.resume()).ok);
  pumpUntil(loop, 2000, [&] { return !positions.empty() && positions.back() > 100'000; });
  ASSERT_FALSE(positions.empty());
  ASSERT_GT(positions.back(), 100'000) << "the server's callbacks render the cue";

  server.kill();
  const Millis noticed = pumpUntil(loop, 3000, [&] { return lost(); });
  ASSERT_TRUE(lost());
  EXPECT_LE(noticed, 500);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("JACK"), std::string::npos) << errors[0];
  EXPECT_EQ(sounding.state(), PlayerState::stopped);

  ASSERT_TRUE(server.start());
  const Millis reopened = pumpUntil(loop, 8000, [&] { return back(); });
  ASSERT_TRUE(back()) << "the output never came back";
  EXPECT_LE(reopened, 6000);
  EXPECT_TRUE(plugin->runtime().outputOpen());
  EXPECT_NE(watched.outputEvents.back().output.find("JACK"), std::string::npos);
  EXPECT_FALSE(plugin->outputProblem());
  playsWhole(shortPath);
}

}  // namespace
}  // namespace corvane::audiotest
