#include "base/background.h"

#include <algorithm>

namespace corvane {

ThreadPool::ThreadPool(unsigned threads, Upkeep upkeep) : _upkeep(std::move(upkeep)) {
  threads = std::max(1u, threads);
  for (unsigned i = 0; i < threads; ++i) _threads.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _cv.notify_all();
  for (auto& t : _threads) t.join();
}

void ThreadPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _cv.notify_one();
}

void ThreadPool::wake() {
  {
    std::lock_guard lock(_mutex);
    ++_wakes;
  }
  _cv.notify_all();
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

void ThreadPool::work() {
  std::uint64_t seen = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      const auto due = [this, &seen] { return _stopping || !_jobs.empty() || _wakes != seen; };
      const std::optional<std::chrono::milliseconds> interval =
          _upkeep.run && _upkeep.interval ? _upkeep.interval() : std::nullopt;
      if (interval) {
        _cv.wait_for(lock, *interval, due);
      } else {
        _cv.wait(lock, due);
      }
      if (_stopping && _jobs.empty()) return;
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
  static ThreadPool pool(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u));
  return pool;
}

}  // namespace corvane
