/*
 * Turns one voice's control calls into stereo samples added to the mixer's buffer. On a playing
 * voice pause, stop and seek do not move the position themselves: they leave a pending flag and
 * start a fade, and render carries the action out through rampDownDone when the fade has run down.
 * render cuts each buffer into chunks at block borders, end points, program steps and fade ends,
 * and hands each chunk to mix. Two gains multiply there: the transport gain for fades and the
 * channel gains for volume and balance. attach comes first, since it wipes all earlier state.
 */
#include "platform/audio/mixer_voice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/api/audio_player.h"

namespace corvane {

namespace {
constexpr std::int64_t B = SoundStream::kBlockFrames;
// Larger than any position, so the end test in render stays false while no end is known.
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();
}  // namespace

void balanceGains(double volume, double balance, float* left, float* right) {
  volume = std::clamp(volume, 0.0, 1.0);
  balance = std::clamp(balance, -1.0, 1.0);
  // At balance 0.5 the far side gets cos(pi/4), about 0.707 of the volume, and the near side all
  // of it.
  const double far = std::cos(std::abs(balance) * M_PI / 2);
  *left = static_cast<float>(volume * (balance > 0 ? far : 1.0));
  *right = static_cast<float>(volume * (balance < 0 ? far : 1.0));
}

// Assigning a fresh voice also drops volume, region, program and unreported outcomes, so those are
// set after attaching. The region starts at the start frame, which lets setRegion recognise a
// voice still waiting there.
void MixerVoice::attach(SoundStream* stream, std::uint32_t generation, std::int64_t startFrame, Timing timing) {
  *this = MixerVoice();
  _stream = stream;
  _generation = generation;
  _timing = timing;
  _pos = std::max<std::int64_t>(0, startFrame);
  _regionStart = _pos;
}

// The length scales with the current gain so the slope stays the same: from 0.5 with a declick of
// 192 it takes 96 frames. At least one frame remains even from silence, because the pending action
// runs when the count reaches zero. A fade at an end point carries no action and is replaced.
void MixerVoice::rampDown() noexcept {
  if (_transportTarget == 0.0f && _transportFramesLeft > 0 && !_endRamp) return;  // already fading out
  _endRamp = false;
  _transportTarget = 0.0f;
  _transportFramesLeft = std::max(1, static_cast<int>(std::lround(_transport * _timing.declickFrames)));
  _transportStep = -_transport / static_cast<float>(_transportFramesLeft);
}

void MixerVoice::rampIn(bool fromSilence) noexcept {
  _endRamp = false;
  if (fromSilence) _transport = 0.0f;
  _transportTarget = 1.0f;
  _transportFramesLeft = std::max(1, static_cast<int>(std::lround((1.0f - _transport) * _timing.declickFrames)));
  _transportStep = (1.0f - _transport) / static_cast<float>(_transportFramesLeft);
}

void MixerVoice::play(std::uint64_t playSeq) {
  if (!_stream) return;
  // Taken even when already playing, so the completion report names the latest play.
  _playSeq = playSeq;
  if (!_playing) {
    if (_completedAtRest) {
      _pos = _regionStart;
      _passesDone = 0;
      _completedAtRest = false;
    }
    _playing = true;
    _restAfter = _resetAfter = false;
    _seekAfter = -1;
    // A sound started from its very first frame keeps its attack; anywhere else would click.
    if (_pos != 0) {
      rampIn(true);
    } else {
      _transport = 1.0f;
      _transportTarget = 1.0f;
      _transportFramesLeft = 0;
    }
    return;
  }
  // With a stop or seek pending only the rest is cancelled: the fade runs out, the position moves,
  // and rampDownDone fades back in there.
  if (_retireAfter) return;
  _restAfter = false;
  if (!_resetAfter && _seekAfter < 0 && _transportTarget == 0.0f && !_endRamp) rampIn(false);  // a pause called back in time
}

void MixerVoice::pause() {
  if (!_stream || !_playing || _retireAfter) return;
  _restAfter = true;
  rampDown();
}

void MixerVoice::stop() {
  if (!_stream || _retireAfter) return;
  _seekAfter = -1;
  if (_playing) {
    _restAfter = _resetAfter = true;
    rampDown();
    return;
  }
  _pos = _regionStart;
  _passesDone = 0;
  _completedAtRest = false;
}

// A pending rest survives, so a seek during a pause's fade ends at rest on the new frame. It also
// overrides a stop's return to the region start.
void MixerVoice::seek(std::int64_t frame) {
  if (!_stream || _retireAfter) return;
  frame = std::max<std::int64_t>(0, frame);
  if (_playing) {
    _resetAfter = false;
    _seekAfter = frame;
    rampDown();
    return;
  }
  _pos = frame;
  _completedAtRest = false;
}

// Until the fade ends the stream is still read. Later play, pause, stop and seek calls cannot undo
// the retirement.
void MixerVoice::retire() {
  if (!_stream) return;
  if (_playing && _transport > 0.0f) {
    _retireAfter = true;
    rampDown();
    return;
  }
  detach();
}

// The generation outlives the reset so the retirement can still be matched to its voice. Clearing
// the stream also ends render's loop.
void MixerVoice::detach() noexcept {
  const auto generation = _generation;
  *this = MixerVoice();
  _generation = generation;
  retiredPending = true;
}

// A ramp under way restarts from the gain reached so far, which avoids a jump. Going from 1.0 to
// 0.4 over 240 frames gives a step of -0.0025. A voice at rest takes the new gain at once.
void MixerVoice::retarget() noexcept {
  _targetLeft = _volume * _balanceLeft;
  _targetRight = _volume * _balanceRight;
  if (!_playing || _timing.gainRampFrames <= 1) {
    _gainLeft = _targetLeft;
    _gainRight = _targetRight;
    _gainFramesLeft = 0;
    return;
  }
  _gainFramesLeft = _timing.gainRampFrames;
  _stepLeft = (_targetLeft - _gainLeft) / static_cast<float>(_gainFramesLeft);
  _stepRight = (_targetRight - _gainRight) / static_cast<float>(_gainFramesLeft);
}

void MixerVoice::setVolume(float volume) {
  _program = nullptr;
  _volume = volume;
  retarget();
}

void MixerVoice::setBalance(float left, float right) {
  _balanceLeft = left;
  _balanceRight = right;
  retarget();
}

// An empty program counts as none: while a program is set, _nextStep must index a real step, as
// render reads it unchecked.
void MixerVoice::setProgram(const VolumeProgram* program) {
  _program = program && !program->steps.empty() ? program : nullptr;
  _nextStep = 0;
}

// When several steps are due the last one wins, and a single ramp leads to it.
void MixerVoice::landSteps(std::int64_t frame) noexcept {
  if (!_program) return;
  const auto& steps = _program->steps;
  const std::size_t before = _nextStep;
  while (_nextStep < steps.size() && steps[_nextStep].frame <= frame) _volume = steps[_nextStep++].volume;
  if (_nextStep == steps.size()) _program = nullptr;
  if (_nextStep != before) retarget();
}

void MixerVoice::setRegion(std::int64_t startFrame, std::int64_t endFrame, int passes, std::uint64_t seq) {
  // A voice waiting at its start point moves with it: loaded for one start and then asked
  // for another, it must not set off from the old one.
  const bool waitingAtStart = !_playing && _pos == _regionStart;
  _regionStart = std::max<std::int64_t>(0, startFrame);
  if (waitingAtStart) _pos = _regionStart;
  _regionEnd = std::max<std::int64_t>(0, endFrame);
  _passes = std::max(0, passes);
  _passesDone = 0;
  _regionSeq = seq;
}

void MixerVoice::setReleaseMode(ReleaseMode mode) { _mode = static_cast<int>(mode); }

// The earlier of the end point and the sound's length wins: 48000 and 44100 give 44100. A negative
// length is ignored.
std::int64_t MixerVoice::loopEnd() const noexcept {
  std::int64_t end = _regionEnd > 0 ? _regionEnd : kNoEnd;
  const std::int64_t length = _stream->endFrame();
  if (length >= 0) end = std::min(end, length);
  return end;
}

bool MixerVoice::endless() const noexcept { return _mode == static_cast<int>(ReleaseMode::loop) || _passes == 0; }

// With three passes this turns true once two are done.
bool MixerVoice::finalPass() const noexcept { return !endless() && _passesDone + 1 >= std::max(1, _passes); }

bool MixerVoice::handleEnd() noexcept {
  const std::int64_t end = loopEnd();
  // An empty region completes instead of wrapping, otherwise render would wrap forever without
  // mixing a frame.
  if (!finalPass() && end > _regionStart) {
    if (!endless()) ++_passesDone;
    _pos = _regionStart;
    // The pass count lives here; the loop learns it from these reports, never by guessing
    // from positions (a short region wraps between two of them).
    wrappedPending = true;
    wrappedRegionSeq = _regionSeq;
    // The first wrap of three passes reports 2; endless reports 0.
    wrappedPassesLeft = endless() ? 0 : _passes - _passesDone;
    // A fade meant for a final end is undone if the voice wraps after all; a fade towards a
    // pending action carries on across the wrap.
    if (_endRamp || (_transport < 1.0f && !rampingDown())) rampIn(false);
    return true;
  }
  _pos = std::max<std::int64_t>(_pos, end == kNoEnd ? _pos : end);
  _playing = false;
  _completedAtRest = true;
  _passesDone = 0;
  _transport = _transportTarget = 1.0f;
  _transportFramesLeft = 0;
  _endRamp = _needRampIn = false;
  _restAfter = _resetAfter = false;
  _seekAfter = -1;
  // A retiring voice reports its retirement, not a completion.
  if (_retireAfter) {
    detach();
    return false;
  }
  completedPending = true;
  completedPlaySeq = _playSeq;
  return false;
}

// Retirement goes first because detach clears the other flags. At rest the transport gain returns
// to 1, ready for the next play.
void MixerVoice::rampDownDone() noexcept {
  if (_retireAfter) {
    detach();
    return;
  }
  if (_resetAfter) {
    _pos = _regionStart;
    _passesDone = 0;
  }
  if (_seekAfter >= 0) _pos = _seekAfter;
  const bool rest = _restAfter;
  _restAfter = _resetAfter = false;
  _seekAfter = -1;
  _transportFramesLeft = 0;
  if (rest) {
    _playing = false;
    _transport = _transportTarget = 1.0f;
    return;
  }
  rampIn(true);
}

// Each run stops where the nearer ramp ends: 256 frames with 240 gain and 192 transport frames
// left are mixed as 192, 48 and 16. Landing on the exact target removes the rounding error summed
// up by the steps.
void MixerVoice::mix(float* out, const float* src, int n) noexcept {
  int i = 0;
  while (i < n) {
    int m = n - i;
    if (_gainFramesLeft > 0) m = std::min(m, _gainFramesLeft);
    if (_transportFramesLeft > 0) m = std::min(m, _transportFramesLeft);
    float* o = out + 2 * i;
    const float* s = src + 2 * i;
    if (_gainFramesLeft > 0 || _transportFramesLeft > 0) {
      const bool gainRamp = _gainFramesLeft > 0;
      const float dl = gainRamp ? _stepLeft : 0.0f, dr = gainRamp ? _stepRight : 0.0f;
      const float dt = _transportFramesLeft > 0 ? _transportStep : 0.0f;
      float gl = _gainLeft, gr = _gainRight, t = _transport;
      for (int k = 0; k < m; ++k) {
        gl += dl;
        gr += dr;
        t += dt;
        o[2 * k] += s[2 * k] * gl * t;
        o[2 * k + 1] += s[2 * k + 1] * gr * t;
      }
      _gainLeft = gl;
      _gainRight = gr;
      _transport = t;
      if (gainRamp && (_gainFramesLeft -= m) == 0) {
        _gainLeft = _targetLeft;
        _gainRight = _targetRight;
      }
      if (_transportFramesLeft > 0 && (_transportFramesLeft -= m) == 0) _transport = _transportTarget;
    } else {
      const float cl = _gainLeft * _transport, cr = _gainRight * _transport;
      for (int k = 0; k < m; ++k) {
        o[2 * k] += s[2 * k] * cl;
        o[2 * k + 1] += s[2 * k + 1] * cr;
      }
    }
    i += m;
  }
}

void MixerVoice::render(float* out, int frames, std::int64_t clock) noexcept {
  underran = false;
  int done = 0;
  while (_stream && _playing && done < frames) {
    landSteps(clock + done);
    const std::int64_t end = loopEnd();
    if (_pos >= end) {
      if (!handleEnd()) break;
      continue;
    }
    const float* data = _stream->block(_pos / B);
    if (!data) {
      // The length is asked again, as it may have become known after loopEnd read it.
      const std::int64_t length = _stream->endFrame();
      if (length >= 0 && _pos >= length) {
        if (!handleEnd()) break;
        continue;
      }
      if (rampingDown() && hasPendingAction()) {
        rampDownDone();  // nothing to hear anyway
        continue;
      }
      // Not decoded in time: silence, counted, and a fade-in once the data are there.
      underran = true;
      _needRampIn = true;
      // The position stays put, so no frames are skipped when data arrive.
      break;
    }
    if (_needRampIn) {
      _needRampIn = false;
      rampIn(true);
    }
    std::int64_t n = std::min<std::int64_t>({frames - done, B - _pos % B, end - _pos});
    // A final end point fades out over the declick so that it ends on silence, not a cut.
    if (end != kNoEnd && _regionEnd > 0 && finalPass() && !rampingDown()) {
      // With an end at 48000 and a declick of 192 the fade starts at 47808, and the chunk before
      // it is cut there. Starting later, at 47900, shortens it to 100 frames.
      const std::int64_t zone = end - _timing.declickFrames;
      if (_pos < zone) {
        n = std::min(n, zone - _pos);
      } else if (!_endRamp) {
        _endRamp = true;
        _transportTarget = 0.0f;
        // Over one step more than the frames left, so the last frame still sounds.
        _transportFramesLeft = static_cast<int>(end - _pos);
        // From full gain over 192 frames the step is -1/193, leaving the last frame at 1/193.
        _transportStep = -_transport / static_cast<float>(_transportFramesLeft + 1);
      }
    }
    // The next step of a program lands on its own frame.
    if (_program) n = std::min(n, _program->steps[_nextStep].frame - (clock + done));
    // Decided before mixing, because mix counts the fade down. Ending the chunk with the fade
    // keeps frames from before the action out of what follows.
    const bool actionRamp = _transportTarget == 0.0f && _transportFramesLeft > 0 && hasPendingAction();
    if (actionRamp) n = std::min<std::int64_t>(n, _transportFramesLeft);
    mix(out + 2 * done, data + 2 * (_pos % B), static_cast<int>(n));
    _pos += n;
    done += static_cast<int>(n);
    if (actionRamp && _transportFramesLeft == 0) rampDownDone();
  }
  // A program keeps time while the voice has nothing to play (at rest, starved, ended).
  landSteps(clock + frames);
  // The stream may be gone here, when a retirement finished inside the loop.
  if (_stream) _stream->publishPlayhead(_pos, _playing);
}

}  // namespace corvane
