#pragma once

#include <cerrno>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/library/library_file_system.h"

namespace corvane::testing {

// The process stopped: nothing after this point reaches the disk.
class SimulatedCrash : public std::runtime_error {
 public:
  SimulatedCrash() : std::runtime_error("simulated crash") {}
};

// A file system that counts the library's changes and can stop the "process" at one of them
// (crashAt: the change does not happen; tearAt: a file write leaves only its first half),
// or make one change fail as the system would (failAt, with ENOSPC or EACCES). After a crash
// every call, reads included, throws SimulatedCrash. Thread-safe.
class FaultyFileSystem final : public LibraryFileSystem {
 public:
  explicit FaultyFileSystem(LibraryFileSystem& inner = LibraryFileSystem::realWithoutFlushes()) : _inner(inner) {}

  void crashAt(int change) { _crashAt = change; }
  void tearAt(int change) {
    _crashAt = change;
    _tear = true;
  }
  void failAt(int change, int code) {
    _failAt = change;
    _failCode = code;
  }
  // The first change whose description ("write <path>", "rename <from>", ...) begins with
  // `prefix` fails with `code`.
  void failOn(std::string prefix, int code) {
    _failPrefix = std::move(prefix);
    _failCode = code;
  }
  // Called before each change with its number and a description (a real crash test stops the
  // child process there).
  void onChange(std::function<void(int, const std::string&)> hook) { _hook = std::move(hook); }

  int changes() const {
    std::lock_guard lock(_mutex);
    return _changes;
  }
  bool crashed() const {
    std::lock_guard lock(_mutex);
    return _crashed;
  }
  // "write <path>", "rename <from>", ... in order.
  std::vector<std::string> log() const {
    std::lock_guard lock(_mutex);
    return _log;
  }
  // Whether change number `n` (1-based) was a file write.
  bool wasWrite(int n) const {
    std::lock_guard lock(_mutex);
    return n >= 1 && n <= static_cast<int>(_log.size()) &&
           _log[static_cast<std::size_t>(n - 1)].rfind("write ", 0) == 0;
  }

  EntryKind kindOf(const std::string& path) override {
    alive();
    return _inner.kindOf(path);
  }
  std::optional<std::string> readFile(const std::string& path) override {
    alive();
    return _inner.readFile(path);
  }
  std::vector<FolderEntry> listFolder(const std::string& path) override {
    alive();
    return _inner.listFolder(path);
  }
  void writeFile(const std::string& path, std::string_view bytes) override {
    if (change("write", path, [&] { _inner.writeFile(path, bytes.substr(0, bytes.size() / 2)); })) {
      _inner.writeFile(path, bytes);
    }
  }
  void rename(const std::string& from, const std::string& to, bool replace) override {
    if (change("rename", from, {})) _inner.rename(from, to, replace);
  }
  void removeFile(const std::string& path) override {
    if (change("remove", path, {})) _inner.removeFile(path);
  }
  void makeFolder(const std::string& path) override {
    if (change("mkdir", path, {})) _inner.makeFolder(path);
  }
  void removeFolder(const std::string& path) override {
    if (change("rmdir", path, {})) _inner.removeFolder(path);
  }
  void syncFolder(const std::string& path) override {
    // A failed folder sync is no error to the library: a refused one simply does not happen.
    if (change("sync", path, {}, /*canFail=*/false)) _inner.syncFolder(path);
  }

 private:
  void alive() {
    std::lock_guard lock(_mutex);
    if (_crashed) throw SimulatedCrash();
  }

  // Whether the change goes ahead.
  bool change(const char* what, const std::string& path, const std::function<void()>& torn, bool canFail = true) {
    int n = 0;
    std::function<void(int, const std::string&)> hook;
    const std::string description = std::string(what) + " " + path;
    {
      std::lock_guard lock(_mutex);
      if (_crashed) throw SimulatedCrash();
      n = ++_changes;
      _log.push_back(description);
      hook = _hook;
    }
    if (hook) hook(n, description);
    if (n == _crashAt) {
      if (_tear && torn) torn();
      std::lock_guard lock(_mutex);
      _crashed = true;
      throw SimulatedCrash();
    }
    bool prefixHit = false;
    {
      std::lock_guard lock(_mutex);
      if (!_failPrefix.empty() && description.rfind(_failPrefix, 0) == 0) {
        prefixHit = true;
        _failPrefix.clear();
      }
    }
    if (n == _failAt || prefixHit) {
      if (!canFail) return false;
      throw FileStepError(what, path, _failCode);
    }
    return true;
  }

  LibraryFileSystem& _inner;
  mutable std::mutex _mutex;
  int _changes = 0;
  int _crashAt = 0;
  bool _tear = false;
  int _failAt = 0;
  int _failCode = ENOSPC;
  std::string _failPrefix;
  bool _crashed = false;
  std::vector<std::string> _log;
  std::function<void(int, const std::string&)> _hook;
};

}  // namespace corvane::testing
