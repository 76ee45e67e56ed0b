#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/editors/cue_automation_rules.h"
#include "app/models/simple_cue.h"

namespace corvane {

// Where the preview of an open audio cue editor is. Positions in seconds from the start of
// the file.
struct AudioCuePreviewState {
  bool playing = false;
  bool started = false;
  bool fadeInPassed = false;
  bool restartingLoop = false;
  bool mirrorActive = false;
  std::optional<std::string> mirrorRevision;
  int playAttempt = 0;
  int loopPassesDone = 0;
  double position = 0;
};

// Every value of one open audio cue editor. The dialog renders from a copy; the controller
// owns the one that counts.
struct AudioCueEditorValues {
  // The base copy the result is built from (already migrated off the audio-module keys).
  SimpleCue cue{std::string(), CueType::audio, std::string(), std::string()};
  double showVolume = 1;
  double speechVolume = 1;

  std::string title;
  std::optional<std::int64_t> colorValue;
  double manualVolume = 1;
  double shownVolume = 1;
  std::optional<std::string> volumePreset;
  double balance = 0;
  double fadeIn = 0;
  double fadeOut = 0;
  bool loop = false;
  bool triggerNext = false;
  bool triggerNextInstant = false;
  bool finiteLoop = false;
  int loopCount = 3;
  std::string loopCountText = "3";
  std::int64_t delayMs = 0;
  std::int64_t nextDelayMs = 0;
  std::string delayText = "0.0";
  bool mirrorEnabled = false;
  std::optional<std::string> mirrorRevision;
  bool syncing = false;

  std::string path;
  std::string fileLabel;
  double trimStart = 0;
  double clipDuration = 60;
  bool endFollowsClip = true;
  double trimEnd = 60;
  std::string startText;
  std::string endText;
  bool volumeHelpOpen = false;

  AudioCuePreviewState preview;

  bool loadAttempted = false;
  bool audioLoaded = false;
  bool durationKnown = false;
  bool loading = false;
  int loadCounter = 0;
  bool replacing = false;
  std::set<std::string> createdCopies;
  std::string copiesFolder;
  std::string keptPath;
};

inline constexpr int kMaxLoopCount = 10000;

// The editor's starting values for a cue. `unknownFileLabel` is the text shown when the
// path gives no file name.
AudioCueEditorValues openAudioCueEditorValues(const SimpleCue& cue, double showVolume, double speechVolume,
                                              const std::string& unknownFileLabel);

// The cue as it would be saved now.
SimpleCue buildDraftCue(const AudioCueEditorValues& v);

bool validLoopCount(const AudioCueEditorValues& v);
bool isBusy(const AudioCueEditorValues& v);
bool canSave(const AudioCueEditorValues& v);

// A flipped automation switch.
void applyAutomation(AudioCueEditorValues& v, CueAutomationOption option, bool enabled);
// The loop-count field's text: a whole number, or 0 when it is not one.
void setLoopCountText(AudioCueEditorValues& v, std::string text);

// A typed IN or OUT time. True when the trim changed (the preview must start again); an
// unreadable text puts the current value back into the field.
bool updateTrimStart(AudioCueEditorValues& v, std::string_view text);
bool updateTrimEnd(AudioCueEditorValues& v, std::string_view text);
// The range slider's thumbs.
void applyTrimRange(AudioCueEditorValues& v, double start, double end);
// A loaded file's length fits the trim into it.
void applyDuration(AudioCueEditorValues& v, double seconds);

void updateVolumeFromPreset(AudioCueEditorValues& v, std::optional<std::string> preset);
// The volume slider (only with no preset); clamped to 0..1.
void setManualVolume(AudioCueEditorValues& v, double volume);
void setFadeIn(AudioCueEditorValues& v, double seconds);
void setFadeOut(AudioCueEditorValues& v, double seconds);
void setBalance(AudioCueEditorValues& v, double balance);

// The preview's gain at a file position: the fade-in on the first pass, the fade-out on the
// last one.
double previewVolumeAt(const AudioCueEditorValues& v, double position);

}  // namespace corvane
