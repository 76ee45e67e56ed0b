/*
 * Runs RtMidiInput with a forced JACK or ALSA backend and follows a note from a sending client
 * through MidiService to a key string. Steps from RtMidi's thread are queued in a ThreadedInbox
 * and run only when the test thread calls runUntil, so the input's posted steps and the assertions
 * share one thread. The JACK test needs a running server and skips itself without one.
 */
#include <gtest/gtest.h>

#include <rtmidi/RtMidi.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/devices/input/midi_service.h"
#include "platform/midi/rtmidi_input.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// Virtual time for our own timers; steps posted from RtMidi's thread are waited for on a
// condition, with a limit, since they come from a real server.
class ThreadedInbox final : public Loop {
 public:
  void post(std::function<void()> fn) override { _manual.post(std::move(fn)); }
  Timer after(Millis d, std::function<void()> fn) override { return _manual.after(d, std::move(fn)); }
  Timer every(Millis i, std::function<void()> fn) override { return _manual.every(i, std::move(fn)); }
  void cancel(TimerId id) override { _manual.cancel(id); }
  bool isActive(TimerId id) const override { return _manual.isActive(id); }
  Millis now() const override { return _manual.now(); }
  Millis wallNow() const override { return _manual.wallNow(); }
  // This only queues the step under the lock. The other overrides go to _manual without a lock, so
  // they belong to the test thread.
  void postFromAnyThread(std::function<void()> fn) override {
    std::lock_guard lock(_mutex);
    _inbox.push_back(std::move(fn));
    _arrived.notify_all();
  }
  // Runs what arrives until `done` holds or the limit passes.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The deadline is fixed once, so time spent waiting for earlier batches counts against the
    // limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::deque<std::function<void()>> batch;
      {
        std::unique_lock lock(_mutex);
        // When time runs out, `done` is asked once more with _mutex still held, so it must not
        // call postFromAnyThread. A `done` that stays false turns the call into a plain wait that
        // runs whatever arrives.
        if (!_arrived.wait_until(lock, deadline, [this] { return !_inbox.empty(); })) return done();
        // Swapping the queue out lets the steps run without the lock, so a step may post another
        // one, which waits for the next round.
        batch.swap(_inbox);
      }
      for (auto& fn : batch) fn();
      _manual.runUntilIdle();
    }
    return true;
  }

 private:
  ManualLoop _manual;
  std::mutex _mutex;
  std::condition_variable _arrived;
  std::deque<std::function<void()>> _inbox;
};

TEST(RtMidiInput, ANoteFromAJackClientReachesTheServiceAsATriggerKey) {
  ThreadedInbox loop;
  RtMidiInput input(loop, RtMidiInput::Backend::Jack);
  EXPECT_FALSE(input.settled()) << "the server's first answer comes as a posted step";
  loop.runUntil([&] { return input.settled(); });
  if (input.backendName().empty()) GTEST_SKIP() << "no JACK server";
  EXPECT_EQ(input.backendName(), "JACK");
  // The first list arrives on its own.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(300));

  // Counting starts after the first list was taken in, so the sender's new port is the one change
  // expected.
  int setupChanges = 0;
  Subscription setup = input.onSetupChanged([&] { ++setupChanges; });
  RtMidiOut sender(RtMidi::UNIX_JACK, "corvane-test-sender");
  sender.openVirtualPort("pedal");
  input.pollNow();
  EXPECT_TRUE(loop.runUntil([&] { return setupChanges == 1; }));
  input.pollNow();
  loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(setupChanges, 1) << "an unchanged list is no change";

  std::string pedalId;
  for (const auto& d : input.devices()) {
    if (d.id.find("corvane-test-sender") != std::string::npos) pedalId = d.id;
  }
  ASSERT_FALSE(pedalId.empty());

  MemoryPreferenceStore prefs;
  prefs.setText("midi_selected_device_id", pedalId);
  std::vector<std::string> keys;
  MidiService service(&input, prefs, [&](const std::string& k) { keys.push_back(k); }, {});
  // The saved id must be in the store before this call, which connects that device at once: no
  // posted step runs before the check below.
  service.initialize();
  ASSERT_TRUE(service.connectedDevice());
  EXPECT_EQ(service.connectedDevice()->id, pedalId);

  // The connection is made by the server asynchronously; resend until it is through.
  bool through = false;
  for (int attempt = 0; attempt < 50 && !through; ++attempt) {
    // 0x92 is a note-on on the third channel, with note 60 and velocity 100. The key names the
    // note and not the channel. Fifty tries of 200 ms give the connection about 10 s.
    std::vector<unsigned char> noteOn{0x92, 60, 100};
    sender.sendMessage(&noteOn);
    through = loop.runUntil([&] { return !keys.empty(); }, std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(through);
  EXPECT_EQ(keys.front(), "midi:NOTE:60");

  keys.clear();
  // The note-off is sent before the controller message, so a key made from it would show up in the
  // list compared below.
  std::vector<unsigned char> noteOff{0x82, 60, 0};
  std::vector<unsigned char> cc{0xB0, 7, 100};
  sender.sendMessage(&noteOff);
  sender.sendMessage(&cc);
  ASSERT_TRUE(loop.runUntil([&] { return !keys.empty(); }));
  EXPECT_EQ(keys, (std::vector<std::string>{"midi:CC:7"}));
  service.dispose();
}

TEST(RtMidiInput, WithoutItsBackendItReportsNoMidi) {
  ThreadedInbox loop;
  // The sequencer forced: its absence is final, as a JACK server's is not (it may come).
  RtMidiInput input(loop, RtMidiInput::Backend::Alsa);
  // No runUntil comes first: with ALSA forced, the answer is known when the constructor returns.
  ASSERT_TRUE(input.settled());
  if (input.available()) {
    EXPECT_EQ(input.backendName(), "ALSA");
    EXPECT_TRUE(input.unavailableReason().empty());
  } else {
    // rfind from position 0 matches only at the start, so this asks for the prefix.
    EXPECT_EQ(input.unavailableReason().rfind("no MIDI", 0), 0u);
    EXPECT_TRUE(input.devices().empty());
    EXPECT_THROW(input.connect({"x", "x"}), std::runtime_error);
  }
}

}  // namespace
}  // namespace corvane
