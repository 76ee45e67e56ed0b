/*
 * Maps the "type" text of a config to one callback and runs it. The built-in types call straight
 * through, while the last branch awaits the task of a custom command. Callbacks that are not set
 * are skipped.
 */
#include "app/devices/input/button_action_dispatcher.h"

namespace corvane {

namespace {

// Calling an empty std::function throws std::bad_function_call, hence the test.
void call(const std::function<void()>& fn) {
  if (fn) fn();
}

}  // namespace

// Both parameters are taken by value so that they live in the coroutine frame and stay valid while
// a custom command is suspended.
Task<void> ButtonActionDispatcher::dispatchLegacyCommand(ButtonActionCallbacks callbacks, ActionConfig config) {
  const std::string type = configValue(config, "type").value_or("");
  const std::string target = configValue(config, "target").value_or("");
  if (type == "go") {
    call(callbacks.onGo);
  } else if (type == "back") {
    call(callbacks.onBack);
  } else if (type == "forward") {
    call(callbacks.onForward);
  } else if (type == "stop") {
    std::optional<double> fade;
    if (auto text = configValue(config, "fade")) fade = parseDecimalNumber(*text);
    // A missing or unreadable fade stops with 0 seconds; "1.5" passes 1.5.
    if (callbacks.onStop) callbacks.onStop(fade.value_or(0.0));
  } else if (type == "pause") {
    call(callbacks.onPause);
  } else if (type == "goto") {
    if (!target.empty() && callbacks.onGoto) callbacks.onGoto(target);
  } else if (type == "audio") {
    if (!target.empty() && callbacks.onAudio) callbacks.onAudio(target);
  } else if (type == "volume_up") {
    if (callbacks.onVolumeDelta) callbacks.onVolumeDelta(kVolumeStep);
  } else if (type == "volume_down") {
    if (callbacks.onVolumeDelta) callbacks.onVolumeDelta(-kVolumeStep);
  } else if (type == "mute") {
    call(callbacks.onMuteToggle);
  } else {
    // A config without a "type" also ends here, as the empty text matches no branch. A delay that
    // is not a whole number, such as "1.5", counts as 0.
    std::string label = configValue(config, "label").value_or("Comando");
    std::int64_t delay = parseDecimalInteger(configValue(config, "delay").value_or("0")).value_or(0);
    if (callbacks.onModuleAction) {
      Task<void> action = callbacks.onModuleAction(std::move(label), delay);
      co_await std::move(action);
    }
  }
  co_return;
}

}  // namespace corvane
