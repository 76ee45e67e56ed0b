#pragma once

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/task.h"
#include "app/models/result.h"
#include "app/models/show.h"
#include "app/storage/playlist_index.h"

namespace corvane {

class CorvaneBackupStatusService;
class CorvaneStorageService;
class Loop;

// Why the strict reader refused a shows index; the message is one of the fixed texts of
// ShowManagerService::parseIndex.
struct ShowIndexFormatError {
  std::string message;
  std::string toString() const { return message; }
  friend bool operator==(const ShowIndexFormatError&, const ShowIndexFormatError&) = default;
};

// A save refused while an interrupted change of the library is still unresolved.
class ShowLibraryStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The show library in memory: the ordered shows and the active show, stored in
// shows_index.json of the data folder with a light copy in Backups. There is one for the
// whole run; every change to a show goes through it. Loop thread only; file work runs on the
// thread pool and goes through the storage service's per-path write queues.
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

  // Over CorvaneStorageService::instance() on the main loop; made on first use.
  static ShowManagerService& instance();

  // Without a backup status service every save takes CorvaneBackupStatusService::instance()
  // at that moment. Both collaborators must outlive this service and its tasks.
  ShowManagerService(Loop& loop, CorvaneStorageService& storage, CorvaneBackupStatusService* backupStatus = nullptr);
  ShowManagerService(const ShowManagerService&) = delete;
  ShowManagerService& operator=(const ShowManagerService&) = delete;

  // --- reads ---

  // A copy of the list, in library order.
  std::vector<Show> shows() const { return _shows; }
  // "" until a load has run.
  const std::string& activeShowId() const { return _activeShowId; }
  // The show named by activeShowId; else the first; none for an empty library.
  std::optional<Show> activeShow() const;
  // The first show, in library order, that lists the playlist.
  std::optional<Show> showOfPlaylist(const std::string& playlistId) const;
  // Ids some show lists that have no playlist folder (as the last reconcile found them).
  const std::set<std::string>& danglingPlaylistIds() const { return _danglingPlaylistIds; }
  // Why the last load could not recover an interrupted change; while set, saves fail.
  const std::optional<std::string>& journalRecoveryError() const { return _journalRecoveryError; }

  // --- the index file ---

  // Recovers an interrupted change, reads the index (then its .bak, .tmp and light copy),
  // reconciles it with the playlist folders, the given playlist index and the active
  // playlist, makes sure an active show exists, and saves when anything changed or a
  // fallback had to be used (the unreadable index is set aside as ".corrupt.<ms>"). Fails
  // with the error of the folder listing or of the save.
  Task<void> load(std::string activePlaylistId, PlaylistNames playlistIndex);

  // Compares the library with the playlist folders: playlists without an index entry get
  // one in `playlists`, playlists no show lists join "show_recovered", then the active show
  // is fixed. Answers whether anything changed. `playlists` must outlive the task.
  Task<bool> reconcile(PlaylistNames& playlists, std::string activePlaylistId);
  // Makes activeShowId name a show (creating "show_default" for an empty library) and puts
  // the active playlist into the active show when no show lists it. Saves nothing.
  bool ensureActiveShow(const PlaylistNames& playlists, const std::string& activePlaylistId);

  struct ParsedIndex {
    std::string activeShowId;
    std::vector<Show> shows;
  };
  // The strict reader: any doubt about the file refuses it whole.
  static Result<ParsedIndex, ShowIndexFormatError> parseIndex(std::string_view text);
  // The index text, compact, keys in their fixed order.
  std::string toIndexJson() const;
  // Writes the index, reports the change, then writes the light copy; each step only after
  // the one before succeeded.
  Task<void> save();

  // Records that the active show's module with this identity (moduleIndex + 1000 x typeCode)
  // now answers under controlId. A previous control id the roster or the names know is moved
  // to controlId (its name only when controlId has none yet). Nothing happens without an
  // active show or when nothing changes; otherwise the show is replaced and a save of the
  // index is started (its failure is logged). Answers whether the show changed.
  bool updateModuleRoster(int controlId, int typeCode, int moduleIndex, std::optional<int> previousControlId);

  Task<std::string> indexFile();
  Task<std::string> backupIndexFile();

  // The rollback of a journalled change that an interrupted operation left behind, run first
  // by every load. Its failure blocks every save until a later load recovers.
  void setJournalRecovery(std::function<Task<void>()> recovery) { _journalRecovery = std::move(recovery); }

  Loop& loop() const { return _loop; }

 private:
  struct FolderScan;

  CorvaneBackupStatusService& backupStatus() const;
  Task<void> setAsideCorruptIndex(std::string indexPath);

  Loop& _loop;
  CorvaneStorageService& _storage;
  CorvaneBackupStatusService* _backupStatus;
  std::vector<Show> _shows;
  std::string _activeShowId;
  std::set<std::string> _danglingPlaylistIds;
  std::optional<std::string> _journalRecoveryError;
  std::function<Task<void>()> _journalRecovery;
};

}  // namespace corvane
