/*
 * Applies the loop's queued commands to the voices and sums the attached voices into one
 * interleaved stereo buffer. A render takes commands first, then mixes, then publishes each
 * voice's position and sends its events back through a second queue, so the two threads meet only
 * in queues and atomics. The generation carried by commands and events ties them to one use of a
 * slot, so that a slot can be taken again.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/api/audio_player.h"
#include "platform/audio/denormals.h"

namespace corvane {

namespace {
// Both lengths become frames at the current rate: at 48000 Hz the declick is 192 frames and the
// gain ramp 240. timing() keeps each at one frame or more.
constexpr double kDeclickSeconds = 0.004;
constexpr double kGainRampSeconds = 0.005;
// Commands taken per buffer: bounds the work one callback can be handed.
constexpr int kMaxCommandsPerRender = 1024;
}  // namespace

Mixer::Mixer(int sampleRate) : _rate(sampleRate) {}

MixerVoice::Timing Mixer::timing() const {
  return {std::max(1, static_cast<int>(std::lround(kDeclickSeconds * _rate))),
          std::max(1, static_cast<int>(std::lround(kGainRampSeconds * _rate)))};
}

void Mixer::apply(const MixerCommand& c) noexcept {
  if (c.slot >= kMaxVoices) return;
  MixerVoice& v = _voices[c.slot];
  // An attach skips the generation check because it brings the slot's new generation. Any other
  // command must match it: with generation 7 attached, a late pause for 6 is dropped and leaves
  // the status untouched.
  if (c.type == MixerCommand::Type::attach) {
    v.attach(c.stream, c.generation, c.frame, timing());
  } else if (!v.attached() || v.generation() != c.generation) {
    return;  // for a voice that is gone
  } else {
    switch (c.type) {
      case MixerCommand::Type::play: v.play(c.seq); break;
      case MixerCommand::Type::pause: v.pause(); break;
      case MixerCommand::Type::stop: v.stop(); break;
      case MixerCommand::Type::seek: v.seek(c.frame); break;
      case MixerCommand::Type::volume: v.setVolume(c.volume); break;
      case MixerCommand::Type::balance: v.setBalance(c.balanceLeft, c.balanceRight); break;
      case MixerCommand::Type::program: v.setProgram(c.program); break;
      case MixerCommand::Type::region: v.setRegion(c.frame, c.endFrame, c.passes, c.seq); break;
      case MixerCommand::Type::releaseMode: v.setReleaseMode(static_cast<ReleaseMode>(c.releaseMode)); break;
      case MixerCommand::Type::retire: v.retire(); break;
      case MixerCommand::Type::attach: break;
    }
  }
  auto& s = _status[c.slot];
  s.generation.store(c.generation, std::memory_order_relaxed);
  s.position.store(v.position(), std::memory_order_relaxed);
  // Stored last and with release order, so a reader that loads this number with acquire also sees
  // the generation and position written before it.
  s.appliedSeq.store(c.seq, std::memory_order_release);
}

void Mixer::render(float* out, int frames) noexcept {
  const FlushDenormals flush;
  _epoch.fetch_add(1, std::memory_order_seq_cst);  // odd: blocks in use
  // Read once and advanced only after the mix, so every voice in this buffer works from the same
  // starting frame.
  const auto clock = static_cast<std::int64_t>(_frames.load(std::memory_order_relaxed));
  MixerCommand command;
  // The limit is tested before the pop, so no command is taken and then lost; those beyond 1024
  // wait for the next buffer.
  for (int i = 0; i < kMaxCommandsPerRender && _commands.pop(command); ++i) apply(command);
  // Voices add to what is in the buffer, so it must start as silence.
  std::memset(out, 0, static_cast<std::size_t>(frames) * 2 * sizeof(float));
  bool starved = false;
  for (int slot = 0; slot < kMaxVoices; ++slot) {
    MixerVoice& v = _voices[static_cast<std::size_t>(slot)];
    if (v.attached()) {
      v.render(out, frames, clock);
      starved = starved || v.underran;
      _status[static_cast<std::size_t>(slot)].position.store(v.position(), std::memory_order_release);
    }
    // The flag falls only when the push succeeds, so a full queue means another try at the next
    // render. These checks stand outside attached(), so a voice that has just let go still gets
    // its events out.
    if (v.wrappedPending) {
      MixerEvent e{MixerEvent::Type::wrapped, static_cast<std::uint16_t>(slot), v.generation(), 0,
                   v.wrappedRegionSeq, v.wrappedPassesLeft};
      if (_events.push(e)) v.wrappedPending = false;
    }
    if (v.completedPending) {
      MixerEvent e{MixerEvent::Type::completed, static_cast<std::uint16_t>(slot), v.generation(), v.completedPlaySeq};
      if (_events.push(e)) v.completedPending = false;
    }
    if (v.retiredPending) {
      MixerEvent e{MixerEvent::Type::retired, static_cast<std::uint16_t>(slot), v.generation(), 0};
      if (_events.push(e)) v.retiredPending = false;
    }
  }
  // Counts buffers, not voices: three voices running dry in one buffer add one.
  if (starved) _starved.fetch_add(1, std::memory_order_relaxed);
  _frames.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
  _epoch.fetch_add(1, std::memory_order_seq_cst);  // even: nothing read any more
}

}  // namespace corvane
