#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// What a sound card's thread goes through to reach the mixer (or, in the sound host, the
// ring the mixer's process fills). The card may be opened while
// another device still drives the mixer (the gate renders silence until it is connected),
// and cut off at once when it dies, even if its thread never comes back to be stopped.
// The callback side never locks, allocates or logs.
class RenderGate {
 public:
  // Any thread but the device's: from now on the device renders the mixer.
  void connect(RenderSource& source) { _source.store(&source, std::memory_order_seq_cst); }
  // Any thread but the device's: returns once no render of the mixer runs, and none starts
  // again. A render takes well under a millisecond; a thread that stalls inside one longer
  // than `bound` (never seen) is left to it.
  void disconnect(std::chrono::milliseconds bound = std::chrono::milliseconds(200));

  // The device's thread.
  void render(float* out, int frames, bool late) noexcept;
  void noteLate() noexcept { _late.fetch_add(1, std::memory_order_relaxed); }
  // The device's thread (or its driver's): the device has stopped for good.
  void fail(const char* reason) noexcept;

  std::uint64_t callbacks() const { return _callbacks.load(std::memory_order_relaxed); }
  std::uint64_t lateBuffers() const { return _late.load(std::memory_order_relaxed); }
  // The reason the device gave when it stopped; null while it runs.
  const char* failure() const { return _failure.load(std::memory_order_acquire); }

 private:
  std::atomic<RenderSource*> _source{nullptr};
  std::atomic<int> _rendering{0};
  std::atomic<std::uint64_t> _callbacks{0};
  std::atomic<std::uint64_t> _late{0};
  std::atomic<const char*> _failure{nullptr};
};

// A real output (a PortAudio stream, a JACK client): opened on any thread, connected to the
// mixer on the loop, watched from the loop for the day it stops, and stopped without ever
// holding up its caller for long.
class OutputDevice : public AudioDevice {
 public:
  // How long stop() waits for the driver before it gives up on it.
  static constexpr std::chrono::milliseconds kStopBound{1000};

  ~OutputDevice() override;
  // Disconnects the mixer, then closes the stream on a thread of its own and waits for that
  // at most `bound` (kStopBound for stop()). A close that does not come back is left running
  // with everything it needs: the stream is leaked rather than the caller held.
  void stop() override { stopWithin(kStopBound); }
  // False when the close was abandoned.
  bool stopWithin(std::chrono::milliseconds bound);
  std::string description() const override { return _description; }
  std::uint64_t lateBuffers() const override { return _gate->lateBuffers(); }

  void connect(Mixer& mixer) {
    _sourceRate->store(mixer.sampleRate(), std::memory_order_release);
    _gate->connect(mixer);
  }
  // The sound host's side: the device plays what the mixer's process put in the ring.
  void connectSource(RenderSource& source) { _gate->connect(source); }
  std::uint64_t callbacks() const { return _gate->callbacks(); }
  // The rate the output runs at, which the mixer need not share: an output at another rate
  // converts what it takes from the mixer.
  int sampleRate() const { return _rate; }
  // Frames the driver asks for at a time (0: it did not say).
  int periodFrames() const { return _period; }
  // Why the device stopped by itself (its server shut down, its stream ended or failed);
  // none while it runs.
  virtual std::optional<std::string> failure() const;
  // The name to open the same output again with.
  const std::string& reopenName() const { return _reopenName; }
  // Stops of drivers that never returned, in this process.
  static int abandonedStops();

 protected:
  OutputDevice(std::string description, std::string reopenName);
  // Hands over what closing the stream takes, as a call that owns all of it; none when
  // there is nothing to close. Called once.
  virtual std::function<void()> takeCloser() = 0;

  std::shared_ptr<RenderGate> _gate = std::make_shared<RenderGate>();
  int _rate = 0;
  int _period = 0;
  // The connected mixer's rate (0 before a connect); shared with a close left running.
  std::shared_ptr<std::atomic<int>> _sourceRate = std::make_shared<std::atomic<int>>(0);

 private:
  std::string _description;
  std::string _reopenName;
  bool _stopped = false;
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
