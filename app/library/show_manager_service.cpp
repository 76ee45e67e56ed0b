#include "app/library/show_manager_service.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "base/async.h"
#include "base/atomic_file.h"
#include "base/background.h"
#include "base/main_loop.h"
#include "app/foundation/event_logger.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/storage/corvane_storage_service.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Where the index was read from: the index itself, its .bak, its .tmp, the light copy.
enum class IndexSource { index, bak, tmp, lightCopy };

struct LoadedIndex {
  IndexSource source = IndexSource::index;
  ShowManagerService::ParsedIndex parsed;
};

// Runs on the thread pool: the first candidate that exists, reads and passes the strict
// reader; the ones after it are not read.
std::optional<LoadedIndex> readFirstUsable(const std::vector<std::pair<IndexSource, std::string>>& candidates) {
  for (const auto& [source, path] : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    const auto text = atomic_file::readFile(path);
    if (!text) continue;
    auto parsed = ShowManagerService::parseIndex(*text);
    if (parsed.isFailure()) continue;
    return LoadedIndex{source, std::move(parsed).value()};
  }
  return std::nullopt;
}

}  // namespace

ShowManagerService& ShowManagerService::instance() {
  static auto* shared = new ShowManagerService(mainLoop(), CorvaneStorageService::instance());
  return *shared;
}

ShowManagerService::ShowManagerService(Loop& loop, CorvaneStorageService& storage,
                                       CorvaneBackupStatusService* backupStatus)
    : _loop(loop), _storage(storage), _backupStatus(backupStatus) {}

CorvaneBackupStatusService& ShowManagerService::backupStatus() const {
  return _backupStatus ? *_backupStatus : CorvaneBackupStatusService::instance();
}

std::optional<Show> ShowManagerService::activeShow() const {
  for (const auto& show : _shows) {
    if (show.id() == _activeShowId) return show;
  }
  if (_shows.empty()) return std::nullopt;
  return _shows.front();
}

std::optional<Show> ShowManagerService::showOfPlaylist(const std::string& playlistId) const {
  for (const auto& show : _shows) {
    for (const auto& id : show.playlistIds()) {
      if (id == playlistId) return show;
    }
  }
  return std::nullopt;
}

Task<std::string> ShowManagerService::indexFile() {
  Task<std::string> resolving = _storage.baseDirectory();
  const std::string base = co_await std::move(resolving);
  co_return (fs::path(base) / kIndexFileName).string();
}

Task<std::string> ShowManagerService::backupIndexFile() {
  Task<std::string> resolving = _storage.baseDirectory();
  const std::string base = co_await std::move(resolving);
  co_return (fs::path(base) / "Backups" / kIndexLightCopyName).string();
}

Task<void> ShowManagerService::load(std::string activePlaylistId, PlaylistNames playlistIndex) {
  _journalRecoveryError.reset();
  if (_journalRecovery) {
    std::exception_ptr failure;
    try {
      Task<void> recovering = _journalRecovery();
      co_await std::move(recovering);
    } catch (...) {
      failure = std::current_exception();
    }
    // Loading goes on; only writing is held back until a later load recovers.
    if (failure) _journalRecoveryError = describeException(failure);
  }

  Task<std::string> locatingIndex = indexFile();
  const std::string index = co_await std::move(locatingIndex);
  Task<std::string> locatingCopy = backupIndexFile();
  const std::string lightCopy = co_await std::move(locatingCopy);
  std::vector<std::pair<IndexSource, std::string>> candidates{{IndexSource::index, index},
                                                              {IndexSource::bak, index + ".bak"},
                                                              {IndexSource::tmp, index + ".tmp"},
                                                              {IndexSource::lightCopy, lightCopy}};
  auto read = [candidates] { return readFirstUsable(candidates); };
  Task<std::optional<LoadedIndex>> reading = runInBackground(_loop, std::move(read));
  std::optional<LoadedIndex> loaded = co_await std::move(reading);

  if (loaded) {
    _shows = std::move(loaded->parsed.shows);
    _activeShowId = std::move(loaded->parsed.activeShowId);
  } else {
    _shows.clear();
    _activeShowId.clear();
  }

  Task<bool> reconciling = reconcile(playlistIndex, activePlaylistId);
  const bool changed = co_await std::move(reconciling);

  // Nothing is moved or written while an interrupted change is unresolved: the journal
  // still needs the files as they are.
  if (_journalRecoveryError) co_return;

  if (loaded && loaded->source != IndexSource::index) {
    Task<void> settingAside = setAsideCorruptIndex(index);
    co_await std::move(settingAside);
    Task<void> saving = save();
    co_await std::move(saving);
  } else if (changed) {
    Task<void> saving = save();
    co_await std::move(saving);
  }
}

Task<void> ShowManagerService::setAsideCorruptIndex(std::string indexPath) {
  const std::string target = indexPath + ".corrupt." + std::to_string(_loop.wallNow());
  // In the index's write queue, so a save of the index can never meet the rename halfway.
  // A rename that fails is not fatal: the save that follows replaces the unreadable file,
  // and the fallback it was restored from stays untouched.
  std::function<void()> job = [indexPath, target] {
    std::error_code ec;
    if (fs::exists(indexPath, ec)) fs::rename(indexPath, target, ec);
  };
  Task<void> moving = _storage.runInWriteQueue(indexPath, std::move(job));
  co_await std::move(moving);
}

Task<void> ShowManagerService::save() {
  if (_journalRecoveryError) throw ShowLibraryStateError(kSaveBlockedMessage);
  const std::string text = toIndexJson();

  Task<std::string> locatingIndex = indexFile();
  const std::string index = co_await std::move(locatingIndex);
  Task<void> writingIndex = _storage.writeAtomic(index, text);
  co_await std::move(writingIndex);

  Task<void> marking = backupStatus().markChanged();
  co_await std::move(marking);

  Task<std::string> locatingCopy = backupIndexFile();
  const std::string lightCopy = co_await std::move(locatingCopy);
  Task<void> writingCopy = _storage.writeAtomic(lightCopy, text);
  co_await std::move(writingCopy);
}

namespace {

// A roster change must not be lost to a failed write silently; the next save retries it.
Task<void> saveRosterChange(ShowManagerService& library) {
  try {
    Task<void> saving = library.save();
    co_await std::move(saving);
  } catch (...) {
    EventLogger::instance().error(
        "SHOWS", "Falha ao salvar o roster de módulos: " + describeException(std::current_exception()));
  }
}

}  // namespace

bool ShowManagerService::updateModuleRoster(int controlId, int typeCode, int moduleIndex,
                                            std::optional<int> previousControlId) {
  const auto active = activeShow();
  if (!active) return false;
  const std::int64_t identity = static_cast<std::int64_t>(moduleIndex) + 1000LL * typeCode;
  ModuleRoster roster = active->moduleRoster();
  ModuleNames names = active->moduleNames();
  bool changed = false;
  if (const auto* held = roster.find(controlId); !held || *held != identity) {
    roster.set(controlId, identity);
    changed = true;
  }
  if (previousControlId && *previousControlId != controlId &&
      (roster.contains(*previousControlId) || names.contains(*previousControlId))) {
    if (roster.remove(*previousControlId)) changed = true;
    if (const auto* name = names.find(*previousControlId); name && !names.contains(controlId)) {
      names.set(controlId, *name);
      names.remove(*previousControlId);
      changed = true;
    }
  }
  if (!changed) return false;
  const Show updated = active->copyWith({.moduleNames = names, .moduleRoster = roster});
  for (auto& show : _shows) {
    if (show.id() == updated.id()) show = updated;
  }
  spawn(saveRosterChange(*this));
  return true;
}

}  // namespace corvane
