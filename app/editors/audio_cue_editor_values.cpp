/*
 * Turns a stored cue into the values an editor shows, applies each edit to them, and turns them
 * back into a cue. openAudioCueEditorValues sanitises the stored numbers and guesses a clip
 * length, because the real one is not known yet. applyDuration later supplies that length, refits
 * the trim and sets the two load flags canSave asks for. The trim edits share trimStart, trimEnd
 * and clipDuration, and finish by refreshing the texts and pulling the preview position back
 * inside the trim. buildDraftCue can be called at any point and does not check canSave itself.
 */
#include "app/editors/audio_cue_editor_values.h"

#include <algorithm>
#include <cmath>

#include "app/editors/editor_numbers.h"
#include "app/editors/trim_rules.h"
#include "app/models/cue_rules.h"
#include <nlohmann/json.hpp>

#include "base/json.h"

namespace corvane {
namespace {

// Runs before std::clamp and std::max because a NaN compares false with both bounds and would pass
// straight through a clamp.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// std::clamp with the bounds put right: a trim squeezed to nothing must not turn into UB.
double clampSafe(double v, double lo, double hi) { return hi < lo ? lo : std::clamp(v, lo, hi); }

void showTrimTexts(AudioCueEditorValues& v) {
  v.startText = formatTrimTime(v.trimStart);
  v.endText = formatTrimTime(v.trimEnd);
}

// Call after the trim has its final values. With a trim of 10 to 20, a position of 5 becomes 10
// and one of 25 becomes 20.
void clampPreviewPosition(AudioCueEditorValues& v) {
  v.preview.position = clampSafe(v.preview.position, v.trimStart, v.trimEnd);
}

}  // namespace

AudioCueEditorValues openAudioCueEditorValues(const SimpleCue& original, double showVolume, double speechVolume,
                                              const std::string& unknownFileLabel) {
  AudioCueEditorValues v;
  // The migrated copy, not the original, is stored in v.cue, and buildDraftCue starts from it.
  const SimpleCue cue = migrateAudioModuleParams(original);
  v.cue = cue;
  v.showVolume = std::clamp(finiteOr(showVolume, 1), 0.0, 1.0);
  v.speechVolume = std::clamp(finiteOr(speechVolume, 1), 0.0, 1.0);
  v.title = cue.title();
  v.colorValue = cue.colorValue();
  v.manualVolume = std::clamp(finiteOr(cue.volume(), 1), 0.0, 1.0);
  v.volumePreset = cue.volumePreset();
  // An empty optional equals neither word, so a cue without a preset, or with any other word,
  // shows its manual volume.
  if (v.volumePreset == "show") {
    v.shownVolume = v.showVolume;
  } else if (v.volumePreset == "speech") {
    v.shownVolume = v.speechVolume;
  } else {
    v.shownVolume = v.manualVolume;
  }
  v.balance = std::clamp(finiteOr(cue.balance(), 0), -1.0, 1.0);
  v.fadeIn = std::max(0.0, finiteOr(cue.fadeIn(), 0));
  v.fadeOut = std::max(0.0, finiteOr(cue.fadeOut(), 0));
  const auto automation = CueAutomation::from(cue.loop(), cue.triggerNext(), cue.triggerNextInstant());
  v.loop = automation.loop;
  v.triggerNext = automation.triggerNext;
  v.triggerNextInstant = automation.triggerNextInstant;
  v.finiteLoop = cue.loopCount() > 0;
  // A stored count of 0 or less means no finite loop. The field still starts at 3, so switching
  // the finite loop on begins with a valid count.
  v.loopCount = cue.loopCount() > 0 ? cue.loopCount() : 3;
  v.loopCountText = std::to_string(v.loopCount);
  v.delayMs = std::max<std::int64_t>(0, cue.delayMs());
  v.nextDelayMs = cue.nextDelayMs();
  v.delayText = formatDelaySeconds(v.delayMs);
  // The parameters may be absent or not an object. The type of each value is tested before get,
  // which throws on a mismatch; a wrong type reads as mirror off or no revision.
  if (const Json* params = cue.moduleParams(); params && params->is_object()) {
    const auto enabled = params->find("soundMirrorEnabled");
    v.mirrorEnabled = enabled != params->end() && enabled->is_boolean() && enabled->get<bool>();
    const auto rev = params->find("soundMirrorRev");
    if (rev != params->end() && rev->is_string()) v.mirrorRevision = rev->get<std::string>();
  }
  v.path = cue.path();
  v.fileLabel = getCleanFileName(v.path);
  if (v.fileLabel.empty()) v.fileLabel = unknownFileLabel;

  const double start = finiteOr(cue.startAt(), 0);
  const double end = finiteOr(cue.endAt(), 0);
  v.trimStart = start < 0 ? 0 : start;
  // A provisional length that leaves room beyond the stored end: an end of 45 gives 60, an end of
  // 90 gives 100.
  v.clipDuration = end > 60 ? end + 10 : 60;
  // A stored end of 0 stands for the end of the file. The flag remembers this until applyDuration
  // can put in the real length.
  v.endFollowsClip = end == 0;
  if (v.endFollowsClip) {
    v.trimEnd = v.clipDuration;
  } else {
    // An end that is not past the start is replaced: start 20 with end 15 gives 30.
    v.trimEnd = end > v.trimStart ? end : v.trimStart + 10;
  }
  // The replacement end can pass the provisional length: start 55 with end 50 gives an end of 65,
  // so the clip grows from 60 to 65.
  v.clipDuration = std::max(v.clipDuration, v.trimEnd);
  showTrimTexts(v);
  v.preview.position = v.trimStart;
  return v;
}

SimpleCue buildDraftCue(const AudioCueEditorValues& v) {
  // The edited trim goes into a first copy so that normalizeTrim works on it and not on the trim
  // the cue was opened with.
  SimpleCue::Changes trim;
  trim.startAtSeconds = v.trimStart;
  trim.endAtSeconds = v.trimEnd;
  const SimpleCue c = v.cue.copyWith(trim);
  const TrimPoints points = normalizeTrim(c, v.clipDuration);
  const auto automation = CueAutomation::from(v.loop, v.triggerNext, v.triggerNextInstant);

  // Starts from the existing parameters so that keys this editor does not know survive. The listed
  // keys are dropped, and the mirror keys return only while the mirror is on, so switching it off
  // also discards the revision.
  Json params = Json::object();
  if (const Json* old = c.moduleParams(); old && old->is_object()) params = *old;
  for (const char* key : {"audioModuleEnabled", "audioModuleSlot", "moduleControlId", "moduleIndex",
                          "soundMirrorEnabled", "soundMirrorRev"}) {
    params.erase(key);
  }
  if (v.mirrorEnabled) {
    params["soundMirrorEnabled"] = true;
    if (v.mirrorRevision) params["soundMirrorRev"] = *v.mirrorRevision;
  }

  SimpleCue::Changes ch;
  ch.title = v.title;
  ch.path = v.path;
  ch.volume = v.manualVolume;
  if (v.volumePreset) {
    ch.volumePreset = *v.volumePreset;
  } else {
    // Removing a preset has its own flag, as does removing a colour below; an empty value is not
    // passed on as a change.
    ch.clearVolumePreset = true;
  }
  ch.balance = v.balance;
  ch.fadeIn = v.fadeIn;
  ch.fadeOut = v.fadeOut;
  ch.loop = automation.loop;
  ch.triggerNext = automation.triggerNext;
  ch.triggerNextInstant = automation.triggerNextInstant;
  // The count kept in the editor is written only for a finite loop; otherwise 0 is stored, which
  // opens again as not finite.
  ch.loopCount = v.finiteLoop ? v.loopCount : 0;
  ch.moduleParams = std::make_shared<const Json>(std::move(params));
  if (v.colorValue) {
    ch.colorValue = *v.colorValue;
  } else {
    ch.clearColorValue = true;
  }
  ch.delayMs = v.delayMs;
  ch.nextDelayMs = v.nextDelayMs;
  ch.startAtSeconds = points.start > 0 ? points.start : 0;
  // An end at or beyond the clip is stored as 0, the same marker the opening code reads as
  // following the file. With a clip of 60, an end of 60 becomes 0 and an end of 45 stays 45.
  ch.endAtSeconds = points.end >= v.clipDuration ? 0 : points.end;
  return c.copyWith(ch);
}

// The count matters only when both switches are on, so an unreadable count left in an unused field
// does not block saving.
bool validLoopCount(const AudioCueEditorValues& v) {
  if (!(v.loop && v.finiteLoop)) return true;
  return v.loopCount >= 1 && v.loopCount <= kMaxLoopCount;
}

bool isBusy(const AudioCueEditorValues& v) { return v.loading || v.replacing || v.syncing; }

bool canSave(const AudioCueEditorValues& v) {
  return v.audioLoaded && v.durationKnown && !isBusy(v) && validLoopCount(v);
}

// All three flags are copied back because switching one option on also switches the others off.
void applyAutomation(AudioCueEditorValues& v, CueAutomationOption option, bool enabled) {
  const auto a = setAutomation(option, enabled);
  v.loop = a.loop;
  v.triggerNext = a.triggerNext;
  v.triggerNextInstant = a.triggerNextInstant;
}

void setLoopCountText(AudioCueEditorValues& v, std::string text) {
  // Parsing comes before the text is moved away. Unreadable text becomes 0, which validLoopCount
  // rejects for a finite loop, while the field keeps what was typed.
  v.loopCount = parseTypedWholeNumber(text).value_or(0);
  v.loopCountText = std::move(text);
}

bool updateTrimStart(AudioCueEditorValues& v, std::string_view text) {
  const auto value = parseTrimTime(text);
  if (!value) {
    v.startText = formatTrimTime(v.trimStart);
    return false;
  }
  // The start stays at least a millisecond before the end: typing 25 with the end at 20 gives
  // 19.999.
  const double s = clampSafe(*value, 0.0, v.trimEnd - 0.001);
  if (s == v.trimStart) return false;
  v.trimStart = s;
  if (v.trimStart >= v.trimEnd) {
    // Both thumbs met at 0: the start wins and the end moves out of its way.
    v.trimEnd = v.trimStart + 0.001;
    v.clipDuration = std::max(v.clipDuration, v.trimEnd);
    v.endText = formatTrimTime(v.trimEnd);
  }
  v.startText = formatTrimTime(v.trimStart);
  clampPreviewPosition(v);
  return true;
}

bool updateTrimEnd(AudioCueEditorValues& v, std::string_view text) {
  const auto value = parseTrimTime(text);
  if (!value) {
    v.endText = formatTrimTime(v.trimEnd);
    return false;
  }
  if (clampSafe(*value, v.trimStart + 0.001, v.clipDuration) == v.trimEnd) return false;
  // Until the real length is known, the clip may stretch to fit a typed end. With a clip of 60 and
  // an end of 50, typing 90 gives a clip of 95 and an end of 90. Once it is known, the clamp below
  // holds the end to the clip.
  if (*value > v.clipDuration && !v.durationKnown) v.clipDuration = *value + 5;
  v.trimEnd = clampSafe(*value, v.trimStart + 0.001, v.clipDuration);
  v.clipDuration = std::max(v.clipDuration, v.trimEnd);
  // The end is now a chosen one, so applyDuration must not replace it with the full file length.
  v.endFollowsClip = false;
  v.endText = formatTrimTime(v.trimEnd);
  clampPreviewPosition(v);
  return true;
}

void applyTrimRange(AudioCueEditorValues& v, double start, double end) {
  // Both clamps need a clipDuration of at least 0. A start that is not finite falls back to 0, and
  // such an end to the clip length.
  start = std::clamp(finiteOr(start, 0), 0.0, v.clipDuration);
  end = std::clamp(finiteOr(end, v.clipDuration), 0.0, v.clipDuration);
  if (end < start) std::swap(start, end);
  v.trimStart = start;
  v.trimEnd = end;
  if (v.trimEnd <= v.trimStart) {
    // Thumbs on one value: keep the start below the end.
    if (v.trimEnd + 0.001 <= v.clipDuration) {
      v.trimEnd = v.trimStart + 0.001;
    } else {
      v.trimStart = std::max(0.0, v.trimEnd - 0.001);
    }
  }
  v.endFollowsClip = false;
  showTrimTexts(v);
  clampPreviewPosition(v);
}

void applyDuration(AudioCueEditorValues& v, double seconds) {
  // Rounds to whole milliseconds: 12.3456 becomes 12.346.
  const double d = static_cast<double>(roundHalfAway(seconds * 1000.0)) / 1000.0;
  v.durationKnown = true;
  v.clipDuration = d;
  // The following end takes the length once and the flag is cleared, so a later call can only
  // shorten the end, not lengthen it.
  if (v.endFollowsClip) {
    v.trimEnd = d;
    v.endFollowsClip = false;
  } else if (d < v.trimEnd) {
    v.trimEnd = d;
  }
  // A start at or past the real end is useless: a start of 30 in a file of 20 seconds goes back to
  // 0 before the trim is normalised.
  if (d <= v.trimStart) v.trimStart = 0;
  const TrimPoints points = normalizeTrim(v.trimStart, v.trimEnd, d);
  v.trimStart = points.start;
  v.trimEnd = points.end;
  showTrimTexts(v);
  clampPreviewPosition(v);
  v.loadAttempted = true;
  v.audioLoaded = true;
}

void updateVolumeFromPreset(AudioCueEditorValues& v, std::optional<std::string> preset) {
  // Any other word counts as no preset. manualVolume is left alone, so dropping a preset brings
  // the earlier slider value back.
  if (preset && *preset != "show" && *preset != "speech") preset.reset();
  v.volumePreset = std::move(preset);
  if (v.volumePreset == "show") {
    v.shownVolume = v.showVolume;
  } else if (v.volumePreset == "speech") {
    v.shownVolume = v.speechVolume;
  } else {
    v.shownVolume = v.manualVolume;
  }
}

void setManualVolume(AudioCueEditorValues& v, double volume) {
  if (v.volumePreset) return;
  v.manualVolume = std::clamp(finiteOr(volume, v.manualVolume), 0.0, 1.0);
  v.shownVolume = v.manualVolume;
}

void setFadeIn(AudioCueEditorValues& v, double seconds) {
  // Each fade is limited by the other one and by the clip value that fadeLimits takes from the
  // current trim.
  const auto l = fadeLimits(v.trimStart, v.trimEnd, v.fadeIn, v.fadeOut);
  v.fadeIn = clampFadeIn(seconds, v.fadeOut, l.clip);
}

void setFadeOut(AudioCueEditorValues& v, double seconds) {
  const auto l = fadeLimits(v.trimStart, v.trimEnd, v.fadeIn, v.fadeOut);
  v.fadeOut = clampFadeOut(seconds, v.fadeIn, l.clip);
}

void setBalance(AudioCueEditorValues& v, double balance) { v.balance = snapBalance(balance); }

double previewVolumeAt(const AudioCueEditorValues& v, double p) {
  double g = v.shownVolume;
  // With a start of 10 and a fade-in of 2, position 11 is halfway and uses fadeCurve(0.5). Once
  // fadeInPassed is set, later passes start at full volume.
  if (v.fadeIn > 0 && !v.preview.fadeInPassed && p - v.trimStart < v.fadeIn) {
    g = v.shownVolume * fadeCurve((p - v.trimStart) / v.fadeIn);
  }
  if (v.fadeOut > 0) {
    if (v.loop && !v.finiteLoop) return g;
    // With a loop count of 3, the passes with 0 or 1 done return here and only the one with 2 done
    // fades out. An endless loop has no last pass and returned above.
    if (v.loop && v.finiteLoop && v.preview.loopPassesDone < v.loopCount - 1) return g;
    const double r = v.trimEnd - p;
    // Multiplies the gain so far, so overlapping fades combine. With an end of 30 and a fade-out
    // of 4, position 29 uses fadeCurve(0.25).
    if (r < v.fadeOut) g = g * fadeCurve(r / v.fadeOut);
  }
  return g;
}

}  // namespace corvane
