#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/devices/input/action_config.h"
#include "base/loop.h"
#include "base/one_shot.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class PreferenceStore;

// The key the buttons page is learning: the last input seen while learn mode is on.
class LearnedKeyHolder final : public StateHolder<std::optional<std::string>> {
 public:
  LearnedKeyHolder() : StateHolder(std::nullopt) {}
  void set(std::optional<std::string> key) { publish(std::move(key)); }
};

// The keyboard, physical-button and controller mappings, the space-bar switch, the capture
// the buttons page waits on and its learn mode. Persists in the preference store under
// "btn_cfg_all" (and migrates the old per-slot keys once). Loop thread only.
class ButtonConfigManager {
 public:
  static constexpr const char* kConfigKey = "btn_cfg_all";
  static constexpr const char* kSpaceGoKey = "windows_space_go_enabled";

  ButtonConfigManager(Loop& loop, PreferenceStore& prefs);

  // Reads the switch and the map. Bad data in the stored map is logged and keeps what was
  // held; a legacy slot value of the wrong kind, or a failed write, throws.
  void load(const InputLog& log);
  // Throws std::runtime_error when the store could not write.
  void save();
  void migrateLegacyConfig();

  const ActionConfig* configFor(const std::string& key) const { return _configs.find(key); }
  bool hasConfig(const std::string& key) const { return _configs.find(key) != nullptr; }
  void setConfig(const std::string& key, ActionConfig config) { _configs.set(key, std::move(config)); }
  void removeConfig(const std::string& key) { _configs.remove(key); }
  const ActionConfigMap& configs() const { return _configs; }

  // --- capture: the next input completes it instead of running its action ---
  bool isCapturing() const { return _capture && !_capture->isSettled(); }
  // Yields the captured key, or none when cancelled (also by a later capture).
  Task<std::optional<std::string>> captureNextKey();
  void completeCapture(const std::string& key);
  void cancelCapture();
  std::function<void()> onCaptureFinished;

  // --- learn mode: every input is only reported ---
  bool listening() const { return _listening; }
  void setListening(bool on);
  void reportLearnedKey(const std::string& key);
  LearnedKeyHolder& learnedKey() { return _learnedKey; }
  const LearnedKeyHolder& learnedKey() const { return _learnedKey; }

  bool windowsSpaceGoEnabled() const { return _windowsSpaceGoEnabled; }
  // The buttons page sets the switch and writes its preference itself.
  void setWindowsSpaceGoEnabled(bool on) { _windowsSpaceGoEnabled = on; }

 private:
  Loop& _loop;
  PreferenceStore& _prefs;
  ActionConfigMap _configs;
  std::optional<OneShot<std::optional<std::string>>> _capture;
  bool _listening = false;
  bool _windowsSpaceGoEnabled = true;
  LearnedKeyHolder _learnedKey;
};

}  // namespace corvane
