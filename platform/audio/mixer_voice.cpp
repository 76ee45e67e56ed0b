#include "platform/audio/mixer_voice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/api/audio_player.h"

namespace corvane {

namespace {
constexpr std::int64_t B = SoundStream::kBlockFrames;
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();
}  // namespace

void balanceGains(double volume, double balance, float* left, float* right) {
  volume = std::clamp(volume, 0.0, 1.0);
  balance = std::clamp(balance, -1.0, 1.0);
  const double far = std::cos(std::abs(balance) * M_PI / 2);
  *left = static_cast<float>(volume * (balance > 0 ? far : 1.0));
  *right = static_cast<float>(volume * (balance < 0 ? far : 1.0));
}

void MixerVoice::attach(SoundStream* stream, std::uint32_t generation, std::int64_t startFrame, Timing timing) {
  *this = MixerVoice();
  _stream = stream;
  _generation = generation;
  _timing = timing;
  _pos = std::max<std::int64_t>(0, startFrame);
  _regionStart = _pos;
}

void MixerVoice::rampDown() noexcept {
  if (_tTarget == 0.0f && _tLeft > 0 && !_endRamp) return;  // already fading out
  _endRamp = false;
  _tTarget = 0.0f;
  _tLeft = std::max(1, static_cast<int>(std::lround(_t * _timing.declickFrames)));
  _tStep = -_t / static_cast<float>(_tLeft);
}

void MixerVoice::rampIn(bool fromSilence) noexcept {
  _endRamp = false;
  if (fromSilence) _t = 0.0f;
  _tTarget = 1.0f;
  _tLeft = std::max(1, static_cast<int>(std::lround((1.0f - _t) * _timing.declickFrames)));
  _tStep = (1.0f - _t) / static_cast<float>(_tLeft);
}

void MixerVoice::play(std::uint64_t playSeq) {
  if (!_stream) return;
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
      _t = 1.0f;
      _tTarget = 1.0f;
      _tLeft = 0;
    }
    return;
  }
  if (_retireAfter) return;
  _restAfter = false;
  if (!_resetAfter && _seekAfter < 0 && _tTarget == 0.0f && !_endRamp) rampIn(false);  // a pause called back in time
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

void MixerVoice::retire() {
  if (!_stream) return;
  if (_playing && _t > 0.0f) {
    _retireAfter = true;
    rampDown();
    return;
  }
  detach();
}

void MixerVoice::detach() noexcept {
  const auto generation = _generation;
  *this = MixerVoice();
  _generation = generation;
  retiredPending = true;
}

void MixerVoice::setGains(float left, float right) {
  _tl = left;
  _tr = right;
  if (!_playing || _timing.gainRampFrames <= 1) {
    _gl = left;
    _gr = right;
    _gLeft = 0;
    return;
  }
  _gLeft = _timing.gainRampFrames;
  _dl = (_tl - _gl) / static_cast<float>(_gLeft);
  _dr = (_tr - _gr) / static_cast<float>(_gLeft);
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

std::int64_t MixerVoice::loopEnd() const noexcept {
  std::int64_t end = _regionEnd > 0 ? _regionEnd : kNoEnd;
  const std::int64_t length = _stream->endFrame();
  if (length >= 0) end = std::min(end, length);
  return end;
}

bool MixerVoice::endless() const noexcept { return _mode == static_cast<int>(ReleaseMode::loop) || _passes == 0; }

bool MixerVoice::finalPass() const noexcept { return !endless() && _passesDone + 1 >= std::max(1, _passes); }

bool MixerVoice::handleEnd() noexcept {
  const std::int64_t end = loopEnd();
  if (!finalPass() && end > _regionStart) {
    if (!endless()) ++_passesDone;
    _pos = _regionStart;
    // The pass count lives here; the loop learns it from these reports, never by guessing
    // from positions (a short region wraps between two of them).
    wrappedPending = true;
    wrappedRegionSeq = _regionSeq;
    wrappedPassesLeft = endless() ? 0 : _passes - _passesDone;
    if (_endRamp || (_t < 1.0f && !rampingDown())) rampIn(false);
    return true;
  }
  _pos = std::max<std::int64_t>(_pos, end == kNoEnd ? _pos : end);
  _playing = false;
  _completedAtRest = true;
  _passesDone = 0;
  _t = _tTarget = 1.0f;
  _tLeft = 0;
  _endRamp = _needRampIn = false;
  _restAfter = _resetAfter = false;
  _seekAfter = -1;
  if (_retireAfter) {
    detach();
    return false;
  }
  completedPending = true;
  completedPlaySeq = _playSeq;
  return false;
}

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
  _tLeft = 0;
  if (rest) {
    _playing = false;
    _t = _tTarget = 1.0f;
    return;
  }
  rampIn(true);
}

void MixerVoice::mix(float* out, const float* src, int n) noexcept {
  int i = 0;
  while (i < n) {
    int m = n - i;
    if (_gLeft > 0) m = std::min(m, _gLeft);
    if (_tLeft > 0) m = std::min(m, _tLeft);
    float* o = out + 2 * i;
    const float* s = src + 2 * i;
    if (_gLeft > 0 || _tLeft > 0) {
      const float dl = _gLeft > 0 ? _dl : 0.0f, dr = _gLeft > 0 ? _dr : 0.0f, dt = _tLeft > 0 ? _tStep : 0.0f;
      float gl = _gl, gr = _gr, t = _t;
      for (int k = 0; k < m; ++k) {
        gl += dl;
        gr += dr;
        t += dt;
        o[2 * k] += s[2 * k] * gl * t;
        o[2 * k + 1] += s[2 * k + 1] * gr * t;
      }
      _gl = gl;
      _gr = gr;
      _t = t;
      if (_gLeft > 0 && (_gLeft -= m) == 0) {
        _gl = _tl;
        _gr = _tr;
      }
      if (_tLeft > 0 && (_tLeft -= m) == 0) _t = _tTarget;
    } else {
      const float cl = _gl * _t, cr = _gr * _t;
      for (int k = 0; k < m; ++k) {
        o[2 * k] += s[2 * k] * cl;
        o[2 * k + 1] += s[2 * k + 1] * cr;
      }
    }
    i += m;
  }
}

void MixerVoice::render(float* out, int frames) noexcept {
  underran = false;
  int done = 0;
  while (_stream && _playing && done < frames) {
    const std::int64_t end = loopEnd();
    if (_pos >= end) {
      if (!handleEnd()) break;
      continue;
    }
    const float* data = _stream->block(_pos / B);
    if (!data) {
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
      break;
    }
    if (_needRampIn) {
      _needRampIn = false;
      rampIn(true);
    }
    std::int64_t n = std::min<std::int64_t>({frames - done, B - _pos % B, end - _pos});
    // A final end point fades out over the declick so that it ends on silence, not a cut.
    if (end != kNoEnd && _regionEnd > 0 && finalPass() && !rampingDown()) {
      const std::int64_t zone = end - _timing.declickFrames;
      if (_pos < zone) {
        n = std::min(n, zone - _pos);
      } else if (!_endRamp) {
        _endRamp = true;
        _tTarget = 0.0f;
        // Over one step more than the frames left, so the last frame still sounds.
        _tLeft = static_cast<int>(end - _pos);
        _tStep = -_t / static_cast<float>(_tLeft + 1);
      }
    }
    const bool actionRamp = _tTarget == 0.0f && _tLeft > 0 && hasPendingAction();
    if (actionRamp) n = std::min<std::int64_t>(n, _tLeft);
    mix(out + 2 * done, data + 2 * (_pos % B), static_cast<int>(n));
    _pos += n;
    done += static_cast<int>(n);
    if (actionRamp && _tLeft == 0) rampDownDone();
  }
  if (_stream) _stream->publishPlayhead(_pos, _playing);
}

}  // namespace corvane
