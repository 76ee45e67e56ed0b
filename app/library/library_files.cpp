#include "app/library/library_files.h"

#include <openssl/crypto.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/library/corvane_backup_status_service.h"
#include "app/library/library_file_system.h"
#include "app/models/date_time.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/playlist_file_format.h"
#include "app/storage/save_recorder.h"
#include "base/background.h"
#include "base/json.h"

namespace corvane {

namespace fs = std::filesystem;

LibraryFiles::LibraryFiles(CorvaneStorageService& storage, LibraryIo io)
    : _storage(storage), _io(io), _files(io.files ? io.files : &LibraryFileSystem::real()) {
  // The hashes run on the thread pool. OpenSSL sets itself up on first use, and set up from
  // a worker it keeps per-thread state that outlives its own clean-up at exit; here, on the
  // loop thread, it is set up once for the process.
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
}

Loop& LibraryFiles::loop() const {
  return _storage.loop();
}

Task<LibraryLayout> LibraryFiles::layout() {
  Task<std::string> resolving = _storage.baseDirectory();
  std::string base = co_await std::move(resolving);
  co_return LibraryLayout(std::move(base));
}

Task<void> LibraryFiles::runBackground(std::function<void()> job) {
  Task<void> running = runInBackground(loop(), std::move(job));
  co_await std::move(running);
}

Task<std::optional<std::string>> LibraryFiles::read(std::string path) {
  auto result = std::make_shared<std::optional<std::string>>();
  LibraryFileSystem* files = _files;
  std::function<void()> job = [result, files, path] { *result = files->readFile(path); };
  Task<void> reading = _storage.runInWriteQueue(path, std::move(job));
  co_await std::move(reading);
  co_return std::move(*result);
}

Task<void> LibraryFiles::write(std::string path, std::string text, file_steps::Previous previous) {
  LibraryFileSystem* files = _files;
  std::function<void()> job = [files, path, text = std::move(text), previous] {
    file_steps::writeAtomically(*files, path, text, previous);
  };
  return _storage.runInWriteQueue(std::move(path), std::move(job));
}

Task<void> LibraryFiles::inQueue(std::string path, std::function<void(LibraryFileSystem&)> job) {
  LibraryFileSystem* files = _files;
  std::function<void()> work = [files, job = std::move(job)] { job(*files); };
  return _storage.runInWriteQueue(std::move(path), std::move(work));
}

Task<void> LibraryFiles::markChanged() {
  SaveRecorder* recorder = _io.recorder ? _io.recorder : SaveRecorder::processRecorder();
  if (!recorder) recorder = &CorvaneBackupStatusService::instance();
  Task<void> marking = recorder->markChanged();
  co_await std::move(marking);
}

Task<void> LibraryFiles::savePlaylist(std::string id, std::vector<SimpleCue> cues) {
  _storage.noteChangedElsewhere(id);
  Task<LibraryLayout> resolving = layout();
  const LibraryLayout paths = co_await std::move(resolving);
  const std::string file = paths.playlistFile(id);
  const std::string marker = paths.emptyMarker(id);
  const std::string folder = paths.playlistFolder(id);
  const std::string data = paths.dataFolder();
  const bool empty = cues.empty();
  auto text = std::make_shared<std::string>();

  // The stored forms and the text are made on the thread pool: a long cue list takes a while.
  // The marker and the cue file change in one job of the cue file's queue, as the storage
  // service does, so an empty file never stands without its marker.
  const playlist_format::PlaylistPlaces places{file, marker, folder, data};
  std::function<void(LibraryFileSystem&)> job = [id, places, text,
                                                 cues = std::move(cues)](LibraryFileSystem& files) mutable {
    // The storage service's steps, each made of the seam's single steps.
    struct Steps {
      LibraryFileSystem& files;
      void writeMarker(const std::string& path, const std::string& bytes) {
        file_steps::writeAtomically(files, path, bytes, file_steps::Previous::drop);
      }
      void writeList(const std::string& path, const std::string& bytes) {
        file_steps::writeAtomically(files, path, bytes, file_steps::Previous::keep);
      }
      void removeMarker(const std::string& path) {
        if (files.kindOf(path) == EntryKind::missing) return;
        files.removeFile(path);
        files.syncFolder(fs::path(path).parent_path().string());
      }
    } steps{files};
    playlist_format::writePlaylistFile(steps, id, places, cues, *text);
  };
  Task<void> writing = inQueue(file, std::move(job));
  co_await std::move(writing);

  Task<void> marking = markChanged();
  co_await std::move(marking);

  if (!empty) {
    const std::string savedAt = DateTime::fromMicrosecondsSinceEpoch(loop().wallNow() * 1000, false).toIso8601String();
    Task<void> copying =
        write(paths.lightCopy(id), playlist_format::lightCopyText(id, savedAt, *text), file_steps::Previous::drop);
    co_await std::move(copying);
  }
}

Task<void> LibraryFiles::savePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists) {
  if (activeId) library_ids::require(*activeId);
  for (const auto& [id, name] : playlists) library_ids::require(id);
  const std::string text = playlist_index_json::encode(activeId, playlists);
  Task<LibraryLayout> resolving = layout();
  const LibraryLayout paths = co_await std::move(resolving);
  Task<void> writing = write(paths.playlistsIndex(), text, file_steps::Previous::keep);
  co_await std::move(writing);
  Task<void> marking = markChanged();
  co_await std::move(marking);
  Task<void> copying = write(paths.playlistsIndexLightCopy(), text, file_steps::Previous::drop);
  co_await std::move(copying);
}

}  // namespace corvane
