#include "app/storage/corvane_storage_service.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "base/async.h"
#include "base/atomic_file.h"
#include "base/background.h"
#include "base/completer.h"
#include "app/foundation/documents_folder.h"
#include "base/main_loop.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The end of one queued write, awaited by its caller and by the next write of its path.
// Loop thread only.
std::string writeKey(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

}  // namespace

// pendingWrites: per path, the completion of the last job queued for it. The order of the
// jobs of one path is the order of their turns (atomic_file::runInTurn).
struct CorvaneStorageService::WriteQueue {
  std::map<std::string, Completer> pending;
  // Per path, how many jobs that change the file were ever queued. Kept for the whole run
  // (one number per file the service ever wrote): a load may hold an older count for as long
  // as it runs.
  std::map<std::string, std::uint64_t> changes;
};

// The one resolution of the data folder that overlapping first calls share.
struct CorvaneStorageService::FolderResolution {
  Completer done;
  std::string folder;
};

namespace {

// Hands a job to the worker pool in the turn of its path (atomic_file::runInTurn): a job
// waiting for an earlier write of the path, ours or another writer's, holds no worker, and
// the next job of the path starts from the worker the previous one ends on, not after a
// round through the loop.
struct PathTurnExecutor {
  std::string path;
  void submit(std::function<void()> job) { atomic_file::runInTurn(ThreadPool::shared(), path, std::move(job)); }
};

// The turn is claimed before the first suspension, so jobs take their turns in the order
// they were queued.
Task<void> runQueuedJob(Loop& loop, std::shared_ptr<CorvaneStorageService::WriteQueue> queue, std::string key,
                        std::string path, Completer job, std::function<void()> work) {
  PathTurnExecutor inTurn{std::move(path)};
  std::exception_ptr failure;
  try {
    // Named first: g++ 12 destroys temporaries of a co_await expression twice.
    Task<void> write = runInBackground(loop, std::move(work), inTurn);
    co_await std::move(write);
  } catch (...) {
    failure = std::current_exception();
  }
  auto it = queue->pending.find(key);
  if (it != queue->pending.end() && it->second == job) queue->pending.erase(it);
  if (failure) {
    job.completeError(failure);
  } else {
    job.complete();
  }
}

Task<void> resolveFolder(Loop& loop, std::function<std::string()> documents,
                         std::shared_ptr<CorvaneStorageService::FolderResolution> resolution) {
  auto resolve = [documents] {
    std::string base = documents();
    if (base.empty()) throw StorageError("Unable to get application documents directory");
    fs::path data = fs::path(base) / "CorvaneData";
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) throw StorageError("cannot create folder " + data.string() + ": " + ec.message());
    return data.string();
  };
  std::exception_ptr failure;
  try {
    // Named first: g++ 12 destroys temporaries of a co_await expression twice.
    Task<std::string> resolving = runInBackground(loop, std::move(resolve));
    resolution->folder = co_await std::move(resolving);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    resolution->done.completeError(failure);
  } else {
    resolution->done.complete();
  }
}

}  // namespace

CorvaneStorageService& CorvaneStorageService::instance() {
  static auto* shared = new CorvaneStorageService(mainLoop());
  return *shared;
}

CorvaneStorageService::CorvaneStorageService(Loop& loop, std::function<std::string()> documentsFolder)
    : _loop(loop),
      _documentsFolder(documentsFolder ? std::move(documentsFolder) : [] { return corvane::documentsFolder(); }),
      _writes(std::make_shared<WriteQueue>()),
      _turns(std::make_unique<StorageTurns>(loop)) {}

CorvaneStorageService::~CorvaneStorageService() = default;

Task<std::string> CorvaneStorageService::baseDirectory() {
  if (_dataFolder) co_return *_dataFolder;
  // Overlapping first calls share one resolution and go on in the order they asked: a save
  // asked before a load then also reaches the write queue before the load reads.
  std::shared_ptr<FolderResolution> resolution = _resolvingFolder;
  if (!resolution) {
    resolution = std::make_shared<FolderResolution>();
    _resolvingFolder = resolution;
    spawn(resolveFolder(_loop, _documentsFolder, resolution));
  }
  std::exception_ptr failure;
  try {
    Task<void> waiting = resolution->done.future();
    co_await std::move(waiting);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed resolution is tried again by the next call.
  if (_resolvingFolder == resolution) _resolvingFolder.reset();
  if (failure) std::rethrow_exception(failure);
  _dataFolder = resolution->folder;
  co_return resolution->folder;
}

Task<void> CorvaneStorageService::writeAtomic(std::string path, std::string text) {
  auto work = [path, text = std::move(text)] {
    std::string error;
    if (!atomic_file::write(path, text, &error)) throw StorageError(error);
  };
  return runInWriteQueue(std::move(path), std::move(work));
}

Task<void> CorvaneStorageService::runInWriteQueue(std::string path, std::function<void()> work) {
  return enqueue(std::move(path), std::move(work), true);
}

Task<void> CorvaneStorageService::readInWriteQueue(std::string path, std::function<void()> work) {
  return enqueue(std::move(path), std::move(work), false);
}

Task<bool> CorvaneStorageService::runInWriteQueueIfUnchanged(ReadMarkPtr mark, std::function<void()> work) {
  // The count is compared and the job queued in one step on the loop: nothing can be queued
  // between the two, and whatever is queued after runs after this job.
  if (changedSince(*mark)) co_return false;
  Task<void> running = enqueue(mark->path, std::move(work), true);
  ++mark->changes;
  co_await std::move(running);
  co_return true;
}

CorvaneStorageService::ReadMarkPtr CorvaneStorageService::markRead(const std::string& path) const {
  auto mark = std::make_shared<ReadMark>();
  mark->path = path;
  mark->changes = changesQueued(path);
  return mark;
}

std::uint64_t CorvaneStorageService::changesQueued(const std::string& path) const {
  auto it = _writes->changes.find(writeKey(path));
  return it == _writes->changes.end() ? 0 : it->second;
}

void CorvaneStorageService::announceChange(const std::string& path) {
  ++_writes->changes[writeKey(path)];
}

Task<void> CorvaneStorageService::enqueue(std::string path, std::function<void()> work, bool changesFile) {
  std::string key = writeKey(path);
  Completer job;
  _writes->pending[key] = job;
  if (changesFile) ++_writes->changes[key];
  spawn(runQueuedJob(_loop, _writes, key, std::move(path), job, std::move(work)));
  return job.future();
}

std::size_t CorvaneStorageService::pendingWriteCount() const {
  return _writes->pending.size();
}

bool CorvaneStorageService::writePending(const std::string& path) const {
  return _writes->pending.count(writeKey(path)) > 0;
}

}  // namespace corvane
