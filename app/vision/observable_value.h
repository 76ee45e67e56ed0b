#pragma once

#include <functional>
#include <utility>

#include "base/state_holder.h"

namespace corvane {

// A value that tells its listeners when it changes; setting an equal value tells no one.
template <typename T>
class ObservableValue {
 public:
  explicit ObservableValue(T initial) : _value(std::move(initial)) {}
  const T& value() const { return _value; }
  void set(T next) {
    if (next == _value) return;
    _value = std::move(next);
    _listeners.notify(_value);
  }
  Subscription listen(std::function<void(const T&)> fn) { return _listeners.add(std::move(fn)); }

 private:
  T _value;
  Listeners<T> _listeners;
};

}  // namespace corvane
