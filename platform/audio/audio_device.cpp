#include "platform/audio/audio_device.h"

#include <algorithm>
#include <chrono>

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

}  // namespace corvane
