#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/task.h"

namespace corvane {

class Loop;

// The failure of a storage operation; its text is the file system's error, unchanged.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

  // Paths with a write queued or running (the size of `pendingWrites`).
  std::size_t pendingWriteCount() const;

  Loop& loop() const { return _loop; }

  // Per-path write chains; defined in corvane_storage_service.cpp.
  struct WriteQueue;

 private:
  Loop& _loop;
  std::function<std::string()> _documentsFolder;
  std::optional<std::string> _dataFolder;
  std::string _activePlaylistId = "default";
  std::shared_ptr<WriteQueue> _writes;
};

}  // namespace corvane
