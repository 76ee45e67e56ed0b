#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

// A result settled once and awaited by any number of coroutines; copies share one state.
// The first settle wins and later ones are ignored, which is what lets several racers (an
// engine event, a cancel, a time-out) end one wait without knowing about each other.
//
// Waiters are resumed through posted loop steps, never from inside settle(): whoever settles
// (a canceller walking its tokens, an event listener) is never re-entered by the work it
// wakes. Loop thread only.
template <typename T>
class OneShot {
 public:
  explicit OneShot(Loop& loop) : _state(std::make_shared<State>(loop)) {}

  bool isSettled() const { return _state->settled; }
  bool settle(T value) {
    if (_state->settled) return false;
    _state->value.emplace(std::move(value));
    wake();
    return true;
  }
  bool fail(std::exception_ptr error) {
    if (_state->settled) return false;
    _state->error = std::move(error);
    wake();
    return true;
  }
  // The settled value, or rethrows the settled error.
  Task<T> wait() const { return waitOn(_state, false); }
  // For a result with one consumer: the settled value moved out, so move-only values work.
  Task<T> take() const { return waitOn(_state, true); }

  bool sameAs(const OneShot& other) const { return _state == other._state; }

 private:
  // One suspended waiter. Its awaiter clears `handle` when the waiting frame goes away
  // before the wake-up arrives.
  struct Slot {
    std::coroutine_handle<> handle;
  };
  struct State {
    explicit State(Loop& l) : loop(l) {}
    Loop& loop;
    bool settled = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::shared_ptr<Slot>> waiters;
  };

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
      if (_slot) _slot->handle = {};
    }
    bool await_ready() const noexcept { return _state->settled; }
    void await_suspend(std::coroutine_handle<> h) {
      _slot = std::make_shared<Slot>();
      _slot->handle = h;
      _state->waiters.push_back(_slot);
    }
    void await_resume() const noexcept {}

   private:
    std::shared_ptr<State> _state;
    std::shared_ptr<Slot> _slot;
  };

  void wake() {
    _state->settled = true;
    auto woken = std::move(_state->waiters);
    _state->waiters.clear();
    for (auto& slot : woken) {
      _state->loop.post([slot] {
        if (auto h = std::exchange(slot->handle, {})) h.resume();
      });
    }
  }

  // A free coroutine holding the state: the OneShot handle it came from may be gone by the
  // time the wait ends.
  static Task<T> waitOn(std::shared_ptr<State> state, bool move) {
    Awaiter awaiter(state);  // named: g++ 12 mishandles temporaries in co_await
    co_await awaiter;
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (std::is_copy_constructible_v<T>) {
      if (!move) co_return *state->value;
    }
    co_return std::move(*state->value);
  }

  std::shared_ptr<State> _state;
};

// A one-shot signal for one start attempt: firing it a second time does nothing, and every
// reaction registered before or after the firing runs exactly once. Loop thread only.
class CancelToken {
 public:
  bool fired() const { return _fired; }
  // True when this call fired it.
  bool fire() {
    if (_fired) return false;
    _fired = true;
    auto reactions = std::move(_reactions);
    _reactions.clear();
    for (auto& r : reactions) r();
    return true;
  }
  // Runs at once when already fired.
  void onFire(std::function<void()> reaction) {
    if (_fired) {
      reaction();
      return;
    }
    _reactions.push_back(std::move(reaction));
  }

 private:
  bool _fired = false;
  std::vector<std::function<void()>> _reactions;
};

}  // namespace corvane
