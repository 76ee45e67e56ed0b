// The preview of the audio cue editor: the trimmed part of the file with its fades, loop
// passes, volume and balance, on the editor's own voice or on the sound-output device.
#include <algorithm>
#include <cmath>

#include "app/editors/audio_cue_editor_controller.h"
#include "app/editors/editor_numbers.h"
#include "base/async.h"

namespace corvane {
namespace {

// Rounds to whole milliseconds before scaling, the same grid on which position reports are
// compared: 1.2346 s becomes 1235 ms, then 1235000 microseconds.
Micros toMicrosMs(double seconds) { return static_cast<Micros>(roundHalfAway(seconds * 1000.0)) * 1000; }

}  // namespace

void AudioCueEditorController::attachPreview() {
  if (_closed || _v.loadAttempted || _v.path.empty()) return;
  // Set before the load starts, so a second call returns early even while the first load is still
  // running.
  _v.loadAttempted = true;
  struct Local {
    static Task<void> run(Task<bool> t) { (void)co_await std::move(t); }
  };
  spawn(Local::run(loadAudioSource(_v.path)));
  attachPositionListener();
}

void AudioCueEditorController::attachPositionListener() {
  // Attached at the first load that can succeed, whether the file was there at opening or
  // came later through the file row: a cue chosen in the editor previews with its trim,
  // fades and loop passes too.
  if (_positionSub || _closed) return;
  AliveToken token = _alive.token();
  // The token is captured by value and tested first, so a report that arrives after closing is
  // dropped.
  _positionSub = _player->onPosition([this, token](Micros p) {
    if (token) onPreviewPosition(p);
  });
}

// Returns the preview to the trim start and forgets all progress, on the device and on the local
// voice. It doesn't notify, so callers that need a redraw call changed() afterwards.
void AudioCueEditorController::resetPreview() {
  auto& p = _v.preview;
  ++p.playAttempt;
  if (p.mirrorActive && _services.soundOutput) _services.soundOutput->stop(_v.cue.id());
  p.mirrorActive = false;
  p.mirrorRevision.reset();
  p.playing = false;
  p.started = false;
  p.fadeInPassed = false;
  p.loopPassesDone = 0;
  // Must be cleared here, because a restartLoop made outdated by the new attempt number will no
  // longer clear it itself.
  p.restartingLoop = false;
  p.position = _v.trimStart;
  quietly(_player->pause());
  quietly(_player->seek(toMicrosMs(_v.trimStart)));
}

void AudioCueEditorController::previewFailed(const std::string& error, int attempt) {
  // An error from an attempt that was already stopped or replaced is dropped, so it can't reset a
  // newer preview.
  if (!isCurrent(attempt)) return;
  resetPreview();
  changed();
  if (_notify) _notify(_texts->error(error), true);
}

void AudioCueEditorController::togglePreview() {
  if (_closed || !_v.audioLoaded) return;
  if (_v.loop && _v.finiteLoop && !validLoopCount(_v)) return;
  applyTypedTrims();
  const SimpleCue draft = buildDraftCue(_v);
  auto& p = _v.preview;
  EditorSoundOutput* out = _services.soundOutput;
  // If the cue was edited since it was sent, the device is playing outdated content. The reset
  // stops it, and the code below then starts afresh.
  if (p.mirrorActive && out && out->revisionOf(draft, effectiveVolumeOf(draft)) != p.mirrorRevision) resetPreview();
  // A paused preview keeps started set, so resuming does not give a finite loop its passes again.
  if (!p.started) p.loopPassesDone = 0;
  if (p.mirrorActive && out && out->isCuePlaying(_v.cue.id())) {
    out->sendControl("togglePause", _v.cue.id(), std::nullopt);
    changed();
    return;
  }
  // The device no longer reports this cue as playing, so its state is forgotten and this press
  // starts from the trim start.
  if (p.mirrorActive) {
    p.playing = false;
    p.started = false;
    p.position = _v.trimStart;
  }
  p.mirrorActive = false;
  // Raised for a pause as well as a start, so a start still in progress can't resume the voice
  // afterwards.
  const int attempt = ++p.playAttempt;
  if (p.playing) {
    quietly(_player->pause());
    p.playing = false;
    changed();
    return;
  }
  if (isCurrent(attempt)) spawn(startPreview(attempt));
  changed();
}

// Tries the sound-output device first when mirroring is on, and falls back to the local voice if
// the device does not take the cue. Each await is followed by a check that this attempt is still
// the current one.
Task<void> AudioCueEditorController::startPreview(int attempt) {
  AliveToken token = _alive.token();
  EditorSoundOutput* out = _services.soundOutput;
  // Copied before the first await, so that the late stop below does not have to read the
  // controller's values.
  const std::string cueId = _v.cue.id();
  std::string error;
  bool failed = false;
  try {
    if (_v.mirrorEnabled && out) {
      SimpleCue draft = buildDraftCue(_v);
      const double volume = effectiveVolumeOf(draft);
      // Taken before the draft is moved away; togglePreview later compares against it to notice
      // edits.
      const std::string revision = out->revisionOf(draft, volume);
      Task<bool> asking = out->playCue(std::move(draft), volume, true);
      const bool sent = co_await std::move(asking);
      if (sent) {
        if (token && isCurrent(attempt)) {
          _v.preview.mirrorActive = true;
          _v.preview.mirrorRevision = revision;
          _v.preview.started = true;
          _v.preview.playing = true;
          changed();
        } else {
          // The device accepted the cue, but the preview was stopped or closed meanwhile, so the
          // sound must be ended there.
          out->stop(cueId);
        }
        co_return;
      }
      if (!token || !isCurrent(attempt)) co_return;
    }
    Task<void> clipping = _player->setClip(static_cast<double>(roundHalfAway(_v.trimStart * 1000.0)) / 1000.0,
                                           static_cast<double>(roundHalfAway(_v.trimEnd * 1000.0)) / 1000.0);
    co_await std::move(clipping);
    if (!token || !isCurrent(attempt)) co_return;
    Task<void> seeking = _player->seek(toMicrosMs(_v.preview.position));
    co_await std::move(seeking);
    if (!token || !isCurrent(attempt)) co_return;
    // The level is set after the seek and before resuming, so a fade-in is not preceded by a
    // moment at the wrong volume.
    Task<void> level = _player->setVolume(previewVolumeAt(_v, _v.preview.position));
    co_await std::move(level);
    if (!token || !isCurrent(attempt)) co_return;
    Task<void> starting = _player->resume();
    co_await std::move(starting);
    if (!token || !isCurrent(attempt)) co_return;
    // Set only once the voice has resumed. Until then onPreviewPosition ignores reports.
    _v.preview.playing = true;
    _v.preview.started = true;
    changed();
  } catch (const std::exception& e) {
    failed = true;
    error = e.what();
  } catch (...) {
    failed = true;
    error = "unknown error";
  }
  if (failed && token) previewFailed(error, attempt);
}

void AudioCueEditorController::stopPreview() {
  if (_closed) return;
  resetPreview();
  changed();
}

// The offset counts from the trim start. With a trim of 10 to 30 s, an offset of 5 seeks to 15 s
// locally, and 50 stops at 30 s.
void AudioCueEditorController::seekPreview(double offsetSeconds) {
  if (_closed) return;
  if (!std::isfinite(offsetSeconds)) offsetSeconds = 0;
  EditorSoundOutput* out = _services.soundOutput;
  if (_v.preview.mirrorActive && out) {
    const auto report = out->lastPlaybackReport(_v.cue.id());
    const bool clipped = report && report->clipped;
    double value = static_cast<double>(roundHalfAway(offsetSeconds * 1000.0));
    // A device playing an already clipped file counts from the cut, so offset 5 is sent as 5000
    // ms. For a whole file the trim start is added: with a 10 s start, 15000 ms.
    if (!clipped) value += static_cast<double>(roundHalfAway(_v.trimStart * 1000.0));
    out->sendControl("seek", _v.cue.id(), value);
    return;
  }
  // The max keeps the upper bound from falling below the lower one, which std::clamp does not
  // allow.
  const double p = std::clamp(_v.trimStart + offsetSeconds, _v.trimStart, std::max(_v.trimStart, _v.trimEnd));
  quietly(_player->seek(toMicrosMs(p)));
  _v.preview.fadeInPassed = p >= _v.trimStart + _v.fadeIn;
  quietly(_player->setVolume(previewVolumeAt(_v, p)));
  _v.preview.position = p;
  changed();
}

// Drives fades, the shown position and loop passes from the voice's reports. Comparison is in
// whole milliseconds: with an end at 5 s, 4999900 microseconds is 4999 ms and still inside the
// pass, while 5000000 ends it.
void AudioCueEditorController::onPreviewPosition(Micros position) {
  auto& p = _v.preview;
  if (_closed || p.restartingLoop || !p.playing) return;
  const int attempt = p.playAttempt;
  const long long m = position / 1000;
  const double s = static_cast<double>(m) / 1000.0;
  const long long endMs = roundHalfAway(_v.trimEnd * 1000.0);
  const long long startMs = roundHalfAway(_v.trimStart * 1000.0);
  if (m < endMs) {
    // A report from before the trim start sends the voice forward to it and is not shown.
    if (m < startMs && _player->isPlaying()) {
      quietly(_player->seek(startMs * 1000));
      return;
    }
    quietly(_player->setVolume(previewVolumeAt(_v, s)));
    p.position = std::min(s, _v.clipDuration);
    if (s - _v.trimStart >= _v.fadeIn) p.fadeInPassed = true;
    changed();
    return;
  }
  // Counts completed passes. With a loop count of 3, the first two restart and the third ends the
  // preview.
  ++p.loopPassesDone;
  if (!_v.loop || (_v.finiteLoop && p.loopPassesDone >= _v.loopCount)) {
    resetPreview();
    changed();
    return;
  }
  // Set before the rewind begins, so further reports from beyond the end can't count the same pass
  // again.
  p.restartingLoop = true;
  spawn(restartLoop(attempt));
  p.position = _v.trimStart;
  changed();
}

Task<void> AudioCueEditorController::restartLoop(int attempt) {
  AliveToken token = _alive.token();
  std::string error;
  bool failed = false;
  try {
    Task<void> rewinding = _player->seek(toMicrosMs(_v.trimStart));
    co_await std::move(rewinding);
    // Some passes end with the voice stopped, others with it still running; only a stopped one
    // needs resuming, and only if the preview was not paused or replaced during the rewind.
    if (token && attempt == _v.preview.playAttempt && _v.preview.playing && !_player->isPlaying()) {
      try {
        Task<void> starting = _player->resume();
        co_await std::move(starting);
      } catch (const std::exception& e) {
        failed = true;
        error = e.what();
      }
    }
  } catch (...) {
    // A failed rewind leaves the pass to the next position report.
  }
  if (!token) co_return;
  if (failed) previewFailed(error, attempt);
  // After a failed resume, previewFailed has already raised the attempt number and reset the flag,
  // so this is skipped. An outdated restart must not clear the flag of a newer one.
  if (attempt == _v.preview.playAttempt) _v.preview.restartingLoop = false;
}

std::int64_t AudioCueEditorController::previewPositionMs() const {
  EditorSoundOutput* out = _services.soundOutput;
  if (_v.preview.mirrorActive && out) {
    const auto report = out->lastPlaybackReport(_v.cue.id());
    std::int64_t ms = report ? report->positionMs : 0;
    // A report on the whole file includes the part before the trim: 12500 ms with a 10 s start
    // gives 2500. No report yet counts as 0.
    if (report && !report->clipped) ms -= roundHalfAway(_v.trimStart * 1000.0);
    return std::clamp<std::int64_t>(ms, 0, 86'400'000);
  }
  return roundHalfAway((_v.preview.position - _v.trimStart) * 1000.0);
}

std::int64_t AudioCueEditorController::previewDurationMs() const {
  return roundHalfAway((_v.trimEnd - _v.trimStart) * 1000.0);
}

bool AudioCueEditorController::previewIsPlaying() const {
  EditorSoundOutput* out = _services.soundOutput;
  if (_v.preview.mirrorActive && out) {
    const auto report = out->lastPlaybackReport(_v.cue.id());
    // No report from the device yet counts as not playing.
    return report && report->playing;
  }
  return _v.preview.playing;
}

}  // namespace corvane
