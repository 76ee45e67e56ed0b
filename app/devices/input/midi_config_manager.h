#pragma once

#include <optional>
#include <string>

#include "app/devices/input/action_config.h"
#include "base/loop.h"
#include "base/one_shot.h"
#include "base/task.h"

namespace corvane {

class PreferenceStore;

// The MIDI mappings ("midi:NOTE:60" -> {"type": "go"}) and the capture the MIDI sheet waits
// on. Persists under "midi_button_config". Loop thread only.
class MidiConfigManager {
 public:
  static constexpr const char* kConfigKey = "midi_button_config";

  MidiConfigManager(Loop& loop, PreferenceStore& prefs);

  // Failures are logged, never thrown.
  void load(const InputLog& log);
  void save(const InputLog& log);

  ActionConfigMap configs() const { return _configs; }
  const ActionConfig* configFor(const std::string& key) const { return _configs.find(key); }
  void setConfig(const std::string& key, ActionConfig config) { _configs.set(key, std::move(config)); }
  void removeConfig(const std::string& key) { _configs.remove(key); }

  bool listening() const { return _listening; }
  // Yields the next MIDI key; fails with std::runtime_error("cancelled") when cancelled.
  Task<std::string> startCapture();
  void completeCapture(const std::string& key);
  void cancelCapture();

 private:
  Loop& _loop;
  PreferenceStore& _prefs;
  ActionConfigMap _configs;
  std::optional<OneShot<std::string>> _capture;
  bool _listening = false;
};

}  // namespace corvane
