#pragma once

#include "base/loop.h"

namespace corvane {

// A loop that keeps exceptions out of the loop underneath: a posted function or timer
// callback that throws hands its error to reportTaskError (the guarded zone, once start-up
// has entered it) and the loop carries on. Qt's event dispatch does not survive an exception,
// so the product's QtLoop is always used through this. Same threading as the wrapped loop.
class GuardedLoop final : public Loop {
 public:
  explicit GuardedLoop(Loop& inner) : _inner(inner) {}

  void post(std::function<void()> fn) override;
  Timer after(Millis delay, std::function<void()> fn) override;
  Timer every(Millis interval, std::function<void()> fn) override;
  void cancel(TimerId id) override { _inner.cancel(id); }
  bool isActive(TimerId id) const override { return _inner.isActive(id); }
  Millis now() const override { return _inner.now(); }
  Millis wallNow() const override { return _inner.wallNow(); }
  void postFromAnyThread(std::function<void()> fn) override;

 private:
  Loop& _inner;
};

}  // namespace corvane
