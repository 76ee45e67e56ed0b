#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/library/journal_document.h"
#include "app/library/library_files.h"
#include "app/library/playlist_trash_entry.h"
#include "app/library/stamp_clock.h"
#include "app/models/ordered_map.h"
#include "app/models/simple_cue.h"
#include "app/storage/storage_turns.h"
#include "base/task.h"

namespace corvane {

class ActManagerService;
class CorvaneStorageService;

// The handle of the one open operation journal. commit deletes the journal (the changes
// stand); rollback puts back everything the journal recorded, checks it and deletes the
// journal only when all of that succeeded (else the journal stays for the next load);
// recordTrash adds a trash move to the journal on disk before the move happens. A handle is
// closed by a successful commit or by a rollback: commit then does nothing more, and a
// rollback after a commit is refused. Copies share one journal. Loop thread only.
class PlaylistCommit {
 public:
  Task<void> commit();
  Task<void> rollback();
  Task<void> recordTrash(PlaylistTrashEntry entry);

  bool isOpen() const;
  // The turns the operation runs in (storage_turns.h): the caller's, or the ones the
  // operation took itself, which the commit keeps until it is committed, rolled back or
  // dropped. The caller's further steps of the same operation pass them on.
  const TurnHold* turns() const;
  // Makes the commit keep `turns` until it closes.
  void keepTurns(std::shared_ptr<TurnHold> turns);
  // The journal as it stands in memory (what a rollback would undo).
  const JournalDocument& document() const;
  const std::string& journalFile() const;

  struct State;
  explicit PlaylistCommit(std::shared_ptr<State> state) : _state(std::move(state)) {}

 private:
  std::shared_ptr<State> _state;
};

// Every change of the show library that spans several files of the data folder: the
// operation journal with its rollback and start-up recovery, the journalled playlist writes
// (act move, playlist copies, show merge, an import's journal) with their media, and the
// playlist trash. It keeps no state of its own: what must survive lives in the journal file.
//
// One journal at a time: opening a second one while one is open in this process, or while a
// journal left by an interrupted run waits for recovery, is refused. Every file step runs on
// the thread pool through the LibraryFileSystem. Loop thread only; the storage service, the
// act manager and this object must outlive the tasks.
//
// Order: every operation runs in the turns (storage_turns.h) of what it reads and writes,
// from its first read to its last write or rollback; a journalled one also in the journal's.
// `held` names turns the caller's operation holds already (they must cover the operation's);
// without it the operation takes its own and, when it hands out an open commit, the commit
// keeps them.
class ShowDataSafetyService {
 public:
  static constexpr const char* kJournalBusyMessage = "Já há uma operação em andamento com o journal aberto.";
  static constexpr const char* kJournalPendingMessage =
      "Há uma operação interrompida à espera de recuperação; recarregue a biblioteca de shows antes de outra.";

  ShowDataSafetyService(CorvaneStorageService& storage, ActManagerService& acts, LibraryIo io = {});
  ShowDataSafetyService(const ShowDataSafetyService&) = delete;
  ShowDataSafetyService& operator=(const ShowDataSafetyService&) = delete;

  // --- the journal ---

  // Snapshots the files (in order) and notes the folders about to be created (each strictly
  // inside Playlists), writes the journal, and only then hands out the commit. Every path
  // must lie inside the data folder.
  // Only the journal's turn is asked for here: the files' turns are the caller's business.
  Task<PlaylistCommit> beginTransaction(std::vector<std::string> files,
                                        std::vector<std::string> createdDirectories = {},
                                        const TurnHold* held = nullptr);
  // Over shows_index.json and Backups/shows_index_latest.json.
  Task<PlaylistCommit> beginShowIndexCommit(const TurnHold* held = nullptr);
  // Over the playlist's cue file, both indexes and their light copies, and the playlist's
  // light copy and empty marker.
  Task<PlaylistCommit> beginPlaylistIndexCommit(std::string playlistId, const TurnHold* held = nullptr);
  // Rolls a journal back: every step is tried, then the result is checked; fails with
  // "Rollback incompleto: " and every error found. Touches nothing outside the data folder.
  Task<void> rollback(JournalDocument document);
  // Rolls back and deletes a journal an interrupted run left; does nothing without one.
  Task<void> recoverPendingJournal(const TurnHold* held = nullptr);
  // What interrupted or failed operations can leave outside the journal: staging folders of
  // the playlists, the temporaries of light copies of playlists that no longer exist, and
  // the temporaries of killed saves that no reader takes (library_leftovers.h). Removed at
  // start, once no journal waits (the journal's turn is held meanwhile; each temporary of a
  // save in its file's write queue).
  Task<void> removeLeftovers(const TurnHold* held = nullptr);
  Task<std::string> journalFile();

  Task<std::string> contentHash(std::string folder);
  Task<std::string> hashEntries(std::vector<std::pair<std::string, std::string>> entries);

  // --- journalled playlist changes ---

  // Moves the staged media into place, saves the cues and checks them by reading back, all
  // under a journal that also covers the playlist's light copy and empty marker, `sourceFile`
  // (with the text the caller read from it) and `additionalFiles`.
  Task<PlaylistCommit> writePlaylist(std::string playlistId, std::vector<SimpleCue> cues,
                                     std::vector<std::string> additionalFiles = {},
                                     std::optional<std::string> sourceFile = std::nullopt,
                                     std::optional<std::string> sourceRaw = std::nullopt,
                                     const TurnHold* held = nullptr);
  // Moves the act at `blockIndex` of the source to the end of the target, media included.
  // A failure removes what it staged.
  Task<PlaylistCommit> moveAct(int blockIndex, std::string targetPlaylistId, std::string sourcePlaylistId,
                               const TurnHold* held = nullptr);
  // Copies playlists (source id -> new id, in order) with new cue ids and their media.
  Task<PlaylistCommit> copyPlaylists(OrderedMap<std::string, std::string> newIds, const TurnHold* held = nullptr);
  // Merges a show's playlists (in show order) into the first, each behind a divider named
  // after it (`names`: playlist id -> name).
  Task<PlaylistCommit> consolidateShow(std::vector<std::string> playlistIds,
                                       OrderedMap<std::string, std::string> names, const TurnHold* held = nullptr);
  // The journal for a playlist an import is about to create ("pleck_<digits>_<digits>").
  Task<PlaylistCommit> beginPleckImport(std::string playlistId, const TurnHold* held = nullptr);

  Task<std::vector<SimpleCue>> stageMedia(std::vector<SimpleCue> cues, std::string targetPlaylistId,
                                          std::string sourcePlaylistId);
  Task<std::string> mediaNameFor(std::string targetFolder, std::string sourceName, std::string sha256);
  Task<void> validateAudio(std::string playlistId, std::vector<SimpleCue> cues);
  // The strict reader: "playlist.json" of the folder, else the older "<id>.json"; entries of
  // type "play" left out.
  Task<std::vector<SimpleCue>> readPlaylistCues(std::string playlistId);

  // --- the trash ---

  Task<PlaylistTrashEntry> moveToTrash(std::string name, std::string playlistId,
                                       std::vector<std::string> listingShowIds,
                                       std::vector<std::string> removedFromShowIds,
                                       PlaylistTrashOrigin origin = PlaylistTrashOrigin::act,
                                       std::int64_t position = -1, std::optional<std::string> showName = std::nullopt,
                                       std::optional<PlaylistCommit> transaction = std::nullopt,
                                       const TurnHold* held = nullptr);
  Task<std::vector<PlaylistTrashEntry>> listTrash();
  Task<void> restoreFromTrash(PlaylistTrashEntry entry, const TurnHold* held = nullptr);

  LibraryFiles& files() { return _files; }
  StorageTurns& turns();

 private:
  // The caller's turns when it holds every key (else TurnNotHeldError); without them, the
  // keys' turns taken now (the returned hold, which the caller keeps or hands to its commit).
  Task<std::shared_ptr<TurnHold>> turnsFor(const TurnHold* held, std::vector<TurnKey> keys);
  Task<PlaylistCommit> openJournal(JournalDocument document, const TurnHold& turns);
  Task<void> clearStaging(std::string playlistId);
  // Removes the playlist's staging folder (quietly) and throws `failure`: a step that failed
  // leaves nothing it staged to keep the disk's space.
  Task<void> failWithoutStaging(std::string playlistId, std::exception_ptr failure);

  LibraryFiles _files;
  ActManagerService& _acts;
  std::unique_ptr<StampClock> _ownClock;
  StampClock* _clock;
};

}  // namespace corvane
