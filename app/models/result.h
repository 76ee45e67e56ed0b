#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/models/app_failure.h"

namespace corvane {

// The value half of a Result. Success<void> (written Success<>{}) carries nothing: every
// void success is the same outcome.
template <class T = void>
class Success {
 public:
  explicit Success(T value) : _value(std::move(value)) {}
  const T& value() const& { return _value; }
  T&& value() && { return std::move(_value); }

 private:
  T _value;
};

template <>
class Success<void> {};

// The failure half of a Result. It holds its failure through a shared pointer so that a
// derived failure (AudioPlaybackFailure in a Failure<AppFailure>) keeps its class, and so
// that Result::map can pass on the very same failure object.
template <class F = AppFailure>
class Failure {
 public:
  template <class D>
  requires std::derived_from<std::decay_t<D>, F> Failure(
      D&& failure)  // NOLINT(google-explicit-constructor): a failure converts to its Failure
      : _failure(std::make_shared<const std::decay_t<D>>(std::forward<D>(failure))) {}
  explicit Failure(std::shared_ptr<const F> failure) : _failure(std::move(failure)) {}

  const F& failure() const { return *_failure; }
  const std::shared_ptr<const F>& shared() const { return _failure; }

 private:
  std::shared_ptr<const F> _failure;
};

namespace result_detail {
template <class V>
std::string describe(const V& v) {
  if constexpr (requires { v.toString(); }) {
    return std::string(v.toString());
  } else if constexpr (std::is_convertible_v<const V&, std::string>) {
    return std::string(v);
  } else if constexpr (std::is_same_v<V, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_arithmetic_v<V>) {
    return std::to_string(v);
  } else {
    return "…";
  }
}
}  // namespace result_detail

// Either a Success holding a value or a Failure holding a failure. Callers test isSuccess()
// (or the bool conversion) before reading value() or failure().
template <class T, class F = AppFailure>
class [[nodiscard]] Result {
 public:
  using ValueType = T;
  using FailureType = F;

  Result(Success<T> success) : _state(std::in_place_index<0>, std::move(success)) {}  // NOLINT
  Result(Failure<F> failure) : _state(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool isSuccess() const { return _state.index() == 0; }
  bool isFailure() const { return _state.index() == 1; }
  explicit operator bool() const { return isSuccess(); }

  template <class U = T>
  requires(!std::is_void_v<U>) const U& value() const& { return std::get<0>(_state).value(); }
  template <class U = T>
  requires(!std::is_void_v<U>) U && value() && {
    return std::move(std::get<0>(_state)).value();
  }

  const F& failure() const { return std::get<1>(_state).failure(); }
  const Failure<F>& asFailure() const { return std::get<1>(_state); }

  // A failure passes on unchanged (the same failure object) under the new value type; a
  // success gets fn's result (fn takes the value, or nothing for a void success).
  template <class U, class Fn>
  Result<U, F> map(Fn&& fn) const {
    if (isFailure()) return Failure<F>(asFailure().shared());
    if constexpr (std::is_void_v<T>) {
      if constexpr (std::is_void_v<U>) {
        fn();
        return Success<>{};
      } else {
        return Success<U>(fn());
      }
    } else {
      if constexpr (std::is_void_v<U>) {
        fn(value());
        return Success<>{};
      } else {
        return Success<U>(fn(value()));
      }
    }
  }

  friend bool operator==(const Result& a, const Result& b) {
    if (a._state.index() != b._state.index()) return false;
    if (a.isFailure()) return a.failure() == b.failure();
    if constexpr (std::is_void_v<T>) {
      return true;
    } else {
      return a.value() == b.value();
    }
  }

  std::string toString() const {
    if (isFailure()) return "Failure(" + result_detail::describe(failure()) + ")";
    if constexpr (std::is_void_v<T>) {
      return "Success()";
    } else {
      return "Success(" + result_detail::describe(value()) + ")";
    }
  }

 private:
  std::variant<Success<T>, Failure<F>> _state;
};

}  // namespace corvane
