/*
 * Routes what a detached task throws: to one process-wide handler for spawned tasks, or back to
 * the awaiting coroutine for withTimeout and whenAll. Both waits keep a shared state that
 * completion callbacks fill before resuming the waiter. A task may end inside runDetached, before
 * anyone waits, so the awaiter checks the flags before it suspends.
 */
#include "base/async.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace corvane {

namespace {
std::mutex gHandlerMutex;
TaskErrorHandler gHandler;
}  // namespace

void setTaskErrorHandler(TaskErrorHandler handler) {
  std::lock_guard lock(gHandlerMutex);
  gHandler = std::move(handler);
}

std::string describeException(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "";
  } catch (...) {
    return "unknown error";
  }
}

void reportTaskError(std::exception_ptr error) {
  TaskErrorHandler handler;
  {
    // Copied out so the handler runs unlocked and may itself call setTaskErrorHandler without
    // deadlocking.
    std::lock_guard lock(gHandlerMutex);
    handler = gHandler;
  }
  if (handler) {
    try {
      handler(error);
      return;
    } catch (...) {
      // A failing handler must not take the loop down; fall through to stderr.
    }
  }
  std::fprintf(stderr, "Uncaught error in task: %s\n", describeException(error).c_str());
}

void spawn(Task<void> task) {
  detail::runDetached(std::move(task), [](std::exception_ptr error) {
    if (error) reportTaskError(error);
  });
}

namespace {
struct VoidTimeoutState {
  detail::Waiter waiter;
  std::exception_ptr error;
  bool finished = false;
  bool timedOut = false;
  Timer timer;
};
}  // namespace

Task<bool> withTimeout(Loop& loop, Millis ms, Task<void> task) {
  auto state = std::make_shared<VoidTimeoutState>();
  // Armed before the task starts, so a task that ends at once finds its timer to cancel.
  state->timer = loop.after(ms, [state] {
    if (state->finished) return;
    state->timedOut = true;
    state->waiter.resume();
  });
  detail::runDetached(std::move(task), [state](std::exception_ptr error) {
    if (state->timedOut) return;
    state->finished = true;
    state->error = error;
    state->timer.cancel();
    state->waiter.resume();
  });
  detail::StateAwaiter<VoidTimeoutState> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  if (state->timedOut) co_return false;
  if (state->error) std::rethrow_exception(state->error);
  co_return true;
}

namespace {
struct VoidAllState {
  detail::Waiter waiter;
  std::exception_ptr error;
  std::size_t remaining = 0;
  bool finished = false;
  bool timedOut = false;
};
}  // namespace

Task<void> whenAll(std::vector<Task<void>> tasks) {
  auto state = std::make_shared<VoidAllState>();
  // The full count stands before any task starts: three that end at once take it 3, 2, 1, 0, while
  // counting up in the loop would hit zero after the first.
  state->remaining = tasks.size();
  // With no tasks no callback would ever resume the waiter.
  state->finished = tasks.empty();
  for (auto& t : tasks) {
    detail::runDetached(std::move(t), [state](std::exception_ptr e) {
      // The first to fail in time wins, whatever its place in the vector.
      if (e && !state->error) state->error = e;
      if (--state->remaining == 0) {
        state->finished = true;
        state->waiter.resume();
      }
    });
  }
  detail::StateAwaiter<VoidAllState> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  if (state->error) std::rethrow_exception(state->error);
}

}  // namespace corvane
