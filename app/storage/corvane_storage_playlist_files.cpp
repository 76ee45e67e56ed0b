// CorvaneStorageService: the playlist folders, sound-path conversions, the demonstration
// playlist, the collaborators, and the repair of a main file from its fallback.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/atomic_file.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/cue_path_forms.h"
#include "app/storage/default_playlist.h"
#include "app/storage/storage_layout.h"
#include "app/texts/app_localizations.h"
#include "platform/api/preference_store.h"
#include "app/storage/save_recorder.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The main file is put back from its fallback so that a crash at any instant still leaves
// one good copy: from .bak, the damaged main file is removed first, so the write keeps the
// good .bak instead of overwriting it with the damage; from .tmp (the only good copy), the
// .tmp is renamed over the main file rather than rewritten in place.
void putBack(const std::string& mainPath, int source, const std::string& text,
             const std::function<bool(std::string_view)>& usable) {
  if (auto current = atomic_file::readFile(mainPath); current && usable(*current)) return;
  if (source == 1) {
    if (::unlink(mainPath.c_str()) != 0 && errno != ENOENT) {
      throw StorageError("cannot remove " + mainPath + ": " + std::strerror(errno));
    }
    std::string error;
    if (!atomic_file::write(mainPath, text, &error)) throw StorageError(error);
    return;
  }
  const std::string tmp = mainPath + ".tmp";
  if (::rename(tmp.c_str(), mainPath.c_str()) != 0) {
    throw StorageError("cannot rename " + tmp + ": " + std::strerror(errno));
  }
  syncFolder(fs::path(mainPath).parent_path().string());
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

Task<void> CorvaneStorageService::repairFromFallback(std::string mainPath, int source, std::string text,
                                                     std::function<bool(std::string_view)> usable) {
  auto job = [mainPath, source, text = std::move(text), usable = std::move(usable)] {
    putBack(mainPath, source, text, usable);
  };
  Task<void> repair = runInWriteQueue(mainPath, std::move(job));
  co_await std::move(repair);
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
  Task<std::string> directory = playlistDirectory(id);
  std::string folder = co_await std::move(directory);
  co_return cue_paths::resolveOnDemand(path, folder, base);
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
