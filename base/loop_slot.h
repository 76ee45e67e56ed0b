#pragma once

#include <atomic>
#include <functional>

#include "base/loop.h"

namespace corvane {

// A loop that runs everything on another loop, chosen at run time: the launcher's plug-ins are
// made before the application starts, yet what they call back must run on the application's
// guarded loop (where an exception reaches the application's error handler instead of
// unwinding through Qt). Until the application installs its loop, the host's serves.
//
// Timers live on the loop that was current when they were made: their handles point there, so
// cancel them through the handle. Loop thread only, except postFromAnyThread.
class LoopSlot final : public Loop {
 public:
  void setHost(Loop* host) { _host.store(host); }
  // The application's loop, or null to hand back to the host (when the application ends).
  void setApplication(Loop* application) { _application.store(application); }

  void post(std::function<void()> fn) override { current().post(std::move(fn)); }
  Timer after(Millis delay, std::function<void()> fn) override { return current().after(delay, std::move(fn)); }
  Timer every(Millis interval, std::function<void()> fn) override {
    return current().every(interval, std::move(fn));
  }
  void cancel(TimerId id) override { current().cancel(id); }
  bool isActive(TimerId id) const override { return current().isActive(id); }
  Millis now() const override { return current().now(); }
  Millis wallNow() const override { return current().wallNow(); }
  void postFromAnyThread(std::function<void()> fn) override { current().postFromAnyThread(std::move(fn)); }

 private:
  Loop& current() const;

  std::atomic<Loop*> _host{nullptr};
  std::atomic<Loop*> _application{nullptr};
};

}  // namespace corvane
