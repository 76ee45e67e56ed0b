#pragma once

#include <cstdint>
#include <functional>

namespace corvane {

// Milliseconds. Monotonic time drives every interval; wall time only stamps files and logs.
using Millis = std::int64_t;
using TimerId = std::uint64_t;

class Loop;

// A handle to a scheduled callback. Copyable; dropping it does not cancel the timer,
// cancel() does. A default handle refers to nothing.
class Timer {
 public:
  Timer() = default;
  Timer(Loop* loop, TimerId id) : _loop(loop), _id(id) {}

  void cancel();
  bool isActive() const;
  TimerId id() const { return _id; }
  explicit operator bool() const { return _id != 0; }

 private:
  Loop* _loop = nullptr;
  TimerId _id = 0;
};

// The one event loop everything runs on. All members except postFromAnyThread must be
// called on the loop's own thread.
class Loop {
 public:
  virtual ~Loop() = default;

  virtual void post(std::function<void()> fn) = 0;
  virtual Timer after(Millis delay, std::function<void()> fn) = 0;
  virtual Timer every(Millis interval, std::function<void()> fn) = 0;
  virtual void cancel(TimerId id) = 0;
  virtual bool isActive(TimerId id) const = 0;

  // Monotonic milliseconds since an arbitrary origin.
  virtual Millis now() const = 0;
  // Milliseconds since the Unix epoch; may jump in either direction.
  virtual Millis wallNow() const = 0;

  // The only member that may be called from another thread.
  virtual void postFromAnyThread(std::function<void()> fn) = 0;
};

inline void Timer::cancel() {
  if (_loop && _id) _loop->cancel(_id);
}

inline bool Timer::isActive() const { return _loop && _id && _loop->isActive(_id); }

}  // namespace corvane
