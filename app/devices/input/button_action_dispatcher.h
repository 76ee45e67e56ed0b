#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/devices/input/action_config.h"
#include "base/task.h"

namespace corvane {

// The ten show actions a mapping can run; the home screen builds one set for buttons and
// one for MIDI.
struct ButtonActionCallbacks {
  std::function<void(const std::string& cueId)> onAudio;
  std::function<void()> onBack;
  std::function<void()> onForward;
  std::function<void()> onGo;
  std::function<void(const std::string& cueId)> onGoto;
  std::function<Task<void>(std::string label, std::int64_t delayMs)> onModuleAction;
  std::function<void()> onMuteToggle;
  std::function<void()> onPause;
  std::function<void(double fadeSeconds)> onStop;
  std::function<void(double delta)> onVolumeDelta;
};

// Runs one action config through the callback its "type" names; any other type is a custom
// command. Stateless; failures of a callback reach the caller.
class ButtonActionDispatcher {
 public:
  static constexpr double kVolumeStep = 0.1;
  // Completes after the callback returns (a custom command: after its task completes).
  static Task<void> dispatchLegacyCommand(ButtonActionCallbacks callbacks, ActionConfig config);
};

}  // namespace corvane
