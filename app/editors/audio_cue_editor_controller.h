#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editors/audio_cue_editor_values.h"
#include "app/editors/cue_preview_player.h"
#include "app/editors/editor_sound_output.h"
#include "app/texts/app_localizations.h"
#include "base/alive_token.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

// A file the operator picked for a cue.
struct PickedAudioFile {
  std::string path;
  std::string fileName;
  bool fromSoundLibrary = false;
};

// What the editor asks of the file choice.
struct AudioPickRequest {
  // Ask first between the current file's folder and another source (the cue already has a
  // file on disk).
  bool offerCurrentFolder = false;
  std::string folder;
  std::string title;
  std::vector<std::string> extensions;
};

// The audio types a replacement may pick.
const std::vector<std::string>& replaceAudioExtensions();

// Where an editor's outside needs come from; the composition root fills it.
struct AudioCueEditorServices {
  Loop* loop = nullptr;
  // A new voice of the mixer the show plays through (the audio plug-in's createPlayer).
  std::function<std::unique_ptr<PlatformAudioPlayer>()> makePlayer;
  // The process-wide sound-output host; none: every cue plays here.
  EditorSoundOutput* soundOutput = nullptr;
  // Lets the operator choose one file and calls back exactly once (none: nothing chosen).
  std::function<void(AudioPickRequest, std::function<void(std::optional<PickedAudioFile>)>)> pickAudio;
  // The show's panic (STOP/Escape): subscribes a callback that runs on every panic. The
  // preview voice is not one of the engine's players, so panic reaches it through here.
  std::function<Subscription(std::function<void()>)> onPanic;
  // Tests copy in place; the product copies on the worker pool so the loop never waits on
  // a large file.
  bool copyOnWorkerPool = true;
  Millis loadTimeoutMs = 10000;
  // How long a load waits for a duration the voice did not know at once, asking every
  // kDurationPollMs.
  Millis durationWaitMs = 10000;
};

using FolderProvider = std::function<std::string()>;
using EditorNotify = std::function<void(const std::string& message, bool isError)>;

// The state of one open audio cue editor and everything it does: the edits, the preview,
// the file loading and replacement, the push to the sound-output device, saving and the
// clean-up after closing. It never touches a widget; the dialog renders values() after
// every change it is told of. Loop thread only.
class AudioCueEditorController {
 public:
  static constexpr Millis kDisposeWaitMs = 1000;
  static constexpr Millis kDurationPollMs = 100;

  AudioCueEditorController(AudioCueEditorServices services, const SimpleCue& cue, FolderProvider folderProvider,
                           EditorNotify notify, double showVolume, double speechVolume);
  ~AudioCueEditorController();
  AudioCueEditorController(const AudioCueEditorController&) = delete;
  AudioCueEditorController& operator=(const AudioCueEditorController&) = delete;

  const AudioCueEditorValues& values() const { return _v; }
  Subscription onChanged(std::function<void()> fn) { return _changed.add(std::move(fn)); }
  SimpleCue draftCue() const { return buildDraftCue(_v); }
  bool isClosed() const { return _closed; }

  // The first frame: loads the cue's file when it has one (once per editor).
  void attachPreview();

  // Edits.
  void setTitle(std::string title);
  void setColor(std::optional<std::int64_t> argb);
  void setAutomation(CueAutomationOption option, bool enabled);
  void setFiniteLoop(bool finite);
  void setLoopCountText(std::string text);
  void setDelayMs(std::int64_t ms);
  // The delay field while typing: a readable value in range becomes the delay, anything
  // else leaves it; the text stays as typed until editing finishes.
  void setDelayText(std::string text);
  void finishDelayEditing();
  void setMirrorEnabled(bool enabled);
  void setStartText(std::string text);
  void setEndText(std::string text);
  void submitStart();
  void submitEnd();
  void setTrimRange(double start, double end);
  void setFadeIn(double seconds);
  void setFadeOut(double seconds);
  void setVolumePreset(std::optional<std::string> preset);
  void setVolume(double volume);
  void setBalance(double balance);
  void toggleVolumeHelp();

  // The preview (the docked player's buttons and slider).
  void togglePreview();
  void stopPreview();
  void seekPreview(double offsetSeconds);
  std::int64_t previewPositionMs() const;
  std::int64_t previewDurationMs() const;
  bool previewIsPlaying() const;

  // The file row and the sync button; each runs on its own and redraws when done.
  void replaceFile();
  void syncSoundOutput();
  Task<bool> loadAudioSource(std::string path);

  // The sound-output panel, as shown now.
  struct SoundOutputPanel {
    SoundMirrorStatus status = SoundMirrorStatus::disconnected;
    std::string text;
    bool syncing = false;
    std::optional<double> progress;
    bool syncEnabled = false;
  };
  SoundOutputPanel soundOutputPanel() const;

  // Save: the cue to hand back (same id as the cue the editor opened with), or none while
  // saving is not allowed. Cancel and the X: the preview stops, nothing is kept.
  std::optional<SimpleCue> save();
  void cancel();
  // After the dialog has gone: stops the preview everywhere, releases the voice and deletes
  // the copies the cue does not use. Failures are ignored; it always completes.
  Task<void> close();

 private:
  void changed() { _changed.notify(); }
  void attachPositionListener();
  void resetPreview();
  void previewFailed(const std::string& error, int attempt);
  void onPreviewPosition(Micros position);
  bool isCurrent(int attempt) const { return !_closed && attempt == _v.preview.playAttempt; }
  void applyTypedTrims();
  double effectiveVolumeOf(const SimpleCue& cue) const;
  std::string deviceLabel() const;
  void quietly(Task<void> task);
  Task<void> startPreview(int attempt);
  Task<void> restartLoop(int attempt);
  Task<void> replaceFileAction();
  Task<void> syncAction();
  void deleteCopyIfInside(const std::string& path, const std::string& folder);

  AudioCueEditorServices _services;
  FolderProvider _folderProvider;
  EditorNotify _notify;
  std::unique_ptr<AppLocalizations> _texts;
  AudioCueEditorValues _v;
  std::string _openedCleanName;
  std::unique_ptr<CuePreviewPlayer> _player;
  Listeners<> _changed;
  Subscription _positionSub;
  Subscription _mirrorSub;
  Subscription _panicSub;
  bool _closed = false;
  AliveFlag _alive;
};

// The receiver's side of an editor's result: the list with the cue of the same id
// replaced, or none when that id is no longer in the list (the cue was deleted while the
// editor was open, and must not come back).
std::optional<std::vector<SimpleCue>> replaceCueById(const std::vector<SimpleCue>& cues, const SimpleCue& edited);

}  // namespace corvane
