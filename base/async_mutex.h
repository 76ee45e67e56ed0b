#pragma once

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

// A first-come, first-served turn for coroutines on one loop: `co_await mutex.lock()` waits
// for the turn and gives a guard; dropping the guard hands the turn to the next waiter,
// resumed through a posted loop step (never from inside the releasing code). A waiter whose
// frame goes away before its turn never holds up the ones behind it. Loop thread only.
class AsyncMutex {
  struct Waiter {
    std::coroutine_handle<> handle;
  };
  struct State {
    explicit State(Loop& l) : loop(l) {}
    Loop& loop;
    bool held = false;
    bool closed = false;  // the mutex is gone: what its owner's waiters would touch is too
    std::deque<std::shared_ptr<Waiter>> waiters;
  };

 public:
  explicit AsyncMutex(Loop& loop) : _state(std::make_shared<State>(loop)) {}
  // Waiters not yet resumed are never resumed: they would run on in an owner that is gone.
  ~AsyncMutex() { _state->closed = true; }
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Holds the turn until destroyed (or moved from).
  class Guard {
   public:
    Guard() = default;
    explicit Guard(std::shared_ptr<State> state) : _state(std::move(state)) {}
    Guard(Guard&& other) noexcept : _state(std::exchange(other._state, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        _state = std::exchange(other._state, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (auto state = std::exchange(_state, nullptr)) handOff(state);
    }

   private:
    std::shared_ptr<State> _state;
  };

  // Waits for the turn. The state outlives the mutex while a guard or a waiter holds it.
  Task<Guard> lock() { return lockOn(_state); }

  bool isLocked() const { return _state->held; }
  std::size_t waitingCount() const {
    std::size_t n = 0;
    for (const auto& w : _state->waiters) n += w->handle ? 1 : 0;
    return n;
  }

 private:
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<State> state) : _state(std::move(state)), _waiter(std::make_shared<Waiter>()) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    // A frame destroyed while it waits leaves an empty slot that handOff skips.
    ~Awaiter() { _waiter->handle = {}; }
    bool await_ready() {
      if (_state->held) return false;
      _state->held = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> h) {
      _waiter->handle = h;
      _state->waiters.push_back(_waiter);
    }
    void await_resume() const noexcept {}

   private:
    std::shared_ptr<State> _state;
    std::shared_ptr<Waiter> _waiter;
  };

  static Task<Guard> lockOn(std::shared_ptr<State> state) {
    Awaiter awaiter(state);  // named: g++ 12 mishandles temporaries in co_await
    co_await awaiter;
    co_return Guard(state);
  }

  // The turn passes to the first waiter still there, or is free. A waiter chosen that goes
  // away before its posted resumption runs passes the turn on in its place.
  static void handOff(const std::shared_ptr<State>& state) {
    while (!state->waiters.empty()) {
      auto next = std::move(state->waiters.front());
      state->waiters.pop_front();
      if (!next->handle) continue;
      state->loop.post([state, next] {
        if (state->closed) return;
        if (auto h = std::exchange(next->handle, {})) {
          h.resume();
        } else {
          handOff(state);
        }
      });
      return;
    }
    state->held = false;
  }

  std::shared_ptr<State> _state;
};

}  // namespace corvane
