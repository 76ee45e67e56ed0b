/*
 * Tells single from double presses by holding back the first press of a key under a timer. The map
 * of waiting timers is the shared state: a second press or the timer itself removes the entry, and
 * whichever does so decides which action fires.
 */
#include "app/devices/input/button_gesture_resolver.h"

#include <algorithm>

namespace corvane {

Millis ButtonGestureResolver::tapWindow(const ActionConfig& config) {
  std::optional<std::int64_t> ms;
  if (auto text = configValue(config, "tap_window_ms")) ms = parseDecimalInteger(*text);
  // A text of "100" is raised to 300 and "2000" is cut to 900; a missing or unreadable one gives
  // 500.
  return std::clamp<Millis>(ms.value_or(kDefaultTapWindowMs), kMinTapWindowMs, kMaxTapWindowMs);
}

void ButtonGestureResolver::handlePress(const std::string& key, const ActionConfig& config, Fire fire) {
  auto doubleType = configValue(config, "double_type");
  if (!doubleType) {
    fire(config);
    return;
  }
  auto pending = _pendingTaps.find(key);
  if (pending != _pendingTaps.end()) {
    pending->second.cancel();
    _pendingTaps.erase(pending);
    // The type is changed in a copy, so the mapping itself keeps its single-press type.
    ActionConfig twice = config;
    twice["type"] = *doubleType;
    fire(twice);
    return;
  }
  // The id is known only once the timer exists, after the callback was built, so the callback
  // reads it through this shared slot.
  auto id = std::make_shared<TimerId>(0);
  Timer timer = _loop.after(tapWindow(config), [this, key, config, fire = std::move(fire), id] {
    auto it = _pendingTaps.find(key);
    // Only the timer still stored for the key fires: a stale one after a second press or a
    // dispose does nothing.
    if (it == _pendingTaps.end() || it->second.id() != *id) return;
    // Removed before firing, so a press made from within the action starts a new wait instead of
    // counting as the second one.
    _pendingTaps.erase(it);
    fire(config);
  });
  *id = timer.id();
  _pendingTaps[key] = timer;
}

void ButtonGestureResolver::dispose() {
  for (auto& [key, timer] : _pendingTaps) timer.cancel();
  _pendingTaps.clear();
}

}  // namespace corvane
