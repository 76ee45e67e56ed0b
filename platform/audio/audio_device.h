#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/mixer.h"

namespace corvane {

// Whatever drives the mixer: a sound card through PortAudio, a clock that plays into
// silence when there is no card, or a test that renders on demand. Exactly one device
// drives a mixer at a time; stop() returns once it will not render again.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual void stop() = 0;
  virtual std::string description() const = 0;
  // Buffers the device itself reported as late (driver underflows).
  virtual std::uint64_t lateBuffers() const { return 0; }
};

// Renders only when asked: for tests and benchmarks. render() is called from one thread
// at a time; after stop() it renders silence and leaves the mixer alone.
class OfflineAudioDevice final : public AudioDevice {
 public:
  OfflineAudioDevice(Mixer& mixer, int framesPerBuffer) : _mixer(&mixer), _framesPerBuffer(framesPerBuffer) {}
  void stop() override;
  std::string description() const override { return "offline"; }

  int framesPerBuffer() const { return _framesPerBuffer; }
  int sampleRate() const;
  // Renders `frames` frames in buffers of framesPerBuffer, as a card would ask for them.
  std::vector<float> render(int frames);
  void render(float* out, int frames);

 private:
  mutable std::mutex _mutex;
  Mixer* _mixer;
  int _framesPerBuffer;
};

// Plays into nothing at the pace of a real card, so that players keep their timing
// (positions, completions) when no output could be opened.
class SilentAudioDevice final : public AudioDevice {
 public:
  SilentAudioDevice(Mixer& mixer, int framesPerBuffer);
  ~SilentAudioDevice() override;
  void stop() override;
  std::string description() const override { return "no output (silent)"; }

 private:
  void run();
  Mixer& _mixer;
  int _framesPerBuffer;
  std::atomic<bool> _stopping{false};
  std::vector<float> _buffer;
  std::thread _thread;
};

}  // namespace corvane
