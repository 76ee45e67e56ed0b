#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "app/library/library_file_system.h"

namespace corvane::testing {

// The machine's file system with one armed step: the first change whose description ("write
// <path>", "rename <from>", "remove <path>", "mkdir <path>", "rmdir <path>", "sync <path>")
// contains the needle waits there until release(), so that a test can run a second operation
// while the first stands at that step; with a code it then fails as the system would.
// Thread-safe.
class HoldingFileSystem final : public LibraryFileSystem {
 public:
  void holdAt(std::string needle, int failWith = 0) {
    std::lock_guard lock(_mutex);
    _needle = std::move(needle);
    _failWith = failWith;
    _wait = true;
    _reached = false;
    _released = false;
  }
  // The step fails at once, without waiting.
  void failAt(std::string needle, int code) {
    holdAt(std::move(needle), code);
    std::lock_guard lock(_mutex);
    _wait = false;
  }
  bool reached() const {
    std::lock_guard lock(_mutex);
    return _reached;
  }
  void release() {
    {
      std::lock_guard lock(_mutex);
      _released = true;
    }
    _cv.notify_all();
  }

  EntryKind kindOf(const std::string& path) override { return real().kindOf(path); }
  std::optional<std::string> readFile(const std::string& path) override { return real().readFile(path); }
  std::vector<FolderEntry> listFolder(const std::string& path) override { return real().listFolder(path); }
  void writeFile(const std::string& path, std::string_view bytes) override {
    gate("write", path);
    real().writeFile(path, bytes);
  }
  void rename(const std::string& from, const std::string& to, bool replace) override {
    gate("rename", from);
    real().rename(from, to, replace);
  }
  void removeFile(const std::string& path) override {
    gate("remove", path);
    real().removeFile(path);
  }
  void makeFolder(const std::string& path) override {
    gate("mkdir", path);
    real().makeFolder(path);
  }
  void removeFolder(const std::string& path) override {
    gate("rmdir", path);
    real().removeFolder(path);
  }
  void syncFolder(const std::string& path) override { real().syncFolder(path); }

 private:
  static LibraryFileSystem& real() { return LibraryFileSystem::realWithoutFlushes(); }

  void gate(const char* what, const std::string& path) {
    const std::string description = std::string(what) + " " + path;
    int failWith = 0;
    {
      std::unique_lock lock(_mutex);
      if (_needle.empty() || description.find(_needle) == std::string::npos) return;
      _needle.clear();
      _reached = true;
      failWith = _failWith;
      if (_wait) _cv.wait(lock, [this] { return _released; });
    }
    if (failWith) throw FileStepError(what, path, failWith);
  }

  mutable std::mutex _mutex;
  std::condition_variable _cv;
  std::string _needle;
  int _failWith = 0;
  bool _wait = true;
  bool _reached = false;
  bool _released = false;
};

}  // namespace corvane::testing
