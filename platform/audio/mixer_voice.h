#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/sound_stream.h"

namespace corvane {

enum class ReleaseMode;

// The balance law: the centre leaves both sides untouched, and moving away attenuates the
// far side along a quarter cosine (-3 dB at half way, silent at the end).
void balanceGains(double volume, double balance, float* left, float* right);

// A fade handed to a voice whole: the mixer frame at which each step lands and the volume
// it moves to, in order of frames. Made on the loop thread and never changed once sent; the
// loop keeps it alive until the voice has let go of it.
struct VolumeProgram {
  struct Step {
    std::int64_t frame;
    float volume;
  };
  std::vector<Step> steps;
};

// One sound being played. Lives in a mixer slot and runs on the audio thread only: it
// never locks or allocates. Volume changes ramp linearly over a few ms, whether they come
// one by one or as the steps of a program, each step on its own frame; pause, stop, seek
// and retire first fade the voice out over the declick, then act on the frame where the
// fade reached silence. End points and loop wraps land on the exact frame.
class MixerVoice {
 public:
  struct Timing {
    int declickFrames;
    int gainRampFrames;
  };

  bool attached() const { return _stream != nullptr; }
  std::uint32_t generation() const { return _generation; }
  std::int64_t position() const { return _pos; }
  bool playing() const { return _playing; }

  void attach(SoundStream* stream, std::uint32_t generation, std::int64_t startFrame, Timing timing);
  void play(std::uint64_t playSeq);
  void pause();
  void stop();
  void seek(std::int64_t frame);
  void retire();
  // Ends a running program: the volume holds from here.
  void setVolume(float volume);
  // What each side keeps of the volume (the balance law's factors).
  void setBalance(float left, float right);
  // Replaces a running program; steps already due land at once.
  void setProgram(const VolumeProgram* program);
  // `seq` names the region in the wrap reports, so the loop can tell them from an older one's.
  void setRegion(std::int64_t startFrame, std::int64_t endFrame, int passes, std::uint64_t seq);
  void setReleaseMode(ReleaseMode mode);

  // Adds this voice's frames into `out` (interleaved stereo); `clock` is the mixer frame of
  // out[0], the time base of programs. Sets the flags below.
  void render(float* out, int frames, std::int64_t clock) noexcept;

  // Outcomes for the mixer to report; cleared by the mixer once reported. Wraps within one
  // buffer report only the last, which carries the count.
  bool wrappedPending = false;
  std::uint64_t wrappedRegionSeq = 0;
  int wrappedPassesLeft = 0;
  bool completedPending = false;
  bool retiredPending = false;
  std::uint64_t completedPlaySeq = 0;
  bool underran = false;

 private:
  std::int64_t loopEnd() const noexcept;
  bool endless() const noexcept;
  bool finalPass() const noexcept;
  bool hasPendingAction() const noexcept { return _restAfter || _resetAfter || _retireAfter || _seekAfter >= 0; }
  bool rampingDown() const noexcept {
    return _transportTarget == 0.0f && (_transportFramesLeft > 0 || hasPendingAction());
  }
  void rampDown() noexcept;
  void rampIn(bool fromSilence) noexcept;
  void rampDownDone() noexcept;
  bool handleEnd() noexcept;  // true when playing on (wrap)
  void detach() noexcept;
  void retarget() noexcept;
  // Lands the program's steps due by `frame` (the next frame to be mixed).
  void landSteps(std::int64_t frame) noexcept;
  void mix(float* out, const float* src, int n) noexcept;

  SoundStream* _stream = nullptr;
  std::uint32_t _generation = 0;
  Timing _timing{192, 240};
  std::int64_t _pos = 0;
  bool _playing = false;
  bool _completedAtRest = false;
  std::uint64_t _playSeq = 0;

  // Transport gain: the declick fades and the fade-in after a resume.
  float _transport = 1.0f, _transportTarget = 1.0f, _transportStep = 0.0f;
  int _transportFramesLeft = 0;
  bool _endRamp = false;
  bool _needRampIn = false;
  bool _restAfter = false, _resetAfter = false, _retireAfter = false;
  std::int64_t _seekAfter = -1;

  // Channel gains: the volume times each side's balance factor, moved to a new target
  // over the gain ramp.
  float _volume = 1.0f;
  float _balanceLeft = 1.0f, _balanceRight = 1.0f;
  float _gainLeft = 1.0f, _gainRight = 1.0f;
  float _targetLeft = 1.0f, _targetRight = 1.0f;
  float _stepLeft = 0.0f, _stepRight = 0.0f;  // per frame while ramping
  int _gainFramesLeft = 0;

  // The program being run and its next step to land.
  const VolumeProgram* _program = nullptr;
  std::size_t _nextStep = 0;

  std::int64_t _regionStart = 0;
  std::int64_t _regionEnd = 0;  // 0: the end of the sound
  int _passes = 1;              // 0: endless
  int _passesDone = 0;
  std::uint64_t _regionSeq = 0;
  int _mode = 0;                // ReleaseMode as int
};

}  // namespace corvane
