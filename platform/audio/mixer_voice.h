#pragma once

#include <cstdint>

#include "platform/audio/sound_stream.h"

namespace corvane {

enum class ReleaseMode;

// The balance law: the centre leaves both sides untouched, and moving away attenuates the
// far side along a quarter cosine (-3 dB at half way, silent at the end).
void balanceGains(double volume, double balance, float* left, float* right);

// One sound being played. Lives in a mixer slot and runs on the audio thread only: it
// never locks or allocates. Gain changes ramp linearly over a few ms; pause, stop, seek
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
  void setGains(float left, float right);
  // `seq` names the region in the wrap reports, so the loop can tell them from an older one's.
  void setRegion(std::int64_t startFrame, std::int64_t endFrame, int passes, std::uint64_t seq);
  void setReleaseMode(ReleaseMode mode);

  // Adds this voice's frames into `out` (interleaved stereo). Sets the flags below.
  void render(float* out, int frames) noexcept;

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
  bool rampingDown() const noexcept { return _tTarget == 0.0f && (_tLeft > 0 || hasPendingAction()); }
  void rampDown() noexcept;
  void rampIn(bool fromSilence) noexcept;
  void rampDownDone() noexcept;
  bool handleEnd() noexcept;  // true when playing on (wrap)
  void detach() noexcept;
  void mix(float* out, const float* src, int n) noexcept;

  SoundStream* _stream = nullptr;
  std::uint32_t _generation = 0;
  Timing _timing{192, 240};
  std::int64_t _pos = 0;
  bool _playing = false;
  bool _completedAtRest = false;
  std::uint64_t _playSeq = 0;

  // Transport gain: the declick fades and the fade-in after a resume.
  float _t = 1.0f, _tTarget = 1.0f, _tStep = 0.0f;
  int _tLeft = 0;
  bool _endRamp = false;
  bool _needRampIn = false;
  bool _restAfter = false, _resetAfter = false, _retireAfter = false;
  std::int64_t _seekAfter = -1;

  // Channel gains (volume and balance), ramped.
  float _gl = 1.0f, _gr = 1.0f, _tl = 1.0f, _tr = 1.0f, _dl = 0.0f, _dr = 0.0f;
  int _gLeft = 0;

  std::int64_t _regionStart = 0;
  std::int64_t _regionEnd = 0;  // 0: the end of the sound
  int _passes = 1;              // 0: endless
  int _passesDone = 0;
  std::uint64_t _regionSeq = 0;
  int _mode = 0;                // ReleaseMode as int
};

}  // namespace corvane
