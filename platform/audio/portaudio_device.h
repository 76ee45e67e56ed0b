#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/api/audio_player.h"
#include "platform/audio/audio_device.h"

namespace corvane {

// One PortAudio output stream (float, stereo) whose callback is the mixer. Opened once
// and kept running; silence costs nothing and a GO never waits for a stream start.
class PortAudioDevice final : public AudioDevice {
 public:
  // Null with the reason when no output could be opened. An empty device name takes the
  // system's default output, then the default of every other host API (JACK, ...).
  static std::unique_ptr<PortAudioDevice> open(Mixer& mixer, const AudioDeviceSettings& settings, std::string* error);
  ~PortAudioDevice() override;
  void stop() override;
  std::string description() const override { return _description; }
  std::uint64_t lateBuffers() const override { return _late.load(std::memory_order_relaxed); }
  std::uint64_t callbacks() const { return _callbacks.load(std::memory_order_relaxed); }

 private:
  explicit PortAudioDevice(Mixer& mixer) : _mixer(mixer) {}
  friend struct PortAudioCallback;
  void onBuffer(float* out, int frames, bool late) noexcept;

  Mixer& _mixer;
  void* _stream = nullptr;  // PaStream
  bool _initialized = false;
  std::string _description;
  std::atomic<std::uint64_t> _late{0};
  std::atomic<std::uint64_t> _callbacks{0};
};

}  // namespace corvane
