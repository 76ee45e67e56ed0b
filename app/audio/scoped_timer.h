#pragma once

#include <utility>

#include "base/loop.h"

namespace corvane {

// Owns one loop timer: cancelled when replaced, reset or destroyed, so a table of these can
// be dropped in one step without leaving callbacks behind. Loop thread only.
class ScopedTimer {
 public:
  ScopedTimer() = default;
  ~ScopedTimer() { cancel(); }
  ScopedTimer(ScopedTimer&& o) noexcept : _timer(std::exchange(o._timer, {})) {}
  ScopedTimer& operator=(ScopedTimer&& o) noexcept {
    if (this != &o) {
      cancel();
      _timer = std::exchange(o._timer, {});
    }
    return *this;
  }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

  void reset(Timer timer) {
    cancel();
    _timer = timer;
  }
  void cancel() {
    _timer.cancel();
    _timer = {};
  }
  bool active() const { return _timer.isActive(); }

 private:
  Timer _timer;
};

}  // namespace corvane
