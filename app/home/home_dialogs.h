#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/editors/add_cue_menu_model.h"
#include "base/task.h"
#include "app/execution/preflight_report.h"
#include "app/home/audio_picker.h"
#include "app/models/cue_type.h"
#include "app/models/simple_cue.h"
#include "app/storage/playlist_index.h"

namespace corvane {

// A one-line text question (act names, titles). The texts come from the caller, already
// in the operator's language.
struct TextDialogRequest {
  std::string objectName;  // "renameActDialog", "editTitleDialog", "turnPageTitleDialog"
  std::string title;
  std::string label;
  std::string initial;
  bool capitalizeWords = false;
  // A line under the field (the turn-page dialog's next playlist); empty: none.
  std::string note;
  std::uint32_t noteColor = 0;  // ARGB; 0: a muted grey hint
  std::string cancelText;
  std::string saveText;
};

// A yes/no question whose yes is destructive.
struct ConfirmDialogRequest {
  std::string objectName;
  std::string title;
  std::string message;
  std::string cancelText;
  std::string confirmText;
  bool destructive = true;
};

// The key-command dialog of a cue already in a playlist.
struct KeyCommandDialogRequest {
  std::string title;
  std::string keyName;   // one of the fixed keys (cue_actions::corvaneKeys)
  std::string portText;  // "9877" unless the cue has its own
};
// What the operator typed and chose; the controller applies the save rules.
struct KeyCommandDialogAnswer {
  std::string title;
  std::string keyName;
  std::string portText;
};

// One choice of the repeat-audio dialog: its label ("3. Intro") and the cue id it stands for.
struct RepeatTargetChoice {
  std::string cueId;
  std::string label;
};
struct RepeatTargetRequest {
  std::vector<RepeatTargetChoice> choices;
  std::optional<std::string> initialCueId;
};

struct ActDividerAnswer {
  std::string name;  // trimmed
  bool atStart = false;
};

// The dialogs the home screen's controller opens. Each opens without blocking (no nested
// event loop) and calls its completion exactly once, also when the dialog is dismissed or
// torn down; the controller finds the cell again by its id before writing. Loop thread only.
class IHomeDialogs {
 public:
  virtual ~IHomeDialogs() = default;
  // The typed text as it stands (not trimmed); none when cancelled.
  virtual void askText(TextDialogRequest request, std::function<void(std::optional<std::string>)> done) = 0;
  virtual void confirm(ConfirmDialogRequest request, std::function<void(bool)> done) = 0;
  // A swatch's ARGB value, -1 for "Restore Default", none when closed.
  virtual void pickColour(std::function<void(std::optional<std::int64_t>)> done) = 0;
  virtual void editKeyCommand(KeyCommandDialogRequest request,
                              std::function<void(std::optional<KeyCommandDialogAnswer>)> done) = 0;
  // The chosen cue id; none when cancelled. Save without a choice keeps the dialog open.
  virtual void chooseRepeatTarget(RepeatTargetRequest request, std::function<void(std::optional<std::string>)> done) = 0;
  virtual void askActDivider(std::string initialName, std::function<void(std::optional<ActDividerAnswer>)> done) = 0;
  virtual void showAddMenu(AddMenuConfig config) = 0;
  // The sheet of sources; none when dismissed.
  virtual void chooseAudioSource(AudioPickerOptions options,
                                 std::function<void(std::optional<AudioPickerResult>)> done) = 0;
  // The file dialog alone, for one audio file.
  virtual void pickAudioFile(std::function<void(AudioFilePick)> done) = 0;
};

// What the audio cue editor is opened with.
struct AudioEditorRequest {
  SimpleCue cue{SimpleCue::Fields{}};
  std::function<Task<std::string>()> currentPlaylistDir;
  std::function<void(const std::string& message, bool isError)> notice;
  double showVolume = 1.0;
  double speechVolume = 0.3;
};

struct PlaybackEditorRequest {
  std::vector<SimpleCue> cues;
  std::map<std::string, std::string> titlesById;
  SimpleCue cue{SimpleCue::Fields{}};
  int index = 0;  // the cue's place in the list, else the needle
};

struct ShowManagerRequest {
  PlaylistNames playlists;
  std::string currentPlaylistId;
  std::string playlistsFolder;
  // The pre-show check of a show's cues (the show name is not used).
  std::function<Task<void>(std::string showName, std::vector<SimpleCue> cues)> runPreflight;
};
// The map the show manager closes with.
struct ShowManagerAnswer {
  PlaylistNames playlists;
  std::string activePlaylistId;  // empty: no playlist is active
};

// One step of the coach-mark tour. `anchor` names the control it points at: "cueList",
// "addButton", "goButton" or "settingsButton"; `icon` is a Material icon name.
struct CoachMarkStep {
  std::string anchor;
  std::string title;
  std::string text;
  std::string icon;
};

// The screens of other areas that open from the home screen, handed in by the composition
// root. An empty member is a screen this build does not have: the action does nothing.
struct HomeScreenHooks {
  // Each editor completes with the edited cue, or none when cancelled.
  std::function<Task<std::optional<SimpleCue>>(AudioEditorRequest)> audioCueEditor;
  std::function<Task<std::optional<SimpleCue>>(PlaybackEditorRequest)> playbackCommandEditor;
  std::function<Task<std::optional<SimpleCue>>(std::vector<SimpleCue> targets, SimpleCue cue)> volumeCueEditor;
  std::function<Task<std::optional<SimpleCue>>(SimpleCue cue, std::function<std::string(std::int64_t)> formatMs)>
      waitCueEditor;
  // Completes when the screen closes, with its map or none.
  std::function<Task<std::optional<ShowManagerAnswer>>(ShowManagerRequest)> showManager;
  // The pre-show check sheet; completes when it closes. `refresh` builds a fresh report.
  std::function<Task<void>(PreflightReport report, std::function<Task<std::optional<PreflightReport>>()> refresh)>
      preflightSheet;
  std::function<void()> faq;
  std::function<void()> settingsPanel;
  // The onboarding record (OnboardingService).
  std::function<Task<void>()> markCoachMarksSeen;
  std::function<Task<void>()> resetOnboarding;
  // Posts ShowLoadRequested to the show state holder.
  std::function<void(PlaylistNames playlists, std::string activeId)> showLoadRequested;
  // What the pre-show check reads of live gesture control; empty: off, no poses.
  std::function<bool()> visionLiveRunning;
  std::function<Task<int>()> activePoseCount;
  // Copies one media file; throws on failure and may leave `to` partly written. Runs on a
  // worker thread, so it must touch nothing of the loop's. Empty: the file system's own copy.
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> copyMediaFile;
};

}  // namespace corvane
