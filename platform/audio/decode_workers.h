#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/background.h"
#include "base/loop.h"
#include "base/task.h"
#include "platform/audio/sound_stream.h"

namespace corvane {

// The threads that open and decode sounds: a worker pool of the runtime's kind, whose upkeep
// between jobs keeps the registered streams topped up (a few blocks per turn, so one long
// sound cannot starve the others). A thread with nothing to do sleeps until a job or a
// stream comes; while streams are registered it also looks at them now and then, often
// while one of them plays.
class DecodeWorkers {
 public:
  explicit DecodeWorkers(unsigned threads);
  ~DecodeWorkers();
  DecodeWorkers(const DecodeWorkers&) = delete;
  DecodeWorkers& operator=(const DecodeWorkers&) = delete;

  // Any thread.
  void submit(std::function<void()> job);
  // Look at the streams now. Never from the audio thread.
  void wake();
  void add(std::shared_ptr<SoundStream> stream);
  // Stops the upkeep; the stream is let go on a worker, so its memory is freed there.
  void remove(std::shared_ptr<SoundStream> stream);
  std::size_t streamCount() const;
  // Bytes of decoded audio held by the registered streams.
  std::size_t residentBytes() const;
  // Blocks until full upkeep passes found nothing left to decode and no job waiting or
  // running (tests, benchmarks).
  bool waitUntilQuiet(std::chrono::milliseconds limit);

  // Runs fn on a worker and resumes the caller on the loop with its value (or exception).
  // A caller destroyed first drops the result. The loop must outlive the work.
  template <typename R>
  Task<R> run(Loop& loop, std::function<R()> fn);

 private:
  void upkeep();
  std::optional<std::chrono::milliseconds> upkeepInterval() const;

  // Lock order: this mutex may be held while calling into the pool, never the reverse (the
  // pool asks upkeepInterval under its own lock, which therefore reads atomics only).
  mutable std::mutex _mutex;
  std::vector<std::shared_ptr<SoundStream>> _streams;
  std::atomic<bool> _hasStreams{false};
  std::atomic<bool> _following{false};  // some stream plays, so its wanted blocks move on their own
  std::atomic<std::uint64_t> _quietPasses{0};
  // Last: destroyed first, so its threads are joined while what their upkeep reads still lives.
  ThreadPool _pool;
};


template <typename R>
Task<R> DecodeWorkers::run(Loop& loop, std::function<R()> fn) {
  detail::BackgroundAwaiter<R, ThreadPool> awaiter(loop, _pool, std::move(fn));
  if constexpr (std::is_void_v<R>) {
    co_await awaiter;
  } else {
    co_return co_await awaiter;
  }
}

}  // namespace corvane
