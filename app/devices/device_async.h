#pragma once

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/loop.h"
#include "base/one_shot.h"
#include "base/task.h"

namespace corvane {

// Strictly sequential turns in call order: take() resumes when every earlier holder has
// released, always on a later loop step (never in the caller's own turn). A turn may
// outlive the queue. Loop thread only.
class TurnQueue {
  struct Ticket {
    std::coroutine_handle<> handle;
    bool granted = false;
  };
  struct State {
    explicit State(Loop& l) : loop(l) {}
    Loop& loop;
    bool busy = false;
    std::deque<std::shared_ptr<Ticket>> waiting;
  };

 public:
  explicit TurnQueue(Loop& loop) : _state(std::make_shared<State>(loop)) {}

  // Released when destroyed.
  class Turn {
   public:
    Turn() = default;
    Turn(Turn&& o) noexcept : _state(std::move(o._state)) {}
    Turn& operator=(Turn&& o) noexcept {
      release();
      _state = std::move(o._state);
      return *this;
    }
    Turn(const Turn&) = delete;
    ~Turn() { release(); }
    void release() {
      if (auto state = std::move(_state)) TurnQueue::passOn(state);
      _state.reset();
    }

   private:
    friend class TurnQueue;
    explicit Turn(std::shared_ptr<State> state) : _state(std::move(state)) {}
    std::shared_ptr<State> _state;
  };

  Task<Turn> take() {
    std::shared_ptr<State> state = _state;
    auto ticket = std::make_shared<Ticket>();
    state->waiting.push_back(ticket);
    if (!state->busy) {
      state->busy = true;
      grantNext(state);
    }
    TicketAwaiter awaiter(ticket);  // named: g++ 12 mishandles temporaries in co_await
    co_await awaiter;
    co_return Turn(state);
  }

 private:
  struct TicketAwaiter {
    std::shared_ptr<Ticket> ticket;
    explicit TicketAwaiter(std::shared_ptr<Ticket> t) : ticket(std::move(t)) {}
    TicketAwaiter(const TicketAwaiter&) = delete;
    ~TicketAwaiter() { ticket->handle = {}; }
    bool await_ready() const noexcept { return ticket->granted; }
    void await_suspend(std::coroutine_handle<> h) noexcept { ticket->handle = h; }
    void await_resume() const noexcept {}
  };
  // Hands the turn to the first waiter still waiting, on a later loop step.
  static void grantNext(const std::shared_ptr<State>& state) {
    state->loop.post([state] {
      while (!state->waiting.empty()) {
        auto ticket = state->waiting.front();
        state->waiting.pop_front();
        if (!ticket->handle) continue;  // its waiter went away
        ticket->granted = true;
        std::exchange(ticket->handle, {}).resume();
        return;
      }
      state->busy = false;
    });
  }
  static void passOn(const std::shared_ptr<State>& state) {
    if (state->waiting.empty()) {
      state->busy = false;
    } else {
      grantNext(state);
    }
  }

  std::shared_ptr<State> _state;
};

}  // namespace corvane
