// The sound server as a show computer loses it, with both of our clients on it: the output and
// the MIDI input. It is killed and started again, and frozen with SIGSTOP, while cues play and
// the MIDI list is polled.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "app/devices/input/midi_service.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "platform/midi/jack_midi_supervisor.h"
#include "platform/midi/rtmidi_input.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/platform/audio/jack_test_clients.h"
#include "tests/platform/audio/player_harness.h"
#include "tests/platform/audio/private_jack_server.h"
#include "tests/platform/midi/jack_midi_sender.h"
#include "tests/support/pump_until.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

using audiotest::PrivateJackServer;
using Clock = std::chrono::steady_clock;

using corvane::testing::pumpUntil;

const AudioDeviceSettings kJackOutput{"system (JACK Audio Connection Kit)", 48000, 256};

class JackRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
    server = std::make_unique<PrivateJackServer>();
    tone = dir.file("tone.wav");
    ASSERT_TRUE(audiotest::writeWav(tone, audiotest::sine(48000, 2, 4.0, 440, 0.5f)));
  }
  void TearDown() override {
    for (auto& p : players) audiotest::await(loop, p->dispose());
    players.clear();
  }

  // The mixer plug-in, every output event it tells kept in `events`.
  void makePlugin() {
    plugin = makeMixerAudioPlugin(dir.path(), loop);
    outputs = plugin->onOutputEvent([this](const AudioOutputEvent& e) { events.push_back(e); });
  }
  // The plug-in with the server's output open. The open answers on a thread of its own; one
  // refused on a busy machine is tried again by itself, as it is in the show.
  void openJackOutput() {
    makePlugin();
    std::string error;
    ASSERT_TRUE(plugin->openOutput(kJackOutput, &error)) << error;
    ASSERT_TRUE(pumpUntil(loop, 8000, [&] { return plugin->runtime().outputOpen(); }))
        << (events.empty() ? std::string("no answer") : events.back().reason);
    if (!events.empty()) std::fprintf(stderr, "the first open was refused: %s\n", events.front().reason.c_str());
    events.clear();
  }

  // A cue started as GO starts one: it must get going through whatever output plays now.
  void go() {
    players.push_back(plugin->createPlayer());
    auto& p = *players.back();
    ASSERT_TRUE(audiotest::await(loop, p.setSource({AudioSource::Kind::File, tone})).ok);
    ASSERT_TRUE(audiotest::await(loop, p.resume()).ok);
  }

  // Until the service hands over the sender's note as its key.
  bool noteArrives(miditest::JackMidiSender& sender, const std::vector<std::string>& keys, Millis boundMs) {
    const std::size_t before = keys.size();
    for (Millis t = 0; t <= boundMs; t += 50) {
      sender.send(0x90, 60, 100);
      if (pumpUntil(loop, 50, [&] { return keys.size() > before; })) return keys.back() == "midi:NOTE:60";
    }
    return false;
  }

  ManualLoop loop;
  corvane::testing::TempFolder dir;
  std::string tone;
  std::unique_ptr<PrivateJackServer> server;
  std::vector<std::unique_ptr<PlatformAudioPlayer>> players;
  std::shared_ptr<MixerAudioPlugin> plugin;
  std::vector<AudioOutputEvent> events;
  Subscription outputs;
};

// Twenty kills and restarts with cues started in every round and the MIDI list polled all
// along: the output and the MIDI input come back by themselves each time (within 6 s), a cue
// started then is heard at the output port, the pedal's note is a key again, and nothing
// crashes. The input ends inside its bound at the end.
TEST_F(JackRestart, OutputAndMidiComeBackAfterEveryRestartAndAPedalNoteIsAKeyAgain) {
  ASSERT_TRUE(server->start());
  ASSERT_NO_FATAL_FAILURE(openJackOutput());

  auto input = std::make_unique<RtMidiInput>(loop);
  ASSERT_TRUE(pumpUntil(loop, 3000, [&] { return input->settled(); }));
  ASSERT_EQ(input->backendName(), "JACK");
  MemoryPreferenceStore prefs;
  std::vector<std::string> keys;
  MidiService service(input.get(), prefs, [&](const std::string& k) { keys.push_back(k); }, {});
  auto pedal = std::make_unique<miditest::JackMidiSender>("corvane-restart-pedal");
  ASSERT_TRUE(pedal->ok());
  prefs.setText(MidiService::kSelectedDeviceKey, pedal->portName());
  service.initialize();
  ASSERT_TRUE(noteArrives(*pedal, keys, 3000)) << "no note before the first kill";

  const auto back = [&] { return !events.empty() && events.back().kind == AudioOutputEvent::Kind::back; };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    go();
    pumpUntil(loop, 100, [] { return false; });
    server->kill();
    // The input lists nothing once its host saw the server go.
    ASSERT_TRUE(pumpUntil(loop, 3000, [&] { return input->devices().empty(); }));
    ASSERT_TRUE(pumpUntil(loop, 3000, [&] { return !plugin->runtime().outputOpen(); }));
    ASSERT_TRUE(pumpUntil(loop, 3000, [&] { return pedal->dead(); }));
    pedal.reset();
    ASSERT_TRUE(server->start());
    pedal = std::make_unique<miditest::JackMidiSender>("corvane-restart-pedal");
    ASSERT_TRUE(pedal->ok());
    const auto restarted = Clock::now();
    EXPECT_TRUE(noteArrives(*pedal, keys, 6000)) << "the MIDI input did not come back";
    ASSERT_TRUE(pumpUntil(loop, 6000, [&] { return back(); })) << "the output did not come back";
    EXPECT_LT(Clock::now() - restarted, std::chrono::seconds(6));
    // Back means heard: the cue started now plays at our port.
    go();
    pumpUntil(loop, 50, [] { return false; });
    const auto heard = audiotest::recordPort("Corvane:out_1", 0.2, dir.file("heard.f32"));
    ASSERT_TRUE(heard) << "nothing to record at the output port";
    EXPECT_GT(heard->rms(), 0.1) << "the output came back silent";
  }
  go();
  service.dispose();
  const auto closing = Clock::now();
  input.reset();
  EXPECT_LT(Clock::now() - closing, JackMidiSupervisor::kCloseBound + std::chrono::milliseconds(100));
  for (auto& p : players) audiotest::await(loop, p->dispose());
  players.clear();
  plugin.reset();
}

// Soon after the output came back, the server's graph stalls for longer than a live output's
// stall bound (here: frozen for 0.6 s): the cue that plays goes on and no loss is told. A
// stall that lasts is a loss as before, and the output comes back after it.
TEST_F(JackRestart, AShortStallSoonAfterAReopenEndsNoCueAndALongOneIsALossAsBefore) {
  ASSERT_TRUE(server->start());
  ASSERT_NO_FATAL_FAILURE(openJackOutput());
  const auto last = [&] { return events.empty() ? std::optional<AudioOutputEvent::Kind>() : events.back().kind; };
  server->kill();
  ASSERT_TRUE(pumpUntil(loop, 3000, [&] { return last() == AudioOutputEvent::Kind::lost; }));
  ASSERT_TRUE(server->start());
  ASSERT_TRUE(pumpUntil(loop, 6000, [&] { return last() == AudioOutputEvent::Kind::back; }));

  go();
  std::vector<std::string> errors;
  auto failed = players.back()->onError([&](const std::string& why) { errors.push_back(why); });
  pumpUntil(loop, 200, [] { return false; });
  const std::size_t told = events.size();
  server->freeze();
  pumpUntil(loop, 600, [] { return false; });
  server->thaw();
  pumpUntil(loop, 1500, [] { return false; });
  EXPECT_EQ(events.size(), told) << "a short stall was told as a loss";
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(players.back()->state(), PlayerState::playing);

  // Frozen for good: lost (after the longer bound while the reopen is recent), then back.
  server->freeze();
  EXPECT_TRUE(pumpUntil(loop, 3000, [&] { return last() == AudioOutputEvent::Kind::lost; }));
  EXPECT_EQ(errors.size(), 1u) << "the cue ends with its output";
  server->thaw();
  EXPECT_TRUE(pumpUntil(loop, 10000, [&] { return last() == AudioOutputEvent::Kind::back; }));
  for (auto& p : players) audiotest::await(loop, p->dispose());
  players.clear();
}

// No server when the input starts (or one that refused its first open) on a machine with no
// sequencer either: the input waits with no devices rather than being without MIDI for the
// rest of the show, and takes the server, and the saved pedal, once it answers.
TEST_F(JackRestart, AServerThatComesAfterTheFirstRefusedOpenIsTakenWhenThereIsNoSequencer) {
  auto input = std::make_unique<RtMidiInput>(loop);
  ASSERT_TRUE(pumpUntil(loop, 3000, [&] { return input->settled(); }));
  if (input->backendName() == "ALSA") GTEST_SKIP() << "this machine's sequencer serves the input";
  EXPECT_TRUE(input->available()) << input->unavailableReason();
  EXPECT_TRUE(input->devices().empty());
  MemoryPreferenceStore prefs;
  std::vector<std::string> keys;
  MidiService service(input.get(), prefs, [&](const std::string& k) { keys.push_back(k); }, {});
  prefs.setText(MidiService::kSelectedDeviceKey, "corvane-late-pedal:out");
  service.initialize();
  pumpUntil(loop, 1500, [] { return false; });

  ASSERT_TRUE(server->start());
  miditest::JackMidiSender pedal("corvane-late-pedal");
  ASSERT_TRUE(pedal.ok());
  EXPECT_TRUE(noteArrives(pedal, keys, 6000)) << "the input never took the server that came";
  EXPECT_EQ(input->backendName(), "JACK");
  service.dispose();
}

// A server frozen with SIGSTOP before we start: the input is made at once (no call waits for
// the server on the loop), the output reports itself missing within its bound, and once the
// server runs again both come back by themselves. Frozen again, the input and the output
// still end within 2 s.
TEST_F(JackRestart, AFrozenServerHoldsUpNeitherTheStartNorTheEndAndBothComeBackWhenItRuns) {
  ASSERT_TRUE(server->start());
  server->freeze();
  makePlugin();

  auto started = Clock::now();
  auto input = std::make_unique<RtMidiInput>(loop);
  // Held by the frozen server it would not come back at all: the bound is only room for a
  // busy machine.
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1000));
  EXPECT_TRUE(input->available()) << "absent until the server answers, not missing for good";
  EXPECT_TRUE(input->devices().empty());
  MemoryPreferenceStore prefs;
  std::vector<std::string> keys;
  MidiService service(input.get(), prefs, [&](const std::string& k) { keys.push_back(k); }, {});
  prefs.setText(MidiService::kSelectedDeviceKey, "corvane-frozen-pedal:out");
  service.initialize();

  started = Clock::now();
  std::string error;
  EXPECT_TRUE(plugin->openOutput(kJackOutput, &error)) << error;
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1000)) << "the open waited for the frozen server";
  EXPECT_TRUE(pumpUntil(loop, 3500, [&] { return !events.empty(); }));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, AudioOutputEvent::Kind::missing);
  pumpUntil(loop, 500, [] { return false; });
  EXPECT_FALSE(input->settled());

  server->thaw();
  ASSERT_TRUE(pumpUntil(loop, 6000, [&] { return input->settled(); }));
  EXPECT_EQ(input->backendName(), "JACK");
  miditest::JackMidiSender pedal("corvane-frozen-pedal");
  ASSERT_TRUE(pedal.ok());
  EXPECT_TRUE(noteArrives(pedal, keys, 6000)) << "the saved pedal was not connected once it was listed";
  EXPECT_TRUE(pumpUntil(loop, 8000, [&] {
    return !events.empty() && events.back().kind == AudioOutputEvent::Kind::back;
  })) << "the output did not come back";
  go();
  pumpUntil(loop, 200, [] { return false; });

  server->freeze();
  service.dispose();
  for (auto& p : players) audiotest::await(loop, p->dispose());
  players.clear();
  const auto closing = Clock::now();
  input.reset();
  plugin.reset();
  EXPECT_LT(Clock::now() - closing, std::chrono::seconds(2));
  server->thaw();
}

}  // namespace
}  // namespace corvane
