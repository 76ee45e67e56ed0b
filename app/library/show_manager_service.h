#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/library/library_files.h"
#include "app/library/show_library_errors.h"
#include "app/library/stamp_clock.h"
#include "app/models/ordered_map.h"
#include "app/models/result.h"
#include "app/models/show.h"
#include "app/storage/playlist_index.h"
#include "app/storage/storage_turns.h"
#include "base/json.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class ActManagerService;
class CorvaneStorageService;
class EventLogger;
class PlaylistCommit;
class SaveRecorder;

// Why the strict reader refused a shows index; the message is one of the fixed texts of
// ShowManagerService::parseIndex.
struct ShowIndexFormatError {
  std::string message;
  std::string toString() const { return message; }
  friend bool operator==(const ShowIndexFormatError&, const ShowIndexFormatError&) = default;
};

// A copy of the library in memory, taken before a change of several steps and put back when
// one of them fails.
struct ShowManagerSnapshot {
  std::vector<Show> shows;
  std::string activeShowId;
  friend bool operator==(const ShowManagerSnapshot&, const ShowManagerSnapshot&) = default;
};

// What one operation changed in the library in memory, recorded around each of its own
// changes (ShowManagerService::track). Undoing it puts back only what it did: a change that
// another operation made meanwhile (a rename, a new show, a reorder) stays.
class ShowEdits {
 public:
  void record(ShowManagerSnapshot before, ShowManagerSnapshot after);
  bool empty() const { return _steps.empty(); }
  // `current` with the recorded changes undone, the last first.
  ShowManagerSnapshot undoneOn(ShowManagerSnapshot current) const;

 private:
  std::vector<std::pair<ShowManagerSnapshot, ShowManagerSnapshot>> _steps;
};

// What the show manager screen shows about saving. While `blockedMessage` is set every save
// of the shows index is refused (an interrupted change could not be put back, or a failed
// rollback left its journal for the next load); `blockedReason` says why. `lastSaveError` is
// the failure of the last save, debounced ones included, until a save succeeds.
struct ShowLibraryStatus {
  std::optional<std::string> blockedMessage;
  std::optional<std::string> blockedReason;
  std::optional<std::string> lastSaveError;

  bool savesBlocked() const { return blockedMessage.has_value(); }
  friend bool operator==(const ShowLibraryStatus&, const ShowLibraryStatus&) = default;
};

// The show library in memory: the ordered shows and the active show, stored in
// shows_index.json of the data folder with a light copy in Backups. There is one for the
// whole run; every change to a show goes through it. Changes replace the changed Show and
// save 500 ms after the last of a burst; moveShow and reorderPlaylistsSafely save at once
// under the operation journal.
//
// A change that would make the index unreadable to its own strict reader (an empty name, an
// empty or repeated playlist id) is refused with ShowLibraryStateError, and save checks the
// text once more before writing, so no later start has to fall back and lose the change.
//
// Loop thread only; every file step runs on the thread pool through the LibraryFileSystem,
// in the storage service's per-path write queues.
class ShowManagerService {
 public:
  static constexpr const char* kIndexFileName = "shows_index.json";
  static constexpr const char* kIndexLightCopyName = "shows_index_latest.json";
  static constexpr const char* kRecoveredShowId = "show_recovered";
  static constexpr const char* kRecoveredShowName = "Playlists recuperadas";
  static constexpr const char* kDefaultShowId = "show_default";
  static constexpr const char* kDefaultShowName = "Show";
  static constexpr const char* kRecoveredPlaylistName = "Playlist recuperada";
  static constexpr const char* kSaveBlockedMessage = "Salvamento bloqueado: há uma recuperação pendente não resolvida.";
  static constexpr const char* kReorderCheckMessage = "Falha ao confirmar os índices da reordenação.";
  static constexpr Millis kSaveDelayMs = 500;

  // Over CorvaneStorageService::instance() on the main loop; made on first use.
  static ShowManagerService& instance();

  // Without a recorder every save reports to the process's (else the backup status record).
  // The storage service (and what `io` and `acts` point to) must outlive this service and its
  // tasks.
  ShowManagerService(Loop& loop, CorvaneStorageService& storage, SaveRecorder* recorder = nullptr, LibraryIo io = {},
                     ActManagerService* acts = nullptr);
  ~ShowManagerService();
  ShowManagerService(const ShowManagerService&) = delete;
  ShowManagerService& operator=(const ShowManagerService&) = delete;

  // --- reads ---

  std::vector<Show> shows() const { return _shows; }
  const std::string& activeShowId() const { return _activeShowId; }
  // The show named by activeShowId; else the first; none for an empty library.
  std::optional<Show> activeShow() const;
  std::optional<Show> showOfPlaylist(const std::string& playlistId) const;
  // Ids some show lists that have no playlist folder (as the last reconcile found them).
  const std::set<std::string>& danglingPlaylistIds() const { return _danglingPlaylistIds; }
  // Why the last load could not recover an interrupted change; while set, saves fail.
  const std::optional<std::string>& journalRecoveryError() const { return _journalRecoveryError; }
  const StateHolder<ShowLibraryStatus>& status() const;
  bool hasPendingSave() const { return _saveTimer.isActive(); }
  // Saves started and not yet ended (a debounced one runs on its own).
  int savesInFlight() const { return _savesInFlight; }

  // --- changes (each schedules the debounced save when it changed something) ---

  void setActiveShow(const std::string& showId);
  Show createShow(const std::string& name);
  // The show read from `showJson`, its playlist ids mapped through `playlistIdMap`, under a
  // new id "show_imported_<ms>"; not made active.
  std::string importShow(const Json& showJson, const OrderedMap<std::string, std::string>& playlistIdMap);
  Show duplicateShow(const Show& source, const std::string& name, const std::vector<std::string>& playlistIds);
  void renameShow(const std::string& showId, const std::string& name);
  // False, changing nothing, with at most one show.
  bool deleteShow(const std::string& showId);
  // Journalled, in the shows index's turn; a pending debounced save is written first, so a
  // rollback never undoes it. A failure moves the show back and keeps every other change.
  Task<void> moveShow(std::string showId, int newIndex);
  void addPlaylistToShow(const std::string& showId, const std::string& playlistId);
  void addPlaylistToActiveShow(const std::string& playlistId);
  void setShowPlaylists(const std::string& showId, const std::vector<std::string>& playlistIds);
  void movePlaylistBetweenShows(const std::string& sourceShowId, const std::string& playlistId,
                                const std::string& targetShowId);
  void removePlaylistFromShow(const std::string& showId, const std::string& playlistId);
  void removePlaylistFromAllShows(const std::string& playlistId);
  // `newIndex` is a drop position between items of the list before the removal.
  void reorderPlaylists(const std::string& showId, int oldIndex, int newIndex);
  // Journalled and checked by reading both index files back, in the shows index's turn.
  Task<void> reorderPlaylistsSafely(std::string showId, int oldIndex, int newIndex);
  // Puts a playlist taken back from the trash into its show (or a show made for it); answers
  // the show's id.
  std::string attachRestoredPlaylist(const std::string& playlistName, const std::optional<std::string>& showId,
                                     const std::optional<std::string>& showName, bool recreateShow,
                                     const std::string& playlistId, std::int64_t position);
  void updateModuleRoster(std::int64_t moduleIndex, std::int64_t moduleTypeCode, std::int64_t controlId,
                          std::optional<std::int64_t> previousModuleIndex);

  ShowManagerSnapshot snapshot() const { return {_shows, _activeShowId}; }
  // Drops the pending save and puts the snapshot back. Takes back whatever changed since the
  // snapshot, others' changes included: an operation undoes its own with `undo`.
  void restoreSnapshot(const ShowManagerSnapshot& snapshot);
  // Runs `change` (synchronous: nothing else runs meanwhile) and records what it changed.
  template <typename Change>
  void track(ShowEdits& edits, Change&& change) {
    ShowManagerSnapshot before = snapshot();
    change();
    edits.record(std::move(before), snapshot());
  }
  // Undoes what `edits` recorded and nothing else; a save of the result is scheduled.
  void undo(const ShowEdits& edits);
  void scheduleSave();
  // Drops the pending save and saves at once; fails as save fails. `held`: the turns of the
  // caller's operation, which must hold the shows index's.
  Task<void> flush(const TurnHold* held = nullptr);

  // --- the index file ---

  // Cancels a pending save, recovers an interrupted change, reads the index (then its .bak,
  // .tmp and light copy), reconciles it with the playlist folders and the home screen's
  // playlist map, makes sure an active show exists, and saves when anything changed or a
  // fallback had to be used (the unreadable index set aside as ".corrupt.<ms>"). A failed
  // recovery is logged as an error and blocks every save until a later load recovers.
  Task<void> load(std::string activePlaylistId, PlaylistNames playlistIndex);
  // Playlist folders without a map entry get one in `playlists`, playlists no show lists join
  // "show_recovered", then the active show is fixed. `playlists` must outlive the task.
  Task<bool> reconcile(PlaylistNames& playlists, std::string activePlaylistId);
  bool ensureActiveShow(const PlaylistNames& playlists, const std::string& activePlaylistId);

  struct ParsedIndex {
    std::string activeShowId;
    std::vector<Show> shows;
  };
  static Result<ParsedIndex, ShowIndexFormatError> parseIndex(std::string_view text);
  std::string toIndexJson() const;
  // Writes the index, reports the change, then writes the light copy, in the shows index's
  // turn (the caller's with `held`); the library is taken when the turn comes, so the save
  // writes every change made before it ran. Refused while saves are blocked, while a journal
  // left by a failed rollback waits for the next load, and when the text would not pass
  // parseIndex.
  Task<void> save(const TurnHold* held = nullptr);
  // The index text of a library.
  static std::string indexText(const std::vector<Show>& shows, const std::string& activeShowId);


  Task<std::string> indexFile();
  Task<std::string> backupIndexFile();

  Loop& loop() const { return _loop; }
  StampClock& clock() const { return *_clock; }

 private:
  class StatusHolder;

  std::vector<Show>::iterator find(const std::string& showId);
  void replace(std::vector<Show>::iterator at, Show show);
  std::string uniqueShowId(const std::string& prefix, std::int64_t stamp) const;
  void insertPlaylistAt(const std::string& showId, const std::string& playlistId, std::int64_t position);
  Task<void> setAsideCorruptIndex(std::string indexPath);
  Task<void> saveFromTimer();
  Task<void> flushIfPending(const TurnHold& held);
  // save, answering the text it wrote.
  Task<std::string> saveText(const TurnHold* held);
  // The failure path of a journalled change of the index: its own change undone in memory,
  // the journal rolled back, and the library saved again when others changed it meanwhile.
  Task<void> rollBackAfter(PlaylistCommit commit, ShowEdits own, const TurnHold& held);
  void setBlocked(std::optional<std::string> reason);
  void setLastSaveError(std::optional<std::string> error);
  void logError(const std::string& message) const;
  LibraryIo ioForOperations() const;

  Loop& _loop;
  CorvaneStorageService& _storage;
  LibraryIo _io;
  LibraryFiles _files;
  std::unique_ptr<StampClock> _ownClock;
  StampClock* _clock;
  std::unique_ptr<ActManagerService> _ownActs;
  ActManagerService* _acts;
  std::unique_ptr<StatusHolder> _status;
  std::shared_ptr<bool> _alive;
  std::vector<Show> _shows;
  std::string _activeShowId;
  Timer _saveTimer;
  std::set<std::string> _danglingPlaylistIds;
  std::optional<std::string> _journalRecoveryError;
  int _savesInFlight = 0;
};

}  // namespace corvane
