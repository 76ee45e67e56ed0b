// The output as a show computer loses it: a card that falls silent or ends, a JACK server
// that is killed and started again, a driver whose stop never returns.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "tests/platform/audio/fake_output_device.h"
#include "tests/platform/audio/player_harness.h"
#include "tests/platform/audio/private_jack_server.h"
#include "tests/support/pump_until.h"

namespace corvane::audiotest {
namespace {

using Clock = std::chrono::steady_clock;

using testing::pumpUntil;

// Opens that answer only when the test says, output by output: with a stand-in card, or
// refused with a reason. Until then the opening thread waits, as in a frozen sound server.
class HeldOpens {
 public:
  // Later opens of `name` answer at once, and any that waits answers now.
  void answer(const std::string& name, std::optional<std::string> refusal = std::nullopt) {
    std::lock_guard lock(_mutex);
    _answers[name] = std::move(refusal);
    _changed.notify_all();
  }
  int calls(const std::string& name) const {
    std::lock_guard lock(_mutex);
    auto it = _calls.find(name);
    return it == _calls.end() ? 0 : it->second;
  }
  static OutputOpener opener(std::shared_ptr<HeldOpens> held) {
    return [held](const AudioDeviceSettings& settings, std::string* error) -> std::unique_ptr<OutputDevice> {
      std::unique_lock lock(held->_mutex);
      ++held->_calls[settings.deviceName];
      held->_changed.wait(lock, [&] { return held->_answers.count(settings.deviceName) > 0; });
      const auto& refusal = held->_answers[settings.deviceName];
      if (!refusal) return std::make_unique<FakeOutputDevice>(settings.deviceName);
      if (error) *error = *refusal;
      return nullptr;
    };
  }

 private:
  mutable std::mutex _mutex;
  std::condition_variable _changed;
  std::map<std::string, std::optional<std::string>> _answers;
  std::map<std::string, int> _calls;
};

struct Watched {
  std::vector<AudioOutputEvent> outputEvents;
  std::vector<Millis> toldAt;  // the loop's time of each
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
    longPath = dir.file("long.wav");
    ASSERT_TRUE(writeWav(longPath, sine(48000, 2, 10.0, 440, 0.5f)));
    usePlugin({});
  }
  void TearDown() override {
    dropPlugin();
    // Opens still held answer, and their threads end.
    for (const char* name : {"", "late card", "stuck card"}) held->answer(name, "the test is over");
  }

  // A fresh plug-in whose outputs open through `open` (null: the system's).
  void usePlugin(OutputOpener open) {
    dropPlugin();
    MixerAudioPlugin::Options o;
    o.loop = &loop;
    o.assetsFolder = dir.path();
    o.openDevice = std::move(open);
    plugin = std::make_shared<MixerAudioPlugin>(std::move(o));
    watched.outputs = plugin->onOutputEvent([this](const AudioOutputEvent& e) {
      watched.outputEvents.push_back(e);
      watched.toldAt.push_back(loop.now());
    });
  }
  void dropPlugin() {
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
  std::string longPath;
  std::shared_ptr<MixerAudioPlugin> plugin;
  std::vector<std::unique_ptr<PlatformAudioPlayer>> players;
  Watched watched;
  std::shared_ptr<HeldOpens> held = std::make_shared<HeldOpens>();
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
    const Millis took = pumpUntil(loop, 2000, [&] { return lost(); }).took;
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

// The output's first open as a sound server that answers late, or refuses: openOutput
// returns at once and a GO made meanwhile keeps its timing on the silent clock. The missing
// notice comes with the refusal, or at the bound when none came; the open goes on, and the
// card it brings is taken and told back with the GO still on its course. After a refusal the
// output is tried again by itself.
TEST_F(OutputWatch, AFirstOpenThatAnswersLateOrRefusesHoldsUpNothingAndItsCardIsTakenWhenItComes) {
  struct Case {
    const char* name;
    Millis answerAt;  // loop time after openOutput
    bool refused;
  };
  const Millis bound = MixerRuntime::kOpenBound.count();
  const auto never = [] { return false; };
  for (const Case c : {Case{"a card in time", 500, false}, Case{"refused in time", 500, true},
                       Case{"a card after the bound", bound + 500, false},
                       Case{"refused after the bound", bound + 500, true}}) {
    SCOPED_TRACE(c.name);
    held = std::make_shared<HeldOpens>();
    // A reopen tries the system's default after the card asked for: there is none.
    held->answer("", "no default output");
    usePlugin(HeldOpens::opener(held));
    const auto called = Clock::now();
    const Millis opened = loop.now();
    std::string error;
    EXPECT_TRUE(plugin->openOutput({"late card", 48000, 256}, &error)) << error;
    // Waiting for the drivers it would take the whole bound: this only catches that.
    EXPECT_LT(Clock::now() - called, MixerRuntime::kOpenBound / 3);
    EXPECT_TRUE(plugin->runtime().opening());
    EXPECT_NE(plugin->outputDescription().find("silent"), std::string::npos);

    auto& go = player(longPath);
    std::vector<Micros> positions;
    auto p1 = go.onPosition([&](Micros at) { positions.push_back(at); });
    ASSERT_TRUE(await(loop, go.resume()).ok);
    const auto goReal = Clock::now();
    const Millis goLoop = loop.now();
    // Where the GO stands now against the clocks: on its course, neither held nor restarted.
    const auto onCourse = [&] {
      ASSERT_FALSE(positions.empty());
      const Micros real = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - goReal).count();
      EXPECT_GE(positions.back(), (loop.now() - goLoop - 250) * 1000);
      EXPECT_LE(positions.back(), real + 250'000);
      EXPECT_EQ(go.state(), PlayerState::playing);
    };

    pumpUntil(loop, c.answerAt - (loop.now() - opened), never);
    if (c.answerAt > bound) {
      ASSERT_EQ(watched.outputEvents.size(), 1u);
      EXPECT_EQ(watched.outputEvents[0],
                (AudioOutputEvent{AudioOutputEvent::Kind::missing, "late card",
                                  "the audio output did not answer within 3 s"}));
      EXPECT_EQ(watched.toldAt[0] - opened, bound);
      EXPECT_TRUE(plugin->runtime().opening()) << "the open goes on";
      onCourse();
    } else {
      EXPECT_TRUE(watched.outputEvents.empty());
    }
    held->answer("late card", c.refused ? std::optional<std::string>("no such card") : std::nullopt);
    ASSERT_TRUE(pumpUntil(loop, 2000, [&] { return !plugin->runtime().opening(); }));

    if (c.refused) {
      ASSERT_EQ(watched.outputEvents.size(), 1u) << "a late refusal tells nothing new";
      EXPECT_EQ(watched.outputEvents[0].kind, AudioOutputEvent::Kind::missing);
      if (c.answerAt < bound) {
        EXPECT_EQ(watched.outputEvents[0].reason, "no such card");
      }
      EXPECT_FALSE(plugin->runtime().outputOpen());
      ASSERT_TRUE(pumpUntil(loop, 1500, [&] { return held->calls("late card") > 1; })) << "never tried again";
      held->answer("late card");
    }
    ASSERT_TRUE(pumpUntil(loop, 5000, [&] { return plugin->runtime().outputOpen(); }));
    EXPECT_EQ(plugin->outputDescription(), "late card");
    if (watched.outputEvents.empty()) {
      EXPECT_EQ(held->calls("late card"), 1);
    } else {
      ASSERT_TRUE(back());
      EXPECT_EQ(watched.outputEvents.back().output, "late card");
      EXPECT_FALSE(plugin->outputProblem());
    }
    // The card plays the GO on from where the silent clock had it.
    onCourse();
    const Micros taken = positions.back();
    pumpUntil(loop, 300, never);
    EXPECT_GT(positions.back(), taken + 100'000);
    onCourse();
  }
}

// A second openOutput (a settings change) overtakes one that has not answered: that one's
// bound runs out unseen, and the card it brings later is closed, not taken.
TEST_F(OutputWatch, ASecondOpenOvertakesOneThatHasNotAnswered) {
  usePlugin(HeldOpens::opener(held));
  held->answer("late card");
  std::string error;
  ASSERT_TRUE(plugin->openOutput({"stuck card", 48000, 256}, &error)) << error;
  ASSERT_TRUE(plugin->openOutput({"late card", 48000, 256}, &error)) << error;
  ASSERT_TRUE(pumpUntil(loop, 2000, [&] { return plugin->runtime().outputOpen(); }));
  held->answer("stuck card");
  pumpUntil(loop, MixerRuntime::kOpenBound.count() + 500, [] { return false; });
  EXPECT_EQ(held->calls("stuck card"), 1);
  EXPECT_TRUE(watched.outputEvents.empty());
  EXPECT_EQ(plugin->outputDescription(), "late card");
  EXPECT_TRUE(plugin->runtime().outputOpen());
}

TEST_F(OutputWatch, KillingTheJackServerEndsTheSoundingCueAndItsReturnBringsTheOutputBackByItself) {
  if (!PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
  PrivateJackServer server;
  ASSERT_TRUE(server.start()) << "the private JACK server " << server.name() << " did not answer";
  std::string error;
  ASSERT_TRUE(plugin->openOutput({"system (JACK Audio Connection Kit)", 48000, 256}, &error)) << error;
  ASSERT_TRUE(pumpUntil(loop, 5000, [&] { return !plugin->runtime().opening(); }));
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
  const Millis noticed = pumpUntil(loop, 3000, [&] { return lost(); }).took;
  ASSERT_TRUE(lost());
  EXPECT_LE(noticed, 500);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("JACK"), std::string::npos) << errors[0];
  EXPECT_EQ(sounding.state(), PlayerState::stopped);

  ASSERT_TRUE(server.start());
  const Millis reopened = pumpUntil(loop, 8000, [&] { return back(); }).took;
  ASSERT_TRUE(back()) << "the output never came back";
  EXPECT_LE(reopened, 6000);
  EXPECT_TRUE(plugin->runtime().outputOpen());
  EXPECT_NE(watched.outputEvents.back().output.find("JACK"), std::string::npos);
  EXPECT_FALSE(plugin->outputProblem());
  playsWhole(shortPath);
}

}  // namespace
}  // namespace corvane::audiotest
