#include "platform/audio/audio_device.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>

#include "platform/audio/sound_server.h"

namespace corvane {

void OfflineAudioDevice::stop() {
  std::lock_guard lock(_mutex);
  _mixer = nullptr;
}

int OfflineAudioDevice::sampleRate() const {
  std::lock_guard lock(_mutex);
  return _mixer ? _mixer->sampleRate() : 0;
}

std::vector<float> OfflineAudioDevice::render(int frames) {
  std::vector<float> out(static_cast<std::size_t>(std::max(0, frames)) * 2, 0.0f);
  render(out.data(), frames);
  return out;
}

void OfflineAudioDevice::render(float* out, int frames) {
  std::lock_guard lock(_mutex);
  for (int done = 0; done < frames;) {
    const int n = std::min(_framesPerBuffer, frames - done);
    if (_mixer) {
      _mixer->render(out + 2 * done, n);
    } else {
      std::fill(out + 2 * done, out + 2 * (done + n), 0.0f);
    }
    done += n;
  }
}

SilentAudioDevice::SilentAudioDevice(Mixer& mixer, int framesPerBuffer)
    : _mixer(mixer), _framesPerBuffer(std::max(16, framesPerBuffer)),
      _buffer(static_cast<std::size_t>(_framesPerBuffer) * 2) {
  _thread = std::thread([this] { run(); });
}

SilentAudioDevice::~SilentAudioDevice() { stop(); }

void SilentAudioDevice::stop() {
  _stopping = true;
  if (_thread.joinable()) _thread.join();
}

void SilentAudioDevice::run() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(_framesPerBuffer) / std::max(1, _mixer.sampleRate())));
  auto next = Clock::now();
  while (!_stopping.load()) {
    _mixer.render(_buffer.data(), _framesPerBuffer);
    next += period;
    const auto now = Clock::now();
    if (next < now - period * 8) next = now;  // after a stall, keep time from now rather than rush
    std::this_thread::sleep_until(next);
  }
}

void RenderGate::disconnect(std::chrono::milliseconds bound) {
  _source.store(nullptr, std::memory_order_seq_cst);
  const auto until = std::chrono::steady_clock::now() + bound;
  while (_rendering.load(std::memory_order_seq_cst) != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

void RenderGate::render(float* out, int frames, bool late) noexcept {
  if (late) _late.fetch_add(1, std::memory_order_relaxed);
  // Announced before the mixer is read, so that disconnect() either sees this render or
  // this render sees the mixer gone.
  _rendering.fetch_add(1, std::memory_order_seq_cst);
  if (RenderSource* source = _source.load(std::memory_order_seq_cst)) {
    source->render(out, frames);
  } else {
    std::memset(out, 0, static_cast<std::size_t>(frames) * 2 * sizeof(float));
  }
  _rendering.fetch_sub(1, std::memory_order_seq_cst);
  _callbacks.fetch_add(1, std::memory_order_relaxed);
}

void RenderGate::fail(const char* reason) noexcept {
  const char* none = nullptr;
  _failure.compare_exchange_strong(none, reason, std::memory_order_acq_rel);
}

namespace {

std::atomic<int> gAbandonedStops{0};

// One close of one stream, on its own thread; whoever waits for it may give up.
struct PendingClose {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
};

}  // namespace

OutputDevice::OutputDevice(std::string description, std::string reopenName)
    : _description(std::move(description)), _reopenName(std::move(reopenName)) {}

OutputDevice::~OutputDevice() {
  // The derived device has let go of its stream by now (its own destructor stops it); this
  // only catches a device that never handed one over.
  _gate->disconnect();
}

std::optional<std::string> OutputDevice::failure() const {
  if (const char* reason = _gate->failure()) return std::string(reason);
  return std::nullopt;
}

int OutputDevice::abandonedStops() { return gAbandonedStops.load(); }

bool OutputDevice::stopWithin(std::chrono::milliseconds bound) {
  if (_stopped) return true;
  _stopped = true;
  // Whatever the driver does next, the mixer is no longer its to render.
  _gate->disconnect();
  auto closer = takeCloser();
  if (!closer) return true;
  auto pending = std::make_shared<PendingClose>();
  std::thread([closer = std::move(closer), pending, gate = _gate] {
    closer();
    std::lock_guard lock(pending->mutex);
    pending->finished = true;
    pending->done.notify_all();
  }).detach();
  std::unique_lock lock(pending->mutex);
  // In slices: a close that waits behind a call held by a frozen sound server (or sits in one
  // itself) will not come back within the bound either, and is given up on at once.
  const auto until = std::chrono::steady_clock::now() + bound;
  constexpr auto kSlice = std::chrono::milliseconds(25);
  for (;;) {
    const auto left = until - std::chrono::steady_clock::now();
    if (pending->done.wait_for(lock, std::min<std::chrono::steady_clock::duration>(left, kSlice),
                               [&] { return pending->finished; })) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    if (SoundServerTurn::heldLongerThan(SoundServerTurn::kStuckBound)) break;
  }
  // A close handed off on purpose (bound 0, a device known dead) is not one given up on.
  if (bound.count() > 0) gAbandonedStops.fetch_add(1);
  return false;
}

}  // namespace corvane
