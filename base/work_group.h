#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "base/background.h"

namespace corvane {

// Jobs that run side by side on a worker pool and that one thread waits for. A waiter never
// blocks while a job of its group still waits for a worker: it runs that job itself. So a
// pool job may wait for a group on the same pool, however small the pool and however busy:
// it only ever waits for jobs that are running. Each worker runs one job of the group, then
// goes to the back of the pool's queue, so groups share the pool job by job.
//
// Jobs must not throw. The destructor waits for every job given (running what is left).
class WorkGroup {
 public:
  // At most `parallel` jobs on the pool's workers at once (a waiter runs more).
  explicit WorkGroup(ThreadPool& pool = ThreadPool::shared(),
                     std::size_t parallel = std::numeric_limits<std::size_t>::max());
  ~WorkGroup();
  WorkGroup(const WorkGroup&) = delete;
  WorkGroup& operator=(const WorkGroup&) = delete;

  // Any thread.
  void submit(std::function<void()> job);
  // Until every job given so far has run. Any thread but a job of this group.
  void wait() {
    waitUntil([] { return false; });
  }
  // Until every job given so far has run or `ready` holds; `ready` is asked before each
  // job the waiter takes and after each job that ends, with the group's lock held.
  template <typename Ready>
  void waitUntil(Ready&& ready) {
    std::unique_lock lock(_state->mutex);
    for (;;) {
      if (ready()) return;
      if (!_state->jobs.empty()) {
        _state->runFront(lock);
        continue;
      }
      if (_state->running == 0) return;
      _state->finished.wait(lock);
    }
  }

 private:
  struct State {
    ThreadPool* pool = nullptr;
    std::size_t parallel = 0;
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::function<void()>> jobs;
    std::size_t running = 0;  // jobs taken, by a worker or a waiter, and not yet ended
    std::size_t workers = 0;  // turns asked of the pool and not yet over
    // Runs the first job with the lock released; the lock is held again on return.
    void runFront(std::unique_lock<std::mutex>& lock);
    static void turn(const std::shared_ptr<State>& state);
  };
  std::shared_ptr<State> _state;
};

}  // namespace corvane
