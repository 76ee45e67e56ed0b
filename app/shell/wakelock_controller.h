#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

class KeepAwake;

// Keeps the screen awake while a live feature is in use and lets it sleep 30 s after the last
// use ends. One per home screen. Loop thread only.
class WakelockController {
 public:
  static constexpr Millis kIdleTimeoutMs = 30'000;

  using Toggle = std::function<Task<void>(bool enabled)>;
  struct Options {
    std::function<bool()> isInUse;
    Millis idleTimeoutMs = kIdleTimeoutMs;
    Toggle toggle;  // empty: the process-wide keep-awake (defaultToggle)
    std::function<void(const std::string&)> log;
  };
  WakelockController(Loop& loop, Options options);
  ~WakelockController();
  WakelockController(const WakelockController&) = delete;
  WakelockController& operator=(const WakelockController&) = delete;

  // Call whenever what counts as "in use" may have changed.
  void refresh();
  // Cancels a pending release and switches off at once, waiting for the platform.
  Task<void> release();

  bool enabled() const { return _enabled; }
  bool releasePending() const { return _releaseTimer.isActive(); }

  // The product's keep-awake, set once by the entry; without one the toggle does nothing.
  static void setDefaultKeepAwake(std::shared_ptr<KeepAwake> keepAwake);
  static Task<void> defaultToggle(bool enabled);

 private:
  void switchWithoutWaiting(bool on);
  void log(const std::string& line);

  Loop& _loop;
  Options _options;
  Timer _releaseTimer;
  bool _enabled = false;
};

}  // namespace corvane
