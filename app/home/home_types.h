#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/loop.h"
#include "base/state_holder.h"
#include "app/execution/cue_execution_host.h"

namespace corvane {

// The kind of a notice in the home screen's top banner.
enum class NotificationType { info, success, error, urgent };

// "NotificationType.info", ...
std::string toString(NotificationType type);
// "HomeCommandFlashType.go", ...
std::string toString(HomeCommandFlashType type);

// One observable value that one kind of view follows (a progress bar, a countdown), so a
// change redraws only the views that listen to it. After dispose it keeps its last value,
// ignores changes and tells nobody. Loop thread only.
template <typename T>
class ValueNotifier {
 public:
  explicit ValueNotifier(T initial) : _value(std::move(initial)) {}
  ValueNotifier(const ValueNotifier&) = delete;
  ValueNotifier& operator=(const ValueNotifier&) = delete;

  const T& value() const { return _value; }
  void set(T next) {
    if (_disposed || next == _value) return;
    _value = std::move(next);
    _listeners.notify(_value);
  }
  Subscription listen(std::function<void(const T&)> fn) { return _listeners.add(std::move(fn)); }
  void dispose() {
    _disposed = true;
    _listeners.clear();
  }
  bool disposed() const { return _disposed; }

 private:
  T _value;
  bool _disposed = false;
  Listeners<T> _listeners;
};

using ProgressNotifier = ValueNotifier<double>;
using CountdownNotifier = ValueNotifier<std::optional<int>>;

// Awaits a task for its effects alone, so that spawn can start it without waiting.
template <typename T>
Task<void> discarding(Task<T> task) {
  co_await std::move(task);
}

// Named options of executeCue.
struct ExecuteCueOptions {
  bool advanceNeedleAfterDispatch = false;
  std::optional<double> fadeInOverride{};
  // A grid tile: the cue runs on its own, without needle moves or cascades.
  bool isGridTap = false;
};

}  // namespace corvane
