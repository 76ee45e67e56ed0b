#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/input/action_config.h"
#include "base/state_holder.h"
#include "platform/api/midi_input.h"

namespace corvane {

class PreferenceStore;

// Connects one MIDI input device at a time, remembers it across runs, finds it again when the
// set-up changes, and hands every received message that names an input to the home screen as
// a trigger key ("midi:NOTE:60", "midi:CC:7", "midi:PC:10"). No operation throws: platform
// failures are logged. Loop thread only.
class MidiService {
 public:
  static constexpr const char* kSelectedDeviceKey = "midi_selected_device_id";
  using OnTriggerKey = std::function<void(const std::string& key)>;

  // `platform` null: the machine has no MIDI.
  MidiService(MidiInput* platform, PreferenceStore& prefs, OnTriggerKey onTriggerKey, InputLog log);
  ~MidiService();
  MidiService(const MidiService&) = delete;
  MidiService& operator=(const MidiService&) = delete;

  // Once per instance: subscribes to messages and set-up changes and connects the remembered
  // device when it is listed.
  void initialize();
  bool initialized() const { return _initialized; }
  std::vector<MidiDevice> listDevices();
  void connect(const MidiDevice& device);
  // Disconnects and forgets the remembered device.
  void disconnect();
  void reconnectSaved();
  void saveSelectedDevice(const std::optional<std::string>& id);
  const std::optional<MidiDevice>& connectedDevice() const { return _connected; }
  // Ends the subscriptions and disconnects; the remembered id stays.
  void dispose();

  // The trigger key of one received message (only its first message counts); none for
  // anything that names no input.
  static std::optional<std::string> triggerKeyOf(const std::vector<std::uint8_t>& packet);

 private:
  void onPacket(const std::vector<std::uint8_t>& packet);
  void onSetupChanged();
  void log(const std::string& message);

  MidiInput* _platform;
  PreferenceStore& _prefs;
  OnTriggerKey _onTriggerKey;
  InputLog _log;
  bool _initialized = false;
  std::optional<MidiDevice> _connected;
  Subscription _packets;
  Subscription _setup;
};

}  // namespace corvane
