#include <gtest/gtest.h>

#include <rtmidi/RtMidi.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/devices/input/midi_config_manager.h"
#include "app/devices/input/midi_service.h"
#include "app/settings/midi_sheet_model.h"
#include "base/async.h"
#include "platform/midi/rtmidi_input.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// Virtual time for our own steps; what RtMidi's thread posts is waited for, with a limit.
class JackInbox final : public Loop {
 public:
  void post(std::function<void()> fn) override { _manual.post(std::move(fn)); }
  Timer after(Millis d, std::function<void()> fn) override { return _manual.after(d, std::move(fn)); }
  Timer every(Millis i, std::function<void()> fn) override { return _manual.every(i, std::move(fn)); }
  void cancel(TimerId id) override { _manual.cancel(id); }
  bool isActive(TimerId id) const override { return _manual.isActive(id); }
  Millis now() const override { return _manual.now(); }
  Millis wallNow() const override { return _manual.wallNow(); }
  void postFromAnyThread(std::function<void()> fn) override {
    std::lock_guard lock(_mutex);
    _inbox.push_back(std::move(fn));
    _arrived.notify_all();
  }
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    _manual.runUntilIdle();
    while (!done()) {
      std::deque<std::function<void()>> batch;
      {
        std::unique_lock lock(_mutex);
        if (!_arrived.wait_until(lock, deadline, [this] { return !_inbox.empty(); })) return done();
        batch.swap(_inbox);
      }
      for (auto& fn : batch) fn();
      _manual.runUntilIdle();
    }
    return true;
  }
  void idle() { _manual.runUntilIdle(); }

 private:
  ManualLoop _manual;
  std::mutex _mutex;
  std::condition_variable _arrived;
  std::deque<std::function<void()>> _inbox;
};

// Through a real JACK server (its dummy driver in the test session): the sheet captures the
// pedal's note, the note is bound to GO, and the next press runs GO. Skipped without JACK.
TEST(MidiLearnThroughJack, PressIsBoundAndTheNextPressRunsTheAction) {
  JackInbox loop;
  RtMidiInput input(loop, RtMidiInput::Backend::Jack);
  loop.runUntil([&] { return input.settled(); }, std::chrono::seconds(10));
  if (!input.available()) GTEST_SKIP() << "no JACK server: " << input.unavailableReason();
  RtMidiOut pedal(RtMidi::UNIX_JACK, "corvane-settings-pedal");
  pedal.openVirtualPort("pedal");
  // The list comes from the input's own thread.
  input.pollNow();
  const auto listed = [&] {
    for (const auto& d : input.devices())
      if (d.id.find("corvane-settings-pedal") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(loop.runUntil(listed, std::chrono::seconds(5)));

  MemoryPreferenceStore prefs;
  MidiConfigManager manager(loop, prefs);
  int goPresses = 0;
  // The home screen's routing of a MIDI key: a waiting capture first, else its binding.
  MidiService service(
      &input, prefs,
      [&](const std::string& key) {
        if (manager.listening()) {
          manager.completeCapture(key);
          return;
        }
        if (const ActionConfig* config = manager.configFor(key); config && configValue(*config, "type") == "go")
          ++goPresses;
      },
      {});
  service.initialize();
  MidiSheetModel sheet({&manager, &service, {}, {}});
  sheet.loadDevices();
  const MidiDevice* found = nullptr;
  for (const auto& d : sheet.devices())
    if (d.id.find("corvane-settings-pedal") != std::string::npos) found = &d;
  ASSERT_TRUE(found);
  sheet.toggleDevice(*found);
  ASSERT_TRUE(sheet.isConnected(*found));

  spawn(sheet.captureAction("go"));
  ASSERT_TRUE(manager.listening());
  // The server makes the connection asynchronously: press until the capture takes it.
  std::vector<unsigned char> noteOn{0x90, 64, 100};
  bool captured = false;
  for (int attempt = 0; attempt < 50 && !captured; ++attempt) {
    pedal.sendMessage(&noteOn);
    captured = loop.runUntil([&] { return !sheet.capturing(); }, std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(captured);
  EXPECT_EQ(sheet.mappedKeyFor("go"), std::optional<std::string>("midi:NOTE:64"));
  EXPECT_EQ(goPresses, 0) << "the learning press runs nothing";

  pedal.sendMessage(&noteOn);
  ASSERT_TRUE(loop.runUntil([&] { return goPresses == 1; }, std::chrono::seconds(5)));

  // A capture left waiting by a closed sheet would swallow the next press.
  spawn(sheet.captureAction("stop"));
  sheet.close();
  loop.idle();
  pedal.sendMessage(&noteOn);
  ASSERT_TRUE(loop.runUntil([&] { return goPresses == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(sheet.mappedKeyFor("stop"), std::nullopt);
  service.dispose();
}

}  // namespace
}  // namespace corvane
