#pragma once

#include <any>
#include <memory>

#include "base/task.h"

namespace corvane {

// Runs in the platform's background keep-alive task, when a platform has one.
class KeepAliveTaskHandler {
 public:
  void onStart();
  void onDestroy();
};

// Decides whether a keep-alive task must run so sound goes on while the application is in
// the background. This desktop build has no such task: the service keeps its flag only.
// Loop thread only.
class AudioForegroundService {
 public:
  static AudioForegroundService& instance();

  Task<void> sync();
  Task<void> onPlaybackChanged(std::any value);
  Task<void> setControllerActive(bool active);
  bool controllerActive() const { return _controllerActive; }

  // The entry the platform's task facility would run in the background task.
  void startCallback();
  const KeepAliveTaskHandler* taskHandler() const { return _handler.get(); }

  // Diagnostics and tests: how often sync ran.
  int syncCount() const { return _syncCount; }
  void resetForTesting();

 private:
  bool _controllerActive = false;
  int _syncCount = 0;
  std::unique_ptr<KeepAliveTaskHandler> _handler;
};

}  // namespace corvane
