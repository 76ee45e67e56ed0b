/*
 * Makes the one-time copy of a playlist on the thread pool while the loop thread keeps a map from
 * folder to running write. The first request for a folder enters the map, runs makeCopy and then
 * wakes the others; a later one waits on the same SharedWrite and ends with the same result or
 * exception.
 */
#include "app/library/stage_dev_backup.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>

#include "app/library/file_steps.h"
#include "app/library/library_file_system.h"
#include "base/background.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// One running write and the requests that joined it. Loop thread only.
struct SharedWrite {
  bool done = false;
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> waiters;

  void finish(std::exception_ptr failure) {
    done = true;
    error = failure;
    // Each handle leaves the list before it resumes, because the resumed coroutine may run to its
    // end and free its frame right here.
    while (!waiters.empty()) {
      std::coroutine_handle<> next = waiters.front();
      waiters.erase(waiters.begin());
      next.resume();
    }
  }
};

class JoinAwaiter {
 public:
  explicit JoinAwaiter(std::shared_ptr<SharedWrite> write) : _write(std::move(write)) {}
  JoinAwaiter(const JoinAwaiter&) = delete;
  // A request destroyed while it waits takes its handle out, or finish would resume a freed frame.
  ~JoinAwaiter() {
    if (_handle && !_write->done) std::erase(_write->waiters, _handle);
  }
  bool await_ready() const noexcept { return _write->done; }
  void await_suspend(std::coroutine_handle<> h) {
    _handle = h;
    _write->waiters.push_back(h);
  }
  void await_resume() noexcept { _handle = {}; }

 private:
  std::shared_ptr<SharedWrite> _write;
  std::coroutine_handle<> _handle;
};

std::map<std::string, std::shared_ptr<SharedWrite>>& writes() {
  static auto* running = new std::map<std::string, std::shared_ptr<SharedWrite>>();
  return *running;
}

void makeCopy(LibraryFileSystem& files, const std::string& folder, const std::vector<SimpleCue>& cues) {
  const std::string copy = (fs::path(folder) / StageDevBackup::kFileName).string();
  if (cues.empty() || files.kindOf(copy) != EntryKind::missing) return;
  file_steps::makeFolders(files, folder);
  auto text = files.readFile((fs::path(folder) / "playlist.json").string());
  const std::string bytes = text ? *text : SimpleCue::dumpList(cues);
  // Written under a second name first, so a write that fails halfway leaves no partial copy that
  // the missing check would take for a finished one.
  files.writeFile(copy + ".tmp", bytes);
  files.rename(copy + ".tmp", copy, false);
  files.syncFolder(folder);
}

}  // namespace

std::size_t StageDevBackup::runningWrites() {
  return writes().size();
}

Task<void> StageDevBackup::ensure(Loop& loop, std::string playlistFolder, std::vector<SimpleCue> storedCues,
                                  LibraryFileSystem* files) {
  // Normalised so that shows/./a and shows/a meet in one entry.
  const std::string key = fs::path(playlistFolder).lexically_normal().string();
  if (auto it = writes().find(key); it != writes().end()) {
    std::shared_ptr<SharedWrite> running = it->second;
    JoinAwaiter joining(running);
    co_await joining;
    if (running->error) std::rethrow_exception(running->error);
    co_return;
  }
  auto write = std::make_shared<SharedWrite>();
  writes()[key] = write;
  LibraryFileSystem* fileSystem = files ? files : &LibraryFileSystem::real();
  std::exception_ptr failure;
  try {
    auto job = [fileSystem, playlistFolder, storedCues] { makeCopy(*fileSystem, playlistFolder, storedCues); };
    Task<void> copying = runInBackground(loop, std::move(job));
    co_await std::move(copying);
  } catch (...) {
    failure = std::current_exception();
  }
  // The entry goes before the waiters run, so one that calls ensure again starts afresh.
  writes().erase(key);
  write->finish(failure);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace corvane
