#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/editors/add_cue_menu_model.h"
#include "app/execution/cue_execution_host.h"
#include "app/foundation/ring_logger.h"
#include "app/home/audio_picker.h"
#include "app/home/home_dialogs.h"
#include "app/texts/notice_text.h"
#include "app/models/cue_type.h"
#include "app/models/simple_cue.h"
#include "base/alive_token.h"
#include "base/loop.h"
#include "base/task.h"

namespace corvane {

class AppLocalizations;
class IAudioEngine;
class ShowGuardianService;

// The home screen's editing actions: the add-cue sheet and its creators, the audio import
// into the playlist's media folder, the cue menu (colour, lock, GO protection, edit,
// duplicate, remove), act divider names, drags, and the editors and dialogs they open with
// their results written back. It owns the dialogs and editors it opens and the ids it gave
// out; the list it edits belongs to its host. Every answer that comes back after a dialog or
// an editor finds its cell again by id, and does nothing once the screen is gone. Loop
// thread only.
class HomeEditing {
 public:
  // What the actions need of the screen whose list they edit. Each list operation changes
  // the list, keeps the list's index by id, asks for a redraw and tells the playlist state
  // holder; none of them saves.
  class Host {
   public:
    virtual ~Host() = default;

    // --- the screen ---
    virtual bool mounted() const = 0;
    // Ends when the screen's controller goes; a continuation checks it before anything else.
    virtual AliveToken lifetime() const = 0;
    virtual std::unique_ptr<AppLocalizations> texts() const = 0;
    // What it says follows the language while it shows (a plain text stays as given).
    virtual void notice(const NoticeText& message, NoticeFlags flags = {}) = 0;
    virtual void log(LogLevel level, std::string_view tag, std::string_view message) = 0;

    // --- the list ---
    virtual const std::vector<SimpleCue>& cues() const = 0;
    virtual std::optional<int> indexOfCue(const std::string& cueId) const = 0;
    // The needle stays on the cell that stands by through every insertion, removal and move,
    // and the state holder hears of each move of it after the change of the list. When the
    // cell that stood by is removed, the next cell GO would run stands by (standBy).
    //
    // Inserts at `place`, or appends when it is negative (the state holder is told the place
    // as given).
    virtual void insertCue(int place, const SimpleCue& cue) = 0;
    virtual void replaceCue(int index, const SimpleCue& cue) = 0;
    virtual void removeCue(int index) = 0;
    // Moves the cell at `from` to `place`; the state holder is told the drag as the view
    // reported it (`from`, `droppedAt`).
    virtual void moveCue(int from, int place, int droppedAt) = 0;
    // The operator changed the list: a list that was read empty may be written again.
    virtual void markEditedByOperator() = 0;
    // Writes the list now; true when written. A failure has shown its own notice.
    virtual Task<bool> savePlaylist() = 0;
    // Writes the list a little later, once the edits of the moment are done.
    virtual void scheduleSave() = 0;
    // The open playlist's folder, bound to the playlist open now.
    virtual std::function<Task<std::string>()> currentPlaylistDirectory() const = 0;
    // A cue's path as the engine will open it.
    virtual Task<std::string> resolveAudioPath(std::string path) = 0;
    // The name of the playlist a page turn goes to; none when there is no next one.
    virtual std::optional<std::string> nextPlaylistName() const = 0;

    // --- the needle ---
    virtual int needle() const = 0;
    // The cell at `position` stands by, and the docked player shows it (the front's standBy).
    virtual void standBy(int position, bool scroll, bool forcePrepare) = 0;
    virtual void scrollToNeedle() = 0;

    // --- the show ---
    // Whether the show may take `additionalCues` more cells, having told the operator why not.
    virtual bool ensureShowRunnable(int additionalCues) = 0;
    virtual bool controllerPanelEnabled() const = 0;
    virtual double showVolume() const = 0;
    virtual double speechVolume() const = 0;
    virtual IAudioEngine& audio() = 0;
    virtual ShowGuardianService& guardian() = 0;
  };

  // `host` must outlive this part, and this part must live until the host's lifetime ends:
  // what comes back after a dialog or an editor checks only that lifetime.
  HomeEditing(Loop& loop, Host& host) : _loop(loop), _host(host) {}
  HomeEditing(const HomeEditing&) = delete;
  HomeEditing& operator=(const HomeEditing&) = delete;

  // The dialogs the actions open (null: none, nothing is asked and nothing happens) and the
  // editors among the screens of other areas (an empty one: that editor does not open).
  void setDialogs(IHomeDialogs* dialogs) { _dialogs = dialogs; }
  void setEditors(const HomeScreenHooks& screens);

  // --- the cue list's actions (home_cue_actions.cpp) ---
  void removeCueAt(int index);
  // For a view that asked the operator first: the cell it asked about, wherever it is now.
  void removeCueById(const std::string& cueId);
  // Only a divider is removed: a list that changed under the row's question leaves another
  // cell at that place, which stays.
  void removeActDivider(int index);
  void reorderCues(int from, int to);
  void handleCueMenu(int index, const std::string& value);
  void editActDivider(int index);
  void renameActDivider(int index, const SimpleCue& cue);
  void editCueAt(int index);
  void duplicateCueAt(int index);
  void confirmRemoveCueAt(int index);
  std::string duplicateTitle(const std::string& title) const;

  // --- the editors (home_editing.cpp) ---
  Task<std::optional<SimpleCue>> openAudioCueEditor(SimpleCue cue);
  Task<std::optional<SimpleCue>> openPlaybackCommandEditor(SimpleCue cue);
  Task<std::optional<SimpleCue>> openVolumeCueEditor(SimpleCue cue);
  Task<std::optional<SimpleCue>> openWaitCueEditor(SimpleCue cue);
  // An id for a new cell: the prefix and the wall time in milliseconds, never one given
  // before or present in the list.
  std::string newCueId(std::string_view prefix);

  // --- the add-cue sheet and its creators (home_cue_creators.cpp) ---
  void showAddMenuResponsive();
  AddMenuConfig addMenuConfig();
  Task<void> insertCueWithNotice(std::optional<SimpleCue> cue, NoticeText message);
  Task<void> onAddCommandCue(CueType kind);
  Task<void> onAddVolumeCue(std::optional<SimpleCue> existingCue = {}, std::optional<int> index = {});
  Task<void> onAddGotoCue(std::optional<SimpleCue> existingCue = {}, std::optional<int> index = {});
  Task<void> onAddWaitCue(std::optional<SimpleCue> existingCue = {}, std::optional<int> index = {});
  Task<void> onAddActDividerCue();
  Task<void> onAddTurnPageCue();
  void onAddKeyCommandCue();
  void onAddLightCue() {}
  void onAddServoCue();
  void onAddPlumaCue();

  // --- the audio import (home_audio_import.cpp) ---
  Task<void> pickAndAddAudioFiles();
  Task<void> pickAndAddAudioSoundHub();
  Task<void> importAudioFile(AudioPickerResult picked);

 private:
  using CopyMediaFile = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;

  int cueCount() const { return static_cast<int>(_host.cues().size()); }
  void logI(std::string_view tag, std::string_view message) { _host.log(LogLevel::info, tag, message); }
  void logW(std::string_view tag, std::string_view message) { _host.log(LogLevel::warn, tag, message); }
  void logE(std::string_view tag, std::string_view message) { _host.log(LogLevel::error, tag, message); }

  // home_editing.cpp
  // False, with the warning `missing`, for an editor this build does not have.
  bool editorPresent(bool present, std::string_view missing);

  // home_cue_actions.cpp
  // Writes an editor's result over the cell that had `originalId` (nothing when it is gone).
  void applyEditedCue(const std::string& originalId, const SimpleCue& result);
  Task<void> editCueWith(Task<std::optional<SimpleCue>> editor, std::string originalId);
  Task<void> reloadEditedAudio(SimpleCue cue);
  void askCueTitle(const SimpleCue& cue, TextDialogRequest request);
  void askKeyCommand(const SimpleCue& cue);

  // home_cue_creators.cpp
  Task<void> applyCreated(std::optional<SimpleCue> result, std::optional<SimpleCue> existingCue,
                          std::optional<int> index, NoticeText notice);
  Task<void> insertActDividerAtStart(SimpleCue divider);

  // home_audio_import.cpp
  void discardProvisionalCopy(const std::string& path, const std::string& mediaFolder);

  Loop& _loop;
  Host& _host;
  IHomeDialogs* _dialogs = nullptr;
  std::function<Task<std::optional<SimpleCue>>(AudioEditorRequest)> _audioCueEditor;
  std::function<Task<std::optional<SimpleCue>>(PlaybackEditorRequest)> _playbackCommandEditor;
  std::function<Task<std::optional<SimpleCue>>(std::vector<SimpleCue>, SimpleCue)> _volumeCueEditor;
  std::function<Task<std::optional<SimpleCue>>(SimpleCue, std::function<std::string(std::int64_t)>)> _waitCueEditor;
  CopyMediaFile _copyMediaFile;
  // Every id given this session, so that two cells made within one millisecond differ.
  std::set<std::string> _issuedCueIds;
};

}  // namespace corvane
