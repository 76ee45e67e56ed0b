#include "base/work_group.h"

#include <algorithm>
#include <utility>

namespace corvane {

WorkGroup::WorkGroup(ThreadPool& pool, std::size_t parallel) : _state(std::make_shared<State>()) {
  _state->pool = &pool;
  _state->parallel = std::max<std::size_t>(parallel, 1);
}

WorkGroup::~WorkGroup() { wait(); }

void WorkGroup::submit(std::function<void()> job) {
  bool ask = false;
  {
    std::lock_guard lock(_state->mutex);
    _state->jobs.push_back(std::move(job));
    if (_state->workers < _state->parallel) {
      ++_state->workers;
      ask = true;
    }
  }
  if (ask) _state->pool->submit([state = _state] { State::turn(state); });
}

void WorkGroup::State::runFront(std::unique_lock<std::mutex>& lock) {
  std::function<void()> job = std::move(jobs.front());
  jobs.pop_front();
  ++running;
  lock.unlock();
  [&job]() noexcept { job(); }();
  job = nullptr;  // what it captured goes before the job counts as ended
  lock.lock();
  --running;
  finished.notify_all();
}

// One job on a worker; the turn passes to the back of the pool's queue while jobs are left.
void WorkGroup::State::turn(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  if (!state->jobs.empty()) state->runFront(lock);
  if (state->jobs.empty()) {
    --state->workers;
    return;
  }
  lock.unlock();
  state->pool->submit([state] { turn(state); });
}

}  // namespace corvane
