#include "platform/audio/decode_workers.h"

#include <algorithm>
#include <chrono>
#include <thread>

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

DecodeWorkers::DecodeWorkers(unsigned threads)
    : _pool(std::max(1u, threads), ThreadPool::Upkeep{[this] { upkeep(); }, [this] { return upkeepInterval(); }}) {}

DecodeWorkers::~DecodeWorkers() = default;

void DecodeWorkers::submit(std::function<void()> job) {
  _pool.submit(std::move(job));
}

void DecodeWorkers::wake() {
  _pool.wake();
}

void DecodeWorkers::add(std::shared_ptr<SoundStream> stream) {
  {
    std::lock_guard lock(_mutex);
    _streams.push_back(std::move(stream));
    _hasStreams = true;
  }
  _pool.wake();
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
    _hasStreams = !_streams.empty();
  }
  // Whoever holds the last reference frees the blocks; let that be a worker.
  submit([a = std::move(held), b = std::move(stream)] {});
}

std::size_t DecodeWorkers::streamCount() const {
  std::lock_guard lock(_mutex);
  return _streams.size();
}

std::optional<std::chrono::milliseconds> DecodeWorkers::upkeepInterval() const {
  if (!_hasStreams.load()) return std::nullopt;
  return _following.load() ? kFollowInterval : kIdleInterval;
}

void DecodeWorkers::upkeep() {
  if (_pool.hasWaitingJobs() || _pool.isStopping()) return;  // jobs (opens, seeks) go first
  std::vector<std::shared_ptr<SoundStream>> streams;
  {
    std::lock_guard lock(_mutex);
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
    _following = playing;
    const bool jobsWaiting = _pool.hasWaitingJobs();
    // Quiet only counts while no job runs either: an open or a seek under way on another
    // thread is decoding still to come.
    if (quiet && _pool.isIdle()) _quietPasses.fetch_add(1);
    if (jobsWaiting || _pool.isStopping()) return;  // jobs (opens, seeks) go first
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

}  // namespace corvane
