#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/api/audio_player.h"
#include "platform/audio/audio_device.h"

namespace corvane {

// An output that plays in a sound host of its own (sound_host_link.h): the host opens the
// device (PortAudio, or our JACK client) and plays a ring that a producer thread here fills
// from the mixer, at the device's rate. A device that runs at another rate than the mixer
// gets the mixer's sound converted (FFmpeg's resampler), so pitch and timing hold at 44.1,
// 48 or 96 kHz and a server that comes back at another rate needs nothing of the sounds.
// The producer renders only as fast as the device plays, a couple of periods ahead.
class HostedOutputDevice final : public OutputDevice {
 public:
  // How long the host may take to open the device (a frozen server never answers), and how
  // long the opened device may take to run its first cycles: an output counts as open only
  // once it has played.
  static constexpr std::chrono::milliseconds kAnswerBound{2500};
  static constexpr std::chrono::milliseconds kFirstCyclesBound{1000};
  static constexpr int kFirstCycles = 3;

  // Blocks while the host answers: call it off the loop.
  static std::unique_ptr<HostedOutputDevice> open(const AudioDeviceSettings& settings, std::string* error);
  ~HostedOutputDevice() override;
  std::uint64_t lateBuffers() const override;

 private:
  struct Link;
  HostedOutputDevice(std::string label, std::string name, std::shared_ptr<Link> link);
  std::function<void()> takeCloser() override;
  std::shared_ptr<Link> _link;
};

}  // namespace corvane
