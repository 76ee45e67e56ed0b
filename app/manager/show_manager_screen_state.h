#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/library/act_block.h"
#include "app/library/playlist_trash_entry.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_manager_service.h"
#include "app/manager/show_manager_types.h"
#include "app/texts/app_localizations.h"
#include "base/completer.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class ActManagerService;

// The state of one open show manager page: the screen's own copy of the playlist names and
// of the playlist the home screen is to open, the caches of the cue lists and acts it has
// read, the busy overlay and the notices. Every action of the page is a task here; the page
// starts them with `start` and draws the published snapshots. Nothing here touches a widget.
//
// Order: an action that changes files takes the turns (storage_turns.h) of everything it
// reads and writes before its first read and holds them to its last write or rollback, so an
// action asked for meanwhile goes after it, in the order asked, and works on what it left.
// While an action waits for its turns or runs in them the busy overlay stays up. A failed
// action undoes only its own changes: what another action changed meanwhile stays.
//
// The state outlives its page: a task still running when the page closed goes on to its end
// (its files are written) but publishes nothing and shows no notice. Keep it in a shared_ptr
// and start actions through `start`, which holds it alive. Loop thread only.
class ShowManagerScreenState : public StateHolder<ShowManagerView>,
                               public std::enable_shared_from_this<ShowManagerScreenState> {
 public:
  static constexpr Millis kNoticeMs = 2000;
  static constexpr Millis kErrorNoticeMs = 4000;

  static std::shared_ptr<ShowManagerScreenState> create(ShowManagerScreenDeps deps, ShowManagerScreenConfig config);
  ~ShowManagerScreenState() override;

  // Starts an action without waiting for it, keeping the state alive until it ends.
  void start(Task<void> action);

  void setPrompts(ShowManagerPrompts* prompts) { _prompts = prompts; }
  // The result the page closes with; after close() nothing is published any more.
  ShowManagerResult result() const;
  ShowManagerResult closePage();
  bool mounted() const { return _mounted; }

  // --- shared by every action ---
  void showNotice(std::string message, bool isError = false, std::optional<std::string> savedFile = std::nullopt);
  void dismissNotice(std::uint64_t id);
  void invalidateCaches(const std::string& playlistId);
  Task<void> persistPlaylistIndex();
  Task<std::optional<std::vector<SimpleCue>>> loadCues(std::string playlistId);
  Task<void> loadActs(std::string playlistId);
  // Runs `mutation` in the playlist's turn, after every change of the playlist asked for
  // before it, on the cues as the playlist file holds them then (the cached ones when the
  // file cannot be read), saves the result and refreshes the caches. False when the screen
  // never read the playlist, nothing changed or the save failed, and for a playlist gone
  // from the library by then (deleted, merged), which is not written back and is told with
  // the save's error notice; a failed step never stops the ones after it.
  using CueMutation = std::function<std::optional<std::vector<SimpleCue>>(const std::vector<SimpleCue>&)>;
  Task<bool> queueCueMutation(std::string playlistId, CueMutation mutation);
  // Waits for every change of a playlist the screen has read that was asked for before.
  Task<void> waitForPendingSaves();
  // `held`: the turns of the calling action, which must hold the playlist's.
  Task<void> saveCues(std::string playlistId, std::vector<SimpleCue> cues, const TurnHold* held = nullptr);
  Task<void> persistRollback();
  // The turns of one action, with its claim on the busy overlay: when the action has to wait
  // behind another, the overlay shows from then until it hands its turns back (with
  // `busyText` while no other text is set).
  class ActionTurns {
   public:
    const TurnHold& hold() const { return _hold; }
    const TurnHold* get() const { return &_hold; }

   private:
    friend class ShowManagerScreenState;
    TurnHold _hold;
    std::shared_ptr<void> _claim;
  };
  Task<ActionTurns> takeTurns(std::vector<TurnKey> keys, std::string busyText = {});
  // A claim on the overlay when any of the keys' turns is held now (none when all are free).
  std::shared_ptr<void> claimBusyIfQueued(const std::vector<TurnKey>& keys, std::string busyText = {});
  // takeTurns for an action on a whole show: `keys`, the turn of each playlist of the show as
  // it stands and what `more` (when given) names for it. An action that went first may have
  // changed the show's playlists while this one waited: the turns are then taken again for
  // the show as that one left it, so the action holds, and works on, every playlist the show
  // has. None when the show went meanwhile.
  struct ShowTurns {
    Show show;
    ActionTurns turns;
  };
  Task<std::optional<ShowTurns>> takeShowTurns(std::string showId, std::vector<TurnKey> keys,
                                               std::function<std::vector<TurnKey>(const Show&)> more = {});
  void setBusy(std::string text, std::optional<double> progress = std::nullopt);
  void setBusyProgress(std::string text, double progress);
  void clearBusy(bool resetProgress = true);
  void redraw();

  // --- cards and lists ---
  std::string showSubtitle(const Show& show, bool isActive) const;
  Task<void> activateShow(std::string showId);
  Task<void> runShowPreflight(std::string showId);
  Task<void> openPlaylist(std::string showId, std::string playlistId);
  Task<void> reorderPlaylists(std::string showId, int oldIndex, int newIndex);

  // --- show actions ---
  Task<void> createNewShow();
  Task<void> renameShow(std::string showId);
  Task<void> duplicateShow(std::string showId);
  Task<void> reorderShow(std::string showId);
  Task<void> resetShow(std::string showId);
  Task<void> consolidateShow(std::string showId);
  Task<void> deleteShow(std::string showId);

  // --- playlist actions ---
  Task<void> renamePlaylist(std::string playlistId);
  Task<void> duplicatePlaylist(std::string playlistId);
  Task<void> showPlaylistInfo(std::string playlistId);
  Task<void> movePlaylistToShow(std::string playlistId, std::string owningShowId);
  Task<void> deletePlaylist(std::string playlistId, std::string owningShowId);

  // --- acts ---
  Task<void> moveActWithinPlaylist(std::string playlistId, std::string actId, std::optional<std::string> beforeActId);
  Task<void> chooseActPosition(std::string playlistId, std::string actId);
  Task<void> moveActToShow(std::string sourcePlaylistId, std::string sourceShowId, std::string actId,
                           std::string targetShowId);
  Task<void> renameAct(std::string playlistId, int actIndex);
  Task<void> duplicateAct(std::string playlistId, int actIndex);
  Task<void> toggleActHidden(std::string playlistId, int actIndex);
  Task<void> deleteAct(std::string playlistId, int actIndex);
  Task<void> chooseShowForAct(std::string playlistId, std::string owningShowId, int actIndex);
  Task<void> extractAct(std::string playlistId, int actIndex);
  // Whether an act drag may land on `targetShowId`'s card.
  bool acceptsActDrop(const std::string& sourceShowId, const std::string& targetShowId) const;
  bool actMoveInProgress() const { return _actMoveInProgress; }

  // --- imports, exports, trash ---
  Task<void> importFromFile();
  Task<void> exportPlaylist(std::string playlistId);
  Task<void> exportShow(std::string showId);
  Task<void> exportAct(std::string playlistId, int actIndex);
  Task<void> showTrash();

  // For the views and tests.
  const AppLocalizations& texts() const { return *_texts; }
  const std::map<std::string, std::vector<SimpleCue>>& cuesCache() const { return _cuesCache; }
  const std::map<std::string, std::vector<ActBlock>>& actsCache() const { return _actsCache; }
  const ShowManagerScreenConfig& config() const { return _config; }
  const ShowManagerScreenDeps& deps() const { return _deps; }
  ShowManagerService& showService() const { return *_deps.shows; }
  Loop& loop() const { return *_deps.loop; }

 private:
  ShowManagerScreenState(ShowManagerScreenDeps deps, ShowManagerScreenConfig config);

  // What an action changed in memory (the shows, the screen's playlist names and the playlist
  // to open), recorded around each of its own changes; a failure undoes exactly that.
  struct OwnChanges {
    ShowEdits shows;
    std::vector<std::pair<PlaylistNames, PlaylistNames>> names;
    std::vector<std::pair<std::string, std::string>> active;
  };
  // Runs `change` (synchronous) and records what it changed.
  void change(OwnChanges& own, const std::function<void()>& change);
  void undo(const OwnChanges& own);

  std::optional<Show> findShow(const std::string& showId) const;
  std::vector<std::string> showsListing(const std::string& playlistId) const;
  std::string nameOf(const std::string& playlistId, const std::string& fallback) const;
  std::string newPlaylistId();

  // A duplicated playlist or show: waits for the saves under way, copies the folders of
  // `idMap` in one journalled commit, lets `place` name and file the copies, writes both
  // indexes, commits and reads the acts of `copies`. A failure puts everything back.
  // `held`: the caller's turns, which cover the sources, the copies, both indexes and the
  // journal; without them the copy takes its own.
  Task<void> duplicatePlaylists(OrderedMap<std::string, std::string> idMap, std::vector<std::string> copies,
                                std::string newName, std::function<void()> place, const ActionTurns* held = nullptr);
  // The way back from a failed delete: its own changes undone, then the trashed playlists
  // restored in the reverse order, the indexes written again and the error shown.
  Task<void> undoDelete(OwnChanges own, std::vector<PlaylistTrashEntry> trashed, const TurnHold& held);
  // Steps most actions end their changes with: the shows index, then the playlist index.
  Task<void> flushShowsAndIndex(const TurnHold* held = nullptr);
  Task<void> persistPlaylistIndex(const TurnHold* held);
  Task<void> persistRollback(const TurnHold* held);
  // The end of a failed action whose own changes are undone already: the indexes written
  // again, the page drawn and the error shown.
  Task<void> rollBackAndReport(const TurnHold* held = nullptr);
  // Undoes a commit that is still open; a rollback that fails leaves the journal on disk for
  // the recovery at the next start. The caller awaits it at once: `commit` is its own.
  Task<void> rollBackOpenCommit(std::optional<PlaylistCommit>& commit);
  // The shows other than `owningShowId`, as the choices of a "move to" dialog.
  std::vector<ShowManagerChoice> otherShowChoices(const std::string& owningShowId) const;
  // The cached act at `actIndex` of the playlist; none when it is not cached or out of range,
  // and none with `looseNotice` shown when the cues there belong to no act.
  std::optional<ActBlock> cachedAct(const std::string& playlistId, int actIndex, std::string looseNotice);
  // Queues `change` for the act `actId`, found again by its id in the list the queue hands over.
  using ActChange = std::function<std::vector<SimpleCue>(const std::vector<SimpleCue>& cues, int actIndex)>;
  Task<bool> queueActChange(std::string playlistId, std::string actId, ActChange change);

  // Import roads.
  Task<void> importChosenFile(std::string path);
  Task<void> importPlaylistBundle(std::string path);
  Task<void> importShowBundle(std::string path);
  Task<void> importAudioCues(std::string cueFile, std::optional<std::string> audioFolder);
  Task<void> importPleckFile(std::string path);
  // Export tail: asks where to save and copies the finished file there.
  // The file saved, or none when the operator cancelled. The caller removes the work folder.
  Task<std::optional<std::string>> saveExport(std::string builtFile);

  ShowManagerScreenDeps _deps;
  ShowManagerScreenConfig _config;
  std::unique_ptr<AppLocalizations> _texts;
  ShowDataSafetyService _dataSafety;
  ShowManagerPrompts* _prompts = nullptr;

  PlaylistNames _localPlaylists;
  std::string _currentActiveId;
  bool _busy = false;
  std::string _busyText;
  double _busyProgress = 0;
  // The actions waiting for their turns or running in them, by claim, with their texts.
  std::map<std::uint64_t, std::string> _busyClaims;
  std::uint64_t _nextClaim = 1;
  std::map<std::string, std::vector<SimpleCue>> _cuesCache;
  std::map<std::string, std::vector<ActBlock>> _actsCache;
  bool _actMoveInProgress = false;
  std::optional<ShowManagerNotice> _notice;
  std::uint64_t _nextNoticeId = 1;
  Timer _noticeTimer;
  bool _mounted = true;
  std::uint64_t _revision = 0;
};

}  // namespace corvane
