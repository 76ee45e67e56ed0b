#pragma once

#include <functional>

#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

// A change of the platform's audio session (route, interruption). This build has none.
struct SessionEvent {
  bool operator==(const SessionEvent&) const = default;
};

// The application's audio-session set-up. On this build it only records that start-up
// configured it. Loop thread only.
class CorvaneAudioSession {
 public:
  static CorvaneAudioSession& instance();

  Task<void> initialize();
  bool configured() const { return _configured; }
  Subscription listenSessionEvents(std::function<void(const SessionEvent&)> fn) {
    return _sessionEvents.add(std::move(fn));
  }

 private:
  bool _configured = false;
  Listeners<SessionEvent> _sessionEvents;
};

}  // namespace corvane
