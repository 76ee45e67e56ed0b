#include "platform/audio/decode_workers.h"

#include <algorithm>
#include <chrono>

namespace corvane {

namespace {
// How often a worker looks at the streams while one of them plays. A playhead enters a new
// block about every 170 ms at 48 kHz and the look-ahead covers seconds, so this only
// bounds how late the look-ahead is topped up, never whether a sound has its audio.
constexpr auto kFollowInterval = std::chrono::milliseconds(40);
// How often it looks while sounds are loaded but none plays. A start plays from the head
// decoded at load (at least half a second of it is checked before the start), so a worker
// that comes by this often follows a new start in time, and the start need not wake it:
// a GO costs the loop no system call.
constexpr auto kIdleInterval = std::chrono::milliseconds(200);
}  // namespace

DecodeWorkers::DecodeWorkers(unsigned threads) {
  threads = std::max(1u, threads);
  for (unsigned i = 0; i < threads; ++i) _threads.emplace_back([this] { work(); });
}

DecodeWorkers::~DecodeWorkers() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _cv.notify_all();
  for (auto& t : _threads) t.join();
}

void DecodeWorkers::submit(std::function<void()> job) {
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _cv.notify_one();
}

void DecodeWorkers::wake() {
  {
    std::lock_guard lock(_mutex);
    ++_wakes;
  }
  _cv.notify_all();
}

void DecodeWorkers::add(std::shared_ptr<SoundStream> stream) {
  {
    std::lock_guard lock(_mutex);
    _streams.push_back(std::move(stream));
    ++_wakes;
  }
  _cv.notify_all();
}

void DecodeWorkers::remove(std::shared_ptr<SoundStream> stream) {
  std::shared_ptr<SoundStream> held;
  {
    std::lock_guard lock(_mutex);
    auto it = std::find(_streams.begin(), _streams.end(), stream);
    if (it != _streams.end()) {
      held = std::move(*it);
      _streams.erase(it);
    }
  }
  // Whoever holds the last reference frees the blocks; let that be a worker.
  submit([a = std::move(held), b = std::move(stream)] {});
}

std::size_t DecodeWorkers::streamCount() const {
  std::lock_guard lock(_mutex);
  return _streams.size();
}

void DecodeWorkers::upkeep() {
  std::vector<std::shared_ptr<SoundStream>> streams;
  {
    std::lock_guard lock(_mutex);
    if (_stopping || !_jobs.empty()) return;  // jobs (opens, seeks) go first
    streams = _streams;
  }
  bool more = true;
  while (more) {
    more = false;
    bool quiet = true;
    bool playing = false;
    for (auto& s : streams) {
      playing = playing || s->isPlaying();
      std::unique_lock lock(s->decodeMutex(), std::try_to_lock);
      if (!lock.owns_lock()) {
        quiet = false;
        continue;
      }
      const auto turn = s->service();
      more = more || turn.more;
      quiet = quiet && turn.decoded == 0 && !turn.more;
    }
    std::lock_guard lock(_mutex);
    _following = playing;
    if (quiet && _jobs.empty()) _quietPasses.fetch_add(1);
    if (_stopping || !_jobs.empty()) return;  // jobs (opens, seeks) go first
  }
}

std::size_t DecodeWorkers::residentBytes() const {
  std::lock_guard lock(_mutex);
  std::size_t bytes = 0;
  for (auto& s : _streams) bytes += s->residentBytes();
  return bytes;
}

bool DecodeWorkers::waitUntilQuiet(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto start = _quietPasses.load();
  while (std::chrono::steady_clock::now() < deadline) {
    if (_quietPasses.load() >= start + 2) return true;
    wake();  // a sleeping thread makes no passes
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

void DecodeWorkers::work() {
  std::uint64_t seen = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      const auto due = [this, &seen] { return _stopping || !_jobs.empty() || _wakes != seen; };
      if (_streams.empty()) {
        _cv.wait(lock, due);
      } else {
        _cv.wait_for(lock, _following ? kFollowInterval : kIdleInterval, due);
      }
      if (_stopping) return;
      seen = _wakes;
      if (!_jobs.empty()) {
        job = std::move(_jobs.front());
        _jobs.pop_front();
      }
    }
    // A job (an open, a seek's fill, a stream let go) may change what the streams want.
    if (job) job();
    upkeep();
  }
}

}  // namespace corvane
