#pragma once

#include <memory>
#include <string>

#include "platform/api/audio_player.h"
#include "platform/audio/audio_device.h"

namespace corvane {

// One PortAudio output stream (float, stereo) whose callback is the mixer's gate. Opened
// once and kept running; silence costs nothing and a GO never waits for a stream start.
class PortAudioDevice final : public OutputDevice {
 public:
  ~PortAudioDevice() override;

 private:
  friend struct PortAudioCallback;
  friend std::unique_ptr<OutputDevice> openLocalOutputDevice(const AudioDeviceSettings& settings, std::string* error);

// The sound host's orderly end, its output closed: PortAudio's JACK host closes its client,
// the process's last, so that libjack lets go of its shared state (its metadata database
// among it) rather than leave it held for good by a process that just ends. Not after the
// server died, nor while it does not answer: a close of a dead server's client races
// libjack's own teardown.
void releaseLocalAudio();
  PortAudioDevice(std::string label, std::string name) : OutputDevice(std::move(label), std::move(name)) {}
  std::function<void()> takeCloser() override;
  std::optional<std::string> failure() const override;

  void* _stream = nullptr;  // PaStream
};

// Opens the output the settings name in a sound host of its own (hosted_output_device.h),
// not connected to any mixer yet. Null with the reason when none could be opened. Blocks
// while the host answers, within HostedOutputDevice's bounds: call it off the loop.
std::unique_ptr<OutputDevice> openOutputDevice(const AudioDeviceSettings& settings, std::string* error);

// The sound host's own open, in its process: the output the settings name, at their rate
// where the device can choose one, else at the device's own (a JACK server's rate is the
// server's). An empty device name takes the system's default output, then the default of
// every other host API (JACK, ...). Outputs that PortAudio lists under JACK are played
// through a JACK client of our own (jack_device.h).
std::unique_ptr<OutputDevice> openLocalOutputDevice(const AudioDeviceSettings& settings, std::string* error);

// The sound host's orderly end, its output closed: PortAudio's JACK host closes its client,
// the process's last, so that libjack lets go of its shared state (its metadata database
// among it) rather than leave it held for good by a process that just ends. Not after the
// server died, nor while it does not answer: a close of a dead server's client races
// libjack's own teardown.
void releaseLocalAudio();

}  // namespace corvane
