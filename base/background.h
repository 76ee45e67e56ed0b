#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

// A fixed pool of worker threads for blocking work (file reads, JSON of large files, zip,
// decoding). Work takes and returns plain values; it never touches loop-owned objects. Jobs
// run in order of submission on the first free thread; the pool finishes the jobs it holds
// before its destruction returns.
class ThreadPool {
 public:
  // Standing work a pool may do between jobs (the decoders keep their streams topped up).
  struct Upkeep {
    // Runs on a worker after each job and after each wait; called without the pool's lock.
    std::function<void()> run;
    // How long an idle worker waits before it runs the upkeep again; nullopt: until a job
    // or wake(). Called with the pool's lock held: it must take no lock that is held while
    // calling into the pool.
    std::function<std::optional<std::chrono::milliseconds>()> interval;
  };

  explicit ThreadPool(unsigned threads, Upkeep upkeep = {});
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Any thread.
  void submit(std::function<void()> job);
  // Every idle worker runs its upkeep once more. Any thread.
  void wake();
  // Whether jobs wait to be picked up (the upkeep gives way to them). Any thread.
  bool hasWaitingJobs() const;
  // Whether no job waits and none runs. Any thread.
  bool isIdle() const;
  // Whether the pool is being destroyed (long upkeep gives up). Any thread.
  bool isStopping() const;

  // The process-wide pool of runInBackground.
  static ThreadPool& shared();

 private:
  struct Sleeper;
  void work(Sleeper& self);
  Upkeep _upkeep;
  // One wait per worker: a worker is woken only while it waits and has not been woken yet, so
  // whoever wakes it (the UI loop handing over a job) never waits for a worker that was woken
  // before and has not got a CPU yet, as a condition variable shared by all of them can make it.
  struct Sleeper {
    std::condition_variable cv;
    bool waiting = false;
    bool woken = false;
  };
  // Called with the pool's lock held: marks the sleepers to wake, to be notified once it is released.
  void pickSleepers(bool all, std::vector<Sleeper*>& out);
  mutable std::mutex _mutex;
  std::vector<std::unique_ptr<Sleeper>> _sleepers;
  std::deque<std::function<void()>> _jobs;
  std::vector<std::thread> _threads;
  bool _stopping = false;
  std::uint64_t _wakes = 0;  // counts wake() calls; a worker that saw a newer count looks again
  std::size_t _running = 0;  // jobs taken and not yet finished
};

namespace detail {

template <typename R>
struct BackgroundState {
  std::optional<R> value;
  std::exception_ptr error;
  // Loop thread only: the waiting frame, cleared when that frame is destroyed first.
  std::coroutine_handle<> handle;
};
template <>
struct BackgroundState<void> {
  std::exception_ptr error;
  std::coroutine_handle<> handle;
};

// Any executor with submit(std::function<void()>) callable from the loop thread.
template <typename R, typename Executor = ThreadPool>
class BackgroundAwaiter {
 public:
  BackgroundAwaiter(Loop& loop, Executor& pool, std::function<R()> fn)
      : _loop(loop), _pool(pool), _fn(std::move(fn)), _state(std::make_shared<BackgroundState<R>>()) {}
  BackgroundAwaiter(const BackgroundAwaiter&) = delete;
  ~BackgroundAwaiter() { _state->handle = {}; }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    _state->handle = h;
    Loop* loop = &_loop;
    _pool.submit([loop, state = _state, fn = std::move(_fn)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
        } else {
          state->value.emplace(fn());
        }
      } catch (...) {
        state->error = std::current_exception();
      }
      loop->postFromAnyThread([state] {
        if (auto waiting = std::exchange(state->handle, {})) waiting.resume();
      });
    });
  }
  R await_resume() {
    if (_state->error) std::rethrow_exception(_state->error);
    if constexpr (!std::is_void_v<R>) return std::move(*_state->value);
  }

 private:
  Loop& _loop;
  Executor& _pool;
  std::function<R()> _fn;
  std::shared_ptr<BackgroundState<R>> _state;
};

}  // namespace detail

// Runs fn on the shared pool (or the executor given) and resumes the caller on the loop with
// its value. If the waiting coroutine is destroyed first, the result is dropped. The loop
// must outlive the work.
template <typename Fn, typename Executor = ThreadPool, typename R = std::invoke_result_t<Fn>>
Task<R> runInBackground(Loop& loop, Fn fn, Executor& pool = ThreadPool::shared()) {
  detail::BackgroundAwaiter<R, Executor> awaiter(loop, pool, std::function<R()>(std::move(fn)));
  if constexpr (std::is_void_v<R>) {
    co_await awaiter;
  } else {
    co_return co_await awaiter;
  }
}

}  // namespace corvane
