/*
 * Runs queued jobs on a fixed set of threads, with one mutex over the queue, the counters and the
 * workers' sleep flags. submit(), wake() and the destructor change that state and pick sleepers
 * under the lock, then notify after releasing it. A worker loops through a wait if nothing is due,
 * at most one job, then the upkeep, running both unlocked.
 */
#include "base/background.h"

#include <algorithm>

namespace corvane {

ThreadPool::ThreadPool(unsigned threads, Upkeep upkeep) : _upkeep(std::move(upkeep)) {
  threads = std::max(1u, threads);
  for (unsigned i = 0; i < threads; ++i) _sleepers.push_back(std::make_unique<Sleeper>());
  // Started only once _sleepers is complete: workers index it without the lock, and a later
  // push_back could move its storage.
  for (unsigned i = 0; i < threads; ++i) _threads.emplace_back([this, i] { work(*_sleepers[i]); });
}

ThreadPool::~ThreadPool() {
  std::vector<Sleeper*> waking;
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    pickSleepers(true, waking);
  }
  for (Sleeper* s : waking) s->cv.notify_one();
  for (auto& t : _threads) t.join();
}

void ThreadPool::pickSleepers(bool all, std::vector<Sleeper*>& out) {
  for (auto& s : _sleepers) {
    // A picked sleeper stays marked until it sleeps again, so two quick submits pick two different
    // waiting workers.
    if (!s->waiting || s->woken) continue;
    s->woken = true;
    out.push_back(s.get());
    if (!all) return;
  }
}

void ThreadPool::submit(std::function<void()> job) {
  std::vector<Sleeper*> waking;
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
    // A worker already woken and not yet running takes this job too, once it runs.
    pickSleepers(false, waking);
  }
  for (Sleeper* s : waking) s->cv.notify_one();
}

void ThreadPool::wake() {
  std::vector<Sleeper*> waking;
  {
    std::lock_guard lock(_mutex);
    ++_wakes;
    pickSleepers(true, waking);
  }
  for (Sleeper* s : waking) s->cv.notify_one();
}

bool ThreadPool::hasWaitingJobs() const {
  std::lock_guard lock(_mutex);
  return !_jobs.empty();
}

bool ThreadPool::isIdle() const {
  std::lock_guard lock(_mutex);
  return _jobs.empty() && _running == 0;
}

bool ThreadPool::isStopping() const {
  std::lock_guard lock(_mutex);
  return _stopping;
}

void ThreadPool::work(Sleeper& self) {
  std::uint64_t seen = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      const auto due = [this, &seen] { return _stopping || !_jobs.empty() || _wakes != seen; };
      const std::optional<std::chrono::milliseconds> interval =
          _upkeep.run && _upkeep.interval ? _upkeep.interval() : std::nullopt;
      if (!due()) {
        self.waiting = true;
        self.woken = false;
        const auto woken = [&self, &due] { return self.woken || due(); };
        if (interval) {
          self.cv.wait_for(lock, *interval, woken);
        } else {
          self.cv.wait(lock, woken);
        }
        self.waiting = false;
      }
      // Stopping alone does not end a worker: the queue is emptied first.
      if (_stopping && _jobs.empty()) return;
      // Catches up in one step: three wake() calls during a job cause one extra pass, not three.
      seen = _wakes;
      if (!_jobs.empty()) {
        job = std::move(_jobs.front());
        _jobs.pop_front();
        ++_running;
      }
    }
    if (job) {
      job();
      job = nullptr;  // what it captured goes with it, before the job counts as done
      std::lock_guard lock(_mutex);
      --_running;
    }
    if (_upkeep.run) _upkeep.run();
  }
}

ThreadPool& ThreadPool::shared() {
  // Half the hardware threads, kept within 2 to 4: 6 gives 3, 16 gives 4, and 0 (unknown) gives 2.
  static ThreadPool pool(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u));
  return pool;
}

}  // namespace corvane
