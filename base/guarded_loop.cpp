/*
 * Wraps each callback in a try block before handing it to the inner loop, so what it throws ends
 * in reportTaskError.
 */
#include "base/guarded_loop.h"

#include "base/async.h"

namespace corvane {

namespace {
std::function<void()> guard(std::function<void()> fn) {
  return [fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
      reportTaskError(std::current_exception());
    }
  };
}
}  // namespace

void GuardedLoop::post(std::function<void()> fn) {
  _inner.post(guard(std::move(fn)));
}

Timer GuardedLoop::after(Millis delay, std::function<void()> fn) {
  // The id stays the inner loop's own, so cancel() and isActive() can pass it on unchanged.
  return Timer(this, _inner.after(delay, guard(std::move(fn))).id());
}

Timer GuardedLoop::every(Millis interval, std::function<void()> fn) {
  return Timer(this, _inner.every(interval, guard(std::move(fn))).id());
}

void GuardedLoop::postFromAnyThread(std::function<void()> fn) {
  _inner.postFromAnyThread(guard(std::move(fn)));
}

}  // namespace corvane
