#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/task.h"
#include "app/models/simple_cue.h"
#include "app/storage/loaded_playlist.h"
#include "app/storage/playlist_index.h"
#include "app/storage/storage_turns.h"

namespace corvane {

class SaveRecorder;
class EventLogger;
class Loop;
class PreferenceStore;

// The failure of a storage operation; its text is the file system's error, unchanged.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A playlist id that cannot name a folder ("", ".", "..", or holding '/', '\', ':' or NUL).
// Ids come from index files, imports and remote peers, so every operation that takes one
// refuses such an id before it touches the disk.
class InvalidPlaylistIdError : public StorageError {
 public:
  using StorageError::StorageError;
};

// A playlist file whose list holds an element that is not a cue object, or a cue that does
// not read (a value of the wrong kind); no fallback is tried for it.
class PlaylistFormatError : public StorageError {
 public:
  using StorageError::StorageError;
};

// A save of an edited list refused because an operation of the show library changed the
// playlist after the list was read: written, it would take that change back.
class PlaylistChangedElsewhereError : public StorageError {
 public:
  using StorageError::StorageError;
};

// A save of an edited list refused because the playlist is gone from the library (trashed or
// merged into another) since the list was read: written, it would bring the playlist back.
// A kind of PlaylistChangedElsewhereError: its callers keep the list aside as for that one.
class PlaylistGoneError : public PlaylistChangedElsewhereError {
 public:
  using PlaylistChangedElsewhereError::PlaylistChangedElsewhereError;
};

// What the repositories, the home preferences, the show library and the sound mirror ask of
// the one owner of the data folder.
class ICorvaneStorageService {
 public:
  virtual ~ICorvaneStorageService() = default;

  // The data folder (documents folder/CorvaneData), created with its parents on first use.
  // Fails with StorageError("Unable to get application documents directory").
  virtual Task<std::string> baseDirectory() = 0;
  // Writes `text` into `path` crash-safely (atomic_file::write). Writes of one path run one
  // after the other in the order of the calls; writes of different paths do not wait for
  // each other. The write is queued when this is called, whether or not the returned task
  // is awaited; the task completes when this write is done and fails with its StorageError.
  virtual Task<void> writeAtomic(std::string path, std::string text) = 0;

  virtual const std::string& activePlaylistId() const = 0;
  virtual void setActivePlaylistId(std::string id) = 0;

  // --- the playlist index and the playlist files (corvane_storage_playlist_index.cpp,
  // corvane_storage_playlists.cpp, corvane_storage_playlist_files.cpp) ---
  // Failures are StorageErrors (InvalidPlaylistIdError for an unusable id, PlaylistFormatError
  // for a list that does not read), except that a save whose file was written but whose report
  // to the backup status failed ends with that recorder's error. Paths are absolute.

  // <data folder>/playlists_index.json.
  virtual Task<std::string> playlistIndexFile() = 0;
  // The index with its fallbacks (main, .bak, .tmp; a usable fallback is copied over the main
  // file), repaired against the playlist folders (and saved when the repair changed it).
  // Never fails for damaged files: with none usable the index starts as {"default"}.
  virtual Task<PlaylistIndex> loadPlaylistIndex() = 0;
  // Writes the index (an absent active id as null), reports the change, then writes the index
  // light copy, in the playlists index's turn. Fails with the index file's write error; the
  // light copy's failure is swallowed. An id that could not name a folder is refused before
  // anything is written.
  virtual Task<void> savePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists) = 0;
  // savePlaylistIndex of the active id with the names the index holds when its turn comes
  // (`fallback` only when no index file reads), so that it never takes back a name another
  // writer saved meanwhile; answers the names written.
  virtual Task<PlaylistNames> saveActiveIdInIndex(std::optional<std::string> activeId, PlaylistNames fallback) = 0;
  // <data folder>/Playlists, created if missing.
  virtual Task<std::string> playlistsDirectory() = 0;
  // <data folder>/Playlists/<id>, created if missing.
  virtual Task<std::string> playlistDirectory(std::string id) = 0;
  // <data folder>/Playlists/<id>/playlist.json (asking for it creates the folder).
  virtual Task<std::string> playlistFile(std::string id) = 0;
  // The playlist's cues with every fallback: main, .bak, .tmp, then the light copy (also for
  // an empty list without the empty marker); the never-created "default" is seeded with the
  // demonstration cues. None when nothing could be read, and for a playlist without its
  // folder (trashed, merged, never made), which a read neither creates nor restores. Fails
  // when a stored element is not a cue object or a cue does not read.
  virtual Task<std::optional<std::vector<SimpleCue>>> loadPlaylist(std::string id) = 0;
  // loadPlaylist with the revision the list was read at and whether it was saved empty.
  virtual Task<std::optional<LoadedPlaylist>> openPlaylist(std::string id) = 0;
  // Writes the cues (paths in their stored form), keeps the empty marker, reports the change
  // and writes the light copy of a non-empty list. Fails with the playlist file's write error.
  // Runs in the playlist's turn, after an operation of the show library that holds it. This
  // save writes what it is given: a list that is an edit of what was read goes through
  // saveEditedPlaylist.
  virtual Task<void> savePlaylist(std::string id, std::vector<SimpleCue> cues) = 0;
  // savePlaylist of a list read at `basedOn` (openPlaylist): refused with
  // PlaylistChangedElsewhereError when an operation of the show library changed the playlist
  // since, so that it never takes the operation's change back, and with PlaylistGoneError when
  // the playlist's folder is gone (trashed or merged), so that it never brings it back.
  virtual Task<void> saveEditedPlaylist(std::string id, std::vector<SimpleCue> cues, PlaylistRevision basedOn) = 0;
  // Keeps a list that could not be saved as a file of its own in the backups folder
  // ("<id>_refused_<UTC time>.json", in the light copy's format), where a person can still
  // take it from; answers that file's path. Fails with the write's StorageError.
  virtual Task<std::string> keepRefusedList(std::string id, std::vector<SimpleCue> cues) = 0;
  // The stored form of a sound path for the playlist (cue_paths::storedForm).
  virtual Task<std::string> toStoredPath(std::string path, std::string id) = 0;
  // A sound path resolved for the playlist (cue_paths::resolveOnDemand).
  virtual Task<std::string> resolveAudioPath(std::string path, std::string id) = 0;

  // The same four with activePlaylistId() as the id.
  virtual Task<std::optional<std::vector<SimpleCue>>> loadActivePlaylist() = 0;
  virtual Task<void> saveActivePlaylist(std::vector<SimpleCue> cues) = 0;
  virtual Task<std::string> toStoredPathForActivePlaylist(std::string path) = 0;
  virtual Task<std::string> resolveAudioPathForActivePlaylist(std::string path) = 0;

  // The six demonstration cues of the built-in playlist, titled in the current language.
  virtual std::vector<SimpleCue> defaultPlaylistCues() const = 0;
};

// The one owner of the application's data folder. The data folder and the atomic write live
// in corvane_storage_service.cpp; the playlist index and playlist files are further files of
// the same class. Loop thread only.
class CorvaneStorageService : public ICorvaneStorageService {
 public:
  // The process-wide service on the main loop, made on first use and never destroyed.
  static CorvaneStorageService& instance();

  // `documentsFolder` answers "" when the platform has none; default: documentsFolder().
  // The service must outlive the tasks it returns; the loop must outlive its writes.
  explicit CorvaneStorageService(Loop& loop, std::function<std::string()> documentsFolder = {});
  ~CorvaneStorageService() override;
  CorvaneStorageService(const CorvaneStorageService&) = delete;
  CorvaneStorageService& operator=(const CorvaneStorageService&) = delete;

  Task<std::string> baseDirectory() override;
  Task<void> writeAtomic(std::string path, std::string text) override;

  const std::string& activePlaylistId() const override { return _activePlaylistId; }
  void setActivePlaylistId(std::string id) override { _activePlaylistId = std::move(id); }

  Task<std::string> playlistIndexFile() override;
  Task<PlaylistIndex> loadPlaylistIndex() override;
  Task<void> savePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists) override;
  Task<PlaylistNames> saveActiveIdInIndex(std::optional<std::string> activeId, PlaylistNames fallback) override;
  Task<std::string> playlistsDirectory() override;
  Task<std::string> playlistDirectory(std::string id) override;
  Task<std::string> playlistFile(std::string id) override;
  Task<std::optional<std::vector<SimpleCue>>> loadPlaylist(std::string id) override;
  Task<std::optional<LoadedPlaylist>> openPlaylist(std::string id) override;
  Task<void> savePlaylist(std::string id, std::vector<SimpleCue> cues) override;
  Task<void> saveEditedPlaylist(std::string id, std::vector<SimpleCue> cues, PlaylistRevision basedOn) override;
  Task<std::string> keepRefusedList(std::string id, std::vector<SimpleCue> cues) override;
  Task<std::string> toStoredPath(std::string path, std::string id) override;
  Task<std::string> resolveAudioPath(std::string path, std::string id) override;
  // savePlaylist and savePlaylistIndex for a step of an operation that holds the playlist's
  // (the playlists index's) turn already; TurnNotHeldError when it does not.
  Task<void> savePlaylist(const TurnHold& held, std::string id, std::vector<SimpleCue> cues);
  Task<void> savePlaylistIndex(const TurnHold& held, std::optional<std::string> activeId, PlaylistNames playlists);
  Task<std::optional<std::vector<SimpleCue>>> loadActivePlaylist() override;
  Task<void> saveActivePlaylist(std::vector<SimpleCue> cues) override;
  Task<std::string> toStoredPathForActivePlaylist(std::string path) override;
  Task<std::string> resolveAudioPathForActivePlaylist(std::string path) override;
  std::vector<SimpleCue> defaultPlaylistCues() const override;

  // Runs `job` on the thread pool in the write queue of `path`: after every write of that
  // path queued before it and before every one queued after, exactly like a write. The
  // repairs of damaged files go through here so they never race a save of the same file.
  // Fails with what the job throws (a StorageError for a file-system error).
  Task<void> runInWriteQueue(std::string path, std::function<void()> job);

  // Collaborators of the playlist files. Without them each call takes
  // PreferenceStore::instance() (for "default_playlist_initialized_v2") and the process's
  // SaveRecorder (for markChanged) at that moment.
  void setPreferenceStore(std::shared_ptr<PreferenceStore> store) { _preferences = std::move(store); }
  void setBackupStatusService(SaveRecorder* service) { _backupStatus = service; }
  // Where a damaged file that was set aside is reported; default EventLogger::instance().
  void setEventLogger(EventLogger* logger) { _eventLog = logger; }

  // The turns of the data folder's objects (storage_turns.h). savePlaylist runs in the
  // playlist's turn and savePlaylistIndex in the playlists index's, so a save asked for while
  // an operation of the show library holds them waits for its end and never lands between
  // its steps.
  StorageTurns& turns() { return *_turns; }

  // A playlist whose files another writer than the editors' saves changed (an operation of
  // the show library, a step run in an operation's turns): its revision moves on, and a list
  // read before (at an older revision) is refused by saveEditedPlaylist with
  // kChangedElsewhereMessage.
  void noteChangedElsewhere(const std::string& id) { ++_revisions[id].changesElsewhere; }
  PlaylistRevision revisionOf(const std::string& id) const;
  static constexpr const char* kChangedElsewhereMessage =
      "A playlist foi alterada por outra operação desde a última leitura; leia-a de novo antes de salvar: ";
  static constexpr const char* kGoneMessage = "A playlist não existe mais na biblioteca: ";
  // A playlist the show library took out (trashed, merged into another): the built-in one is
  // then not made again by a read. A later save of the playlist clears it.
  void noteGone(const std::string& id) { _gone.insert(id); }

  // Paths with a write queued or running (the size of `pendingWrites`).
  std::size_t pendingWriteCount() const;
  // Whether a write or job of `path` is queued or running now.
  bool writePending(const std::string& path) const;

  // A repair that replaces a damaged main file (unreadable, or an empty list never saved as
  // empty) first moves it to <file>.damaged-<UTC time> ("20231114T221320.123Z"; "-2", "-3"
  // ... when that name is taken), keeps the newest kDamagedKept such copies of the file, and
  // logs a warning under kStorageLogTag, so that a person can still recover it by hand.
  static constexpr const char* kDamagedInfix = ".damaged-";
  static constexpr std::size_t kDamagedKept = 5;
  static constexpr const char* kStorageLogTag = "STORAGE";

  Loop& loop() const { return _loop; }

  // Per-path write chains and the shared first resolution of the data folder; defined in
  // corvane_storage_service.cpp.
  struct WriteQueue;
  struct FolderResolution;

 private:
  Loop& _loop;
  std::function<std::string()> _documentsFolder;
  std::optional<std::string> _dataFolder;
  std::shared_ptr<FolderResolution> _resolvingFolder;
  std::string _activePlaylistId = "default";
  std::shared_ptr<WriteQueue> _writes;
  std::unique_ptr<StorageTurns> _turns;
  std::map<std::string, PlaylistRevision> _revisions;
  std::set<std::string> _gone;
  std::shared_ptr<PreferenceStore> _preferences;
  SaveRecorder* _backupStatus = nullptr;
  EventLogger* _eventLog = nullptr;

  // Loads never write over a save. A load reads a file in its write queue and marks how many
  // jobs that change the file were queued by then; everything it writes back (a fallback put
  // back, a light copy restored, the seeded demonstration playlist, the repaired index) is
  // queued only while that count is unchanged, and a load that finds it moved reads again, so
  // that its answer is never older than a save asked for before it ended.
  static constexpr int kLoadAttempts = 16;
  // A load's mark on one file: the file's change count when the load read it, plus the
  // write-backs the load itself has queued since. Loop thread only.
  struct ReadMark {
    std::string path;
    std::uint64_t changes = 0;
  };
  using ReadMarkPtr = std::shared_ptr<ReadMark>;
  ReadMarkPtr markRead(const std::string& path) const;
  // Whether a job that changes the file was queued since the mark, other than the load's own.
  bool changedSince(const ReadMark& mark) const { return changesQueued(mark.path) != mark.changes; }
  Task<void> enqueue(std::string path, std::function<void()> job, bool changesFile);
  // A job that only reads `path`, ordered with its writes.
  Task<void> readInWriteQueue(std::string path, std::function<void()> job);
  // Queues the job (as a change of the mark's file, counted on the mark) only when nothing
  // changed the file since the mark; false when it gave way. Fails with the job's error.
  Task<bool> runInWriteQueueIfUnchanged(ReadMarkPtr mark, std::function<void()> job);
  std::uint64_t changesQueued(const std::string& path) const;
  // Counts a change of the file that is asked for but may still wait for its turn: a load
  // under way then reads again instead of answering what that change replaces.
  void announceChange(const std::string& path);

  PreferenceStore& preferences() const;
  void reportSetAside(const std::string& damaged, const std::string& restoredFrom) const;
  // Moves a damaged main file aside (see kDamagedInfix); "" when there was none. Runs on
  // the thread pool, inside the file's write queue.
  static std::string setAsideDamaged(const std::string& mainPath, std::int64_t wallMs);
  Task<void> markChanged();
  // What a load's write back came to.
  enum class WriteBack { done, gaveWay };
  // The repaired index; none when its save gave way to a save of the index queued since the
  // load read it.
  Task<std::optional<PlaylistIndex>> repairIndex(PlaylistIndex loaded, ReadMarkPtr read);
  Task<std::optional<PlaylistIndex>> readIndexLightCopy();
  // One read of a playlist (defined in corvane_storage_playlists.cpp).
  struct PlaylistSnapshot;
  Task<std::shared_ptr<PlaylistSnapshot>> readPlaylistInQueue(std::string file, std::string marker, std::string base,
                                                               std::size_t from);
  // The cues of the first light copy that has some, written back into the playlist file
  // unless the file changed since the load read it (then `gaveWay` is set, the cues are not
  // written and the load reads again).
  struct Restored {
    std::optional<std::vector<SimpleCue>> cues;
    bool gaveWay = false;
  };
  Task<Restored> restoreFromLightCopy(ReadMarkPtr read, std::string id);
  // Puts a usable fallback (source 1: .bak, 2: .tmp) back as the main file, in the main
  // file's write queue, unless the file changed since the load read it. The unreadable main
  // file is set aside beside it, never deleted.
  Task<WriteBack> repairFromFallback(ReadMarkPtr read, int source, std::string text);
  // savePlaylist, and with `basedOn` saveEditedPlaylist: the write in the playlist's turn.
  Task<void> savePlaylistInItsTurn(std::string id, std::vector<SimpleCue> cues, std::optional<PlaylistRevision> basedOn);
  // The save of a playlist or of the index; with a mark, only while the file is unchanged
  // since (false: gave way).
  // `onlyWhileHeld`: refused with PlaylistGoneError when the playlist's folder is gone.
  Task<bool> writePlaylist(std::string id, std::vector<SimpleCue> cues, ReadMarkPtr unlessChangedSince,
                           bool onlyWhileHeld = false);
  // Writes the demonstration cues as "default" unless the file changed since the mark.
  Task<bool> seedDefault(ReadMarkPtr mark);
  Task<bool> writePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists,
                                ReadMarkPtr unlessChangedSince);
};

}  // namespace corvane
