#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/devices/input/action_config.h"
#include "base/loop.h"

namespace corvane {

// Turns presses of keys, physical buttons and controller buttons into single or double
// presses. A mapping without "double_type" fires at once; one with it waits for the tap
// window, and a second press inside it fires a copy whose "type" is the "double_type".
// Loop thread only.
class ButtonGestureResolver {
 public:
  static constexpr Millis kDefaultTapWindowMs = 500;
  static constexpr Millis kMinTapWindowMs = 300;
  static constexpr Millis kMaxTapWindowMs = 900;

  using Fire = std::function<void(const ActionConfig&)>;

  explicit ButtonGestureResolver(Loop& loop) : _loop(loop) {}
  ~ButtonGestureResolver() { dispose(); }
  ButtonGestureResolver(const ButtonGestureResolver&) = delete;
  ButtonGestureResolver& operator=(const ButtonGestureResolver&) = delete;

  void handlePress(const std::string& key, const ActionConfig& config, Fire fire);
  static Millis tapWindow(const ActionConfig& config);
  // Cancels every waiting press; none of them fires.
  void dispose();
  bool isWaiting(const std::string& key) const { return _pendingTaps.count(key) != 0; }

 private:
  Loop& _loop;
  std::map<std::string, Timer> _pendingTaps;
};

}  // namespace corvane
