// CorvaneStorageService: the playlist folders, sound-path conversions, the demonstration
// playlist, the collaborators, and the repair of a main file from its fallback with the
// damaged file set aside.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "app/foundation/debug_print.h"
#include "app/foundation/event_logger.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/cue_path_forms.h"
#include "app/storage/default_playlist.h"
#include "app/storage/storage_layout.h"
#include "app/texts/app_localizations.h"
#include "platform/api/preference_store.h"
#include "app/storage/save_recorder.h"
#include "base/loop.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// "20231114T221320.123Z": UTC, so that the names sort by the time they were set aside.
std::string stampOf(std::int64_t wallMs) {
  std::int64_t secs = wallMs / 1000, millis = wallMs % 1000;
  if (millis < 0) {
    millis += 1000;
    secs -= 1;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

bool present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Where a set-aside copy stands among the others of its file: its time, then its number
// among copies made in the same millisecond (none: the first).
std::pair<std::string, unsigned long> setAsideOrder(const std::string& suffix) {
  const std::size_t dash = suffix.find('-');
  if (dash == std::string::npos) return {suffix, 1};
  return {suffix.substr(0, dash), std::strtoul(suffix.c_str() + dash + 1, nullptr, 10)};
}

// Beyond the newest few, older damaged copies of the same file are dropped, so that a file
// that keeps getting damaged cannot fill the disk. The copy just made is always kept, even
// when a wall clock that stepped back gave it an older time.
void dropOldSetAsides(const std::string& mainPath, const std::string& justMade) {
  const fs::path folder = fs::path(mainPath).parent_path();
  const std::string prefix = fs::path(mainPath).filename().string() + CorvaneStorageService::kDamagedInfix;
  std::vector<std::pair<std::pair<std::string, unsigned long>, fs::path>> older;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0 || it->path().string() == justMade) continue;
    older.emplace_back(setAsideOrder(name.substr(prefix.size())), it->path());
  }
  std::sort(older.begin(), older.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = CorvaneStorageService::kDamagedKept - 1; i < older.size(); ++i) {
    std::error_code removeError;
    fs::remove(older[i].second, removeError);
  }
}

// Moves a damaged main file out of the way under a name of its own, so that whatever a
// person last saved there can still be recovered by hand. "" when there was no main file.
std::string setAside(const std::string& mainPath, std::int64_t wallMs) {
  if (!present(mainPath)) return {};
  const std::string base = mainPath + CorvaneStorageService::kDamagedInfix + stampOf(wallMs);
  std::string target = base;
  for (int n = 2; present(target); ++n) target = base + "-" + std::to_string(n);
  if (::rename(mainPath.c_str(), target.c_str()) != 0) {
    throw StorageError("cannot set aside " + mainPath + ": " + std::strerror(errno));
  }
  syncFolder(fs::path(mainPath).parent_path().string());
  dropOldSetAsides(mainPath, target);
  return target;
}

// The main file is put back from its fallback so that a crash at any instant still leaves
// one good copy. The unreadable main file is set aside first: from .bak, the write then makes
// no new .bak and keeps the good one instead of overwriting it with the damage; from .tmp
// (the only good copy), the .tmp is renamed over the main file rather than rewritten in place.
std::string putBack(const std::string& mainPath, int source, const std::string& text, std::int64_t wallMs) {
  const std::string damaged = setAside(mainPath, wallMs);
  if (source == 1) {
    std::string error;
    if (!atomic_file::write(mainPath, text, &error)) throw StorageError(error);
    return damaged;
  }
  const std::string tmp = mainPath + ".tmp";
  if (::rename(tmp.c_str(), mainPath.c_str()) != 0) {
    throw StorageError("cannot rename " + tmp + ": " + std::strerror(errno));
  }
  syncFolder(fs::path(mainPath).parent_path().string());
  return damaged;
}

}  // namespace

PreferenceStore& CorvaneStorageService::preferences() const {
  return _preferences ? *_preferences : PreferenceStore::instance();
}

Task<void> CorvaneStorageService::markChanged() {
  SaveRecorder* recorder = _backupStatus ? _backupStatus : SaveRecorder::processRecorder();
  if (!recorder) co_return;
  Task<void> marking = recorder->markChanged();
  co_await std::move(marking);
}

Task<CorvaneStorageService::WriteBack> CorvaneStorageService::repairFromFallback(ReadMarkPtr read, int source,
                                                                                 std::string text) {
  const std::string mainPath = read->path;
  auto damaged = std::make_shared<std::string>();
  auto job = [mainPath, source, text = std::move(text), wallMs = _loop.wallNow(), damaged] {
    *damaged = putBack(mainPath, source, text, wallMs);
  };
  bool repaired = false;
  std::exception_ptr failure;
  try {
    Task<bool> repairing = runInWriteQueueIfUnchanged(read, std::move(job));
    repaired = co_await std::move(repairing);
  } catch (...) {
    failure = std::current_exception();
  }
  // Set aside even when the put back then failed: the log says where the file went.
  if (!damaged->empty()) reportSetAside(*damaged, mainPath + (source == 1 ? ".bak" : ".tmp"));
  if (failure) std::rethrow_exception(failure);
  co_return repaired ? WriteBack::done : WriteBack::gaveWay;
}

std::string CorvaneStorageService::setAsideDamaged(const std::string& mainPath, std::int64_t wallMs) {
  return setAside(mainPath, wallMs);
}

void CorvaneStorageService::reportSetAside(const std::string& damaged, const std::string& restoredFrom) const {
  // Relative to the data folder: the log hides paths under a home folder, and the person
  // looking for the file knows where the data folder is.
  auto shown = [this](const std::string& path) {
    if (!_dataFolder) return fs::path(path).filename().string();
    return fs::path(path).lexically_relative(*_dataFolder).string();
  };
  const std::string message =
      "Arquivo danificado guardado como " + shown(damaged) + "; restaurado de " + shown(restoredFrom);
  if (debugPrintEnabled()) debugPrint("📁 [Storage] " + message);
  EventLogger& log = _eventLog ? *_eventLog : EventLogger::instance();
  log.warning(kStorageLogTag, message);
}

Task<std::string> CorvaneStorageService::playlistIndexFile() {
  Task<std::string> resolving = baseDirectory();
  std::string base = co_await std::move(resolving);
  co_return storage_layout::indexFile(base);
}

Task<std::string> CorvaneStorageService::playlistsDirectory() {
  Task<std::string> resolving = baseDirectory();
  std::string base = co_await std::move(resolving);
  std::string folder = storage_layout::playlistsFolder(base);
  storage_layout::ensureFolder(folder);
  co_return folder;
}

Task<std::string> CorvaneStorageService::playlistDirectory(std::string id) {
  storage_layout::requireSafeId(id);
  Task<std::string> resolving = baseDirectory();
  std::string base = co_await std::move(resolving);
  std::string folder = storage_layout::playlistFolder(base, id);
  storage_layout::ensureFolder(folder);
  co_return folder;
}

Task<std::string> CorvaneStorageService::playlistFile(std::string id) {
  Task<std::string> directory = playlistDirectory(id);
  std::string folder = co_await std::move(directory);
  co_return (fs::path(folder) / storage_layout::kPlaylistFileName).string();
}

Task<std::string> CorvaneStorageService::toStoredPath(std::string path, std::string id) {
  storage_layout::requireSafeId(id);
  Task<std::string> resolving = baseDirectory();
  std::string base = co_await std::move(resolving);
  co_return cue_paths::storedForm(path, storage_layout::playlistFolder(base, id), base);
}

Task<std::string> CorvaneStorageService::resolveAudioPath(std::string path, std::string id) {
  storage_layout::requireSafeId(id);
  if (cue_paths::formOf(path) == cue_paths::Form::packaged || cue_paths::formOf(path) == cue_paths::Form::absolute) {
    co_return path;
  }
  Task<std::string> resolving = baseDirectory();
  std::string base = co_await std::move(resolving);
  // A resolution is a read: it makes no folder for the playlist.
  co_return cue_paths::resolveOnDemand(path, storage_layout::playlistFolder(base, id), base);
}

Task<std::optional<std::vector<SimpleCue>>> CorvaneStorageService::loadActivePlaylist() {
  return loadPlaylist(_activePlaylistId);
}

Task<void> CorvaneStorageService::saveActivePlaylist(std::vector<SimpleCue> cues) {
  return savePlaylist(_activePlaylistId, std::move(cues));
}

Task<std::string> CorvaneStorageService::toStoredPathForActivePlaylist(std::string path) {
  return toStoredPath(std::move(path), _activePlaylistId);
}

Task<std::string> CorvaneStorageService::resolveAudioPathForActivePlaylist(std::string path) {
  return resolveAudioPath(std::move(path), _activePlaylistId);
}

std::vector<SimpleCue> CorvaneStorageService::defaultPlaylistCues() const {
  return corvane::defaultPlaylistCues(*AppLocalizations::current());
}

}  // namespace corvane
