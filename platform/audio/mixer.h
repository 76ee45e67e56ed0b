#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/audio/mixer_voice.h"
#include "platform/audio/spsc_queue.h"

namespace corvane {

// Whatever a device renders from: the mixer, or in the sound host the ring that the mixer's
// process fills. Called on the device's thread only, and never locks, allocates or logs.
class RenderSource {
 public:
  virtual void render(float* out, int frames) noexcept = 0;

 protected:
  ~RenderSource() = default;
};

// What the loop asks of a voice. Plain data: it crosses to the audio thread by copy.
struct MixerCommand {
  enum class Type : std::uint8_t {
    attach, play, pause, stop, seek, volume, balance, program, region, releaseMode, retire
  };
  Type type = Type::play;
  std::uint16_t slot = 0;
  std::uint32_t generation = 0;
  std::uint64_t seq = 0;
  SoundStream* stream = nullptr;           // attach: kept alive by the loop until the voice is retired
  const VolumeProgram* program = nullptr;  // program: kept alive by the loop until the voice lets go
  std::int64_t frame = 0;         // attach: where the voice starts; seek: where it goes; region: its first frame
  std::int64_t endFrame = 0;      // region: the frame it ends before (0: the end of the sound)
  float volume = 1.0f;            // volume
  float balanceLeft = 1.0f;       // balance: the share of the volume each side keeps
  float balanceRight = 1.0f;
  std::int32_t passes = 1;        // region: passes to play, 0 endless
  std::uint8_t releaseMode = 0;   // releaseMode: the ReleaseMode
};

// What a voice tells the loop.
struct MixerEvent {
  enum class Type : std::uint8_t { completed, wrapped, retired };
  Type type = Type::completed;
  std::uint16_t slot = 0;
  std::uint32_t generation = 0;
  std::uint64_t playSeq = 0;    // completed: the play command whose run ended
  std::uint64_t regionSeq = 0;  // wrapped: the region command whose passes these are
  std::int32_t passesLeft = 0;  // wrapped: passes left, the one begun included (0: endless)
};

// The last state of a slot that the audio thread published, for the loop to read.
struct VoiceStatus {
  std::atomic<std::uint32_t> generation{0};
  std::atomic<std::int64_t> position{0};
  std::atomic<std::uint64_t> appliedSeq{0};
};

// The real-time mixer: owns every voice, takes commands and gives events through
// lock-free queues, and adds the voices into the output. render() is called by one
// thread at a time (whichever device drives it) and never locks, allocates, logs or
// touches a file. send() and nextEvent() are the loop thread's.
class Mixer final : public RenderSource {
 public:
  static constexpr int kMaxVoices = 128;

  explicit Mixer(int sampleRate);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int sampleRate() const { return _rate; }
  // Only while no device renders.
  void setSampleRate(int rate) { _rate = rate; }
  MixerVoice::Timing timing() const;

  // Loop thread. False when the queue is full; the caller keeps the command and retries.
  bool send(const MixerCommand& command) { return _commands.push(command); }
  bool nextEvent(MixerEvent& event) { return _events.pop(event); }
  const VoiceStatus& status(int slot) const { return _status[static_cast<std::size_t>(slot)]; }

  // The device's thread. Denormals flush to zero while it runs (the caller's mode is back
  // afterwards): a fade to silence passes through values so small that each would cost
  // many times the work of a normal sample.
  void render(float* out, int frames) noexcept override;

  const std::atomic<std::uint64_t>& renderEpoch() const { return _epoch; }
  // Buffers in which some playing voice had no decoded audio.
  std::uint64_t starvedBuffers() const { return _starved.load(std::memory_order_relaxed); }
  // Frames rendered so far: the mixer's clock, on which programs lay their steps. Read from
  // another thread it is the frame the next buffer starts with, or one buffer behind.
  std::uint64_t renderedFrames() const { return _frames.load(std::memory_order_relaxed); }

 private:
  void apply(const MixerCommand& c) noexcept;

  int _rate;
  SpscQueue<MixerCommand> _commands{4096};
  SpscQueue<MixerEvent> _events{4096};
  std::array<MixerVoice, kMaxVoices> _voices{};
  std::array<VoiceStatus, kMaxVoices> _status{};
  std::atomic<std::uint64_t> _epoch{0};
  std::atomic<std::uint64_t> _starved{0};
  std::atomic<std::uint64_t> _frames{0};
};

}  // namespace corvane
