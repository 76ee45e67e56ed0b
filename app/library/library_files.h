#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/library/file_steps.h"
#include "app/library/library_layout.h"
#include "app/models/simple_cue.h"
#include "app/storage/playlist_index.h"
#include "base/task.h"

namespace corvane {

class CorvaneStorageService;
class EventLogger;
class LibraryFileSystem;
class Loop;
class SaveRecorder;
class StampClock;

// What the show library works against besides the storage service. A member left null takes
// the process's own: the machine's file system, the process's save recorder (else the backup
// status record), a clock of the service's own over its loop, the event log. Tests hand in
// their own to crash, fail or time the library.
struct LibraryIo {
  LibraryFileSystem* files = nullptr;
  SaveRecorder* recorder = nullptr;
  StampClock* clock = nullptr;
  EventLogger* log = nullptr;
};

// The show library's reach into the data folder. Every read and change runs on the thread
// pool through the LibraryFileSystem; a change (and a read that a journal relies on) runs in
// the storage service's write queue of its path, so it never interleaves with another write
// of that file. Loop thread only; the storage service must outlive the tasks.
class LibraryFiles {
 public:
  LibraryFiles(CorvaneStorageService& storage, LibraryIo io);

  Loop& loop() const;
  LibraryFileSystem& fileSystem() const { return *_files; }
  const LibraryIo& io() const { return _io; }
  CorvaneStorageService& storage() const { return _storage; }

  // The data folder's layout (the folder is resolved, and created, on first use).
  Task<LibraryLayout> layout();

  // The text of the file after every write of it queued before; none when it does not exist.
  Task<std::optional<std::string>> read(std::string path);
  // Replaces the file crash-safely (file_steps::writeAtomically) in its write queue.
  Task<void> write(std::string path, std::string text, file_steps::Previous previous);
  // Runs `job` on the thread pool in the write queue of `path`.
  Task<void> inQueue(std::string path, std::function<void(LibraryFileSystem&)> job);
  // Runs `job` on the thread pool, outside any write queue: reads, and changes of paths no
  // other writer knows (a trash entry, a staging folder).
  template <typename R>
  Task<R> background(std::function<R(LibraryFileSystem&)> job);

  // Tells the save recorder that the user's data changed.
  Task<void> markChanged();

  // The playlist saved as CorvaneStorageService::savePlaylist saves it, in the same bytes
  // (playlist_file_format.h: stored path forms, the empty marker set before an empty list and
  // cleared after a non-empty one, the report, then the light copy of a non-empty list),
  // through the file steps. A failed light copy
  // fails the save: inside a journal the rollback then puts every file back together.
  Task<void> savePlaylist(std::string id, std::vector<SimpleCue> cues);
  // The playlist index saved as CorvaneStorageService::savePlaylistIndex saves it: the index,
  // the report, the light copy.
  Task<void> savePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists);

 private:
  Task<void> runBackground(std::function<void()> job);

  CorvaneStorageService& _storage;
  LibraryIo _io;
  LibraryFileSystem* _files;
};

template <typename R>
Task<R> LibraryFiles::background(std::function<R(LibraryFileSystem&)> job) {
  auto result = std::make_shared<std::optional<R>>();
  LibraryFileSystem* files = _files;
  std::function<void()> work = [result, files, job = std::move(job)] { result->emplace(job(*files)); };
  Task<void> running = runBackground(std::move(work));
  co_await std::move(running);
  co_return std::move(**result);
}

template <>
inline Task<void> LibraryFiles::background(std::function<void(LibraryFileSystem&)> job) {
  LibraryFileSystem* files = _files;
  std::function<void()> work = [files, job = std::move(job)] { job(*files); };
  return runBackground(std::move(work));
}

}  // namespace corvane
