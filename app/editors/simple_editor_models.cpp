/*
 * Keeps the working state of the volume and wait cue editors and formats their automatic title and
 * duration text. Each constructor copies the cue's fields, the setters for numbers ignore
 * non-finite input and clamp the rest, and save() applies the state through copyWith.
 */
#include "app/editors/simple_editor_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/editors/editor_numbers.h"

namespace corvane {

VolumeCueEditorModel::VolumeCueEditorModel(std::vector<SimpleCue> audioCells, SimpleCue cue)
    : _cells(std::move(audioCells)), _cue(std::move(cue)) {
  _title = _cue.title();
  // A non-finite stored level falls back to full volume, a non-finite fade to none.
  _volume = std::isfinite(_cue.volume()) ? std::clamp(_cue.volume(), 0.0, 1.0) : 1.0;
  _fadeOut = std::isfinite(_cue.fadeOut()) ? std::clamp(_cue.fadeOut(), 0.0, 10.0) : 0.0;
  // Passing through setTarget checks the stored id against the offered cells; one that is not
  // among them reads as no target, and save() then writes targetAll.
  setTarget(_cue.targetId());
}

void VolumeCueEditorModel::setVolume(double volume) {
  if (!std::isfinite(volume)) return;
  _volume = std::clamp(volume, 0.0, 1.0);
  // Uses the clamped level, so a request of 1.4 titles the cell "Volume Master 100%" when its
  // title is automatic.
  _title = volumeAutoTitle(_title, _volume);
}

void VolumeCueEditorModel::setFadeOut(double seconds) {
  if (!std::isfinite(seconds)) return;
  _fadeOut = std::clamp(seconds, 0.0, 10.0);
}

void VolumeCueEditorModel::setTarget(std::optional<std::string> id) {
  // Reset first, so an unknown id leaves no target instead of the previous one.
  _target.reset();
  if (!id) return;
  for (const auto& c : _cells) {
    if (c.id() == *id) _target = id;
  }
}

int VolumeCueEditorModel::levelPercent() const { return static_cast<int>(roundHalfAway(_volume * 100)); }

SimpleCue VolumeCueEditorModel::save() const {
  SimpleCue::Changes ch;
  ch.title = _title;
  ch.volume = _volume;
  ch.fadeOut = _fadeOut;
  if (_target) {
    ch.targetId = *_target;
    ch.targetAll = false;
  } else {
    ch.clearTargetId = true;
    ch.targetAll = true;
  }
  return _cue.copyWith(ch);
}

std::string volumeAutoTitle(const std::string& title, double volume) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (title.rfind("Volume", 0) != 0 && title != "Ajuste Volume") return title;
  return "Volume Master " + std::to_string(roundHalfAway(volume * 100)) + "%";
}

WaitCueEditorModel::WaitCueEditorModel(SimpleCue cue) : _cue(std::move(cue)) {
  _title = _cue.title();
  _durationMs = _cue.delayMs();
}

void WaitCueEditorModel::setDuration(double ms) {
  if (!std::isfinite(ms)) return;
  _durationMs = std::clamp<std::int64_t>(roundHalfAway(ms), kMinMs, kMaxMs);
}

std::int64_t WaitCueEditorModel::sliderValue() const { return std::clamp(_durationMs, kMinMs, kMaxMs); }

SimpleCue WaitCueEditorModel::save() const {
  SimpleCue::Changes ch;
  ch.title = _title;
  ch.delayMs = _durationMs;
  return _cue.copyWith(ch);
}

std::string formatWaitDuration(std::int64_t ms) {
  if (ms < 1) return "0s";
  if (ms < 60000) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(ms) / 1000.0, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    // Whole seconds lose their decimals: 2000 ms gives "2s", while 2500 ms keeps "2.50s".
    if (s.size() > 3 && s.compare(s.size() - 3, 3, ".00") == 0) s.erase(s.size() - 3);
    return s + "s";
  }
  // Rounded before the split into units, so 119600 ms becomes 120 s and reads "2m", not "1m 60s".
  const long long totalSeconds = roundHalfAway(static_cast<double>(ms) / 1000.0);
  if (totalSeconds < 3600) {
    const long long m = totalSeconds / 60;
    const long long s = totalSeconds % 60;
    return s == 0 ? std::to_string(m) + "m" : std::to_string(m) + "m " + std::to_string(s) + "s";
  }
  // From one hour on the seconds are dropped: 3725 s reads "1h 2m".
  const long long h = totalSeconds / 3600;
  const long long m = (totalSeconds % 3600) / 60;
  return m == 0 ? std::to_string(h) + "h" : std::to_string(h) + "h " + std::to_string(m) + "m";
}

}  // namespace corvane
