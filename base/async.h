#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

// Receives every exception that escapes a spawned task. The guarded start-up installs the
// application's handler; until then the error is written to standard error.
using TaskErrorHandler = std::function<void(std::exception_ptr)>;
void setTaskErrorHandler(TaskErrorHandler handler);
void reportTaskError(std::exception_ptr error);
std::string describeException(std::exception_ptr error);

// Starts a task without waiting for it. Nothing it throws escapes into the loop.
void spawn(Task<void> task);

namespace detail {

// Runs a task to its end on its own, handing the outcome to a callback. The frame frees
// itself at the end.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { reportTaskError(std::current_exception()); }
  };
};

template <typename T, typename Done>
Detached runDetached(Task<T> task, Done done) {
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
    }
    done(error);
  } else {
    std::optional<T> value;
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    done(std::move(value), error);
  }
}

// One waiting coroutine and whether it still wants to be resumed. The awaiter that owns
// it clears `handle` when the waiting frame goes away first.
struct Waiter {
  std::coroutine_handle<> handle;
  bool resumed = false;
  void resume() {
    if (handle && !resumed) {
      resumed = true;
      auto h = std::exchange(handle, {});
      h.resume();
    }
  }
};

}  // namespace detail

// Resumes after `ms` on the loop. Destroying the waiting coroutine cancels the timer.
class SleepAwaiter {
 public:
  SleepAwaiter(Loop& loop, Millis ms) : _loop(loop), _ms(ms) {}
  SleepAwaiter(const SleepAwaiter&) = delete;
  ~SleepAwaiter() { _timer.cancel(); }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    _timer = _loop.after(_ms, [h] { h.resume(); });
  }
  void await_resume() noexcept { _timer = {}; }

 private:
  Loop& _loop;
  Millis _ms;
  Timer _timer;
};

inline SleepAwaiter sleepFor(Loop& loop, Millis ms) { return SleepAwaiter(loop, ms); }

// Waits for a task at most `ms`. On time-out the result is empty and the task goes on by
// itself; whatever it later returns or throws is dropped.
template <typename T>
Task<std::optional<T>> withTimeout(Loop& loop, Millis ms, Task<T> task);
Task<bool> withTimeout(Loop& loop, Millis ms, Task<void> task);

// Runs every task concurrently and completes when all have ended. The first exception,
// if any, is rethrown once all have ended.
template <typename T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks);
Task<void> whenAll(std::vector<Task<void>> tasks);

// --- implementation ---

namespace detail {

template <typename T>
struct TimeoutState {
  Waiter waiter;
  std::optional<T> value;
  std::exception_ptr error;
  bool finished = false;
  bool timedOut = false;
  Timer timer;
};

template <typename State>
struct StateAwaiter {
  std::shared_ptr<State> state;
  ~StateAwaiter() {
    if (state) state->waiter.handle = {};
  }
  bool await_ready() const noexcept { return state->finished || state->timedOut; }
  void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter.handle = h; }
  void await_resume() const noexcept {}
};

}  // namespace detail

template <typename T>
Task<std::optional<T>> withTimeout(Loop& loop, Millis ms, Task<T> task) {
  auto state = std::make_shared<detail::TimeoutState<T>>();
  state->timer = loop.after(ms, [state] {
    if (state->finished) return;
    state->timedOut = true;
    state->waiter.resume();
  });
  detail::runDetached(std::move(task), [state](std::optional<T> value, std::exception_ptr error) {
    if (state->timedOut) return;
    state->finished = true;
    state->value = std::move(value);
    state->error = error;
    state->timer.cancel();
    state->waiter.resume();
  });
  detail::StateAwaiter<detail::TimeoutState<T>> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  if (state->timedOut) co_return std::nullopt;
  if (state->error) std::rethrow_exception(state->error);
  co_return std::move(state->value);
}

namespace detail {
template <typename T>
struct AllState {
  Waiter waiter;
  std::vector<std::optional<T>> values;
  std::exception_ptr error;
  std::size_t remaining = 0;
  bool finished = false;
  bool timedOut = false;  // unused; lets StateAwaiter serve both
};
}  // namespace detail

template <typename T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
  auto state = std::make_shared<detail::AllState<T>>();
  state->values.resize(tasks.size());
  state->remaining = tasks.size();
  state->finished = tasks.empty();
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    detail::runDetached(std::move(tasks[i]), [state, i](std::optional<T> v, std::exception_ptr e) {
      state->values[i] = std::move(v);
      if (e && !state->error) state->error = e;
      if (--state->remaining == 0) {
        state->finished = true;
        state->waiter.resume();
      }
    });
  }
  detail::StateAwaiter<detail::AllState<T>> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  if (state->error) std::rethrow_exception(state->error);
  std::vector<T> out;
  out.reserve(state->values.size());
  for (auto& v : state->values) out.push_back(std::move(*v));
  co_return out;
}

}  // namespace corvane
