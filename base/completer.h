#pragma once

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/task.h"

namespace corvane {

// A one-shot completion signal: whoever sends a request can wait for the handler to finish
// it, with its error when it failed. Copies share one signal; the first complete() or
// completeError() wins and later ones are ignored. Loop thread only.
class Completer {
 public:
  Completer() : _state(std::make_shared<State>()) {}

  void complete() { finish(nullptr); }
  void completeError(std::exception_ptr error) {
    finish(error ? error : std::make_exception_ptr(std::runtime_error("failed")));
  }

  bool isCompleted() const { return _state->done; }
  std::exception_ptr error() const { return _state->error; }

  // Completes once the signal is given; rethrows the error it was given.
  Task<void> future() const { return wait(_state, true); }
  // Completes once the signal is given, whatever it was: for who only needs to go after it.
  Task<void> settled() const { return wait(_state, false); }

  // Two handles are equal when they share one signal.
  friend bool operator==(const Completer& a, const Completer& b) { return a._state == b._state; }

 private:
  struct State {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
    Awaiter(const Awaiter&) = delete;
    // A waiting frame destroyed before the signal takes itself off the list.
    ~Awaiter() {
      if (_handle && !_state->done) {
        auto& w = _state->waiters;
        w.erase(std::remove(w.begin(), w.end(), _handle), w.end());
      }
    }
    bool await_ready() const noexcept { return _state->done; }
    void await_suspend(std::coroutine_handle<> h) {
      _handle = h;
      _state->waiters.push_back(h);
    }
    void await_resume() noexcept { _handle = {}; }

   private:
    std::shared_ptr<State> _state;
    std::coroutine_handle<> _handle;
  };

  static Task<void> wait(std::shared_ptr<State> state, bool rethrow) {
    Awaiter awaiter(state);
    co_await awaiter;
    if (rethrow && state->error) std::rethrow_exception(state->error);
  }

  void finish(std::exception_ptr error) {
    if (_state->done) return;
    _state->done = true;
    _state->error = error;
    // Keeps the state alive while waiters run: one of them may drop the last other handle.
    auto state = _state;
    while (!state->waiters.empty()) {
      auto next = state->waiters.front();
      state->waiters.erase(state->waiters.begin());
      next.resume();
    }
  }

  std::shared_ptr<State> _state;
};

}  // namespace corvane
