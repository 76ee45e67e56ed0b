#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One file step that the system refused; its text names the step, the path and the reason.
class FileStepError : public std::runtime_error {
 public:
  FileStepError(const std::string& step, const std::string& path, int code);
  // The errno value (ENOSPC, EACCES, ...).
  int code() const { return _code; }

 private:
  int _code;
};

// What a path names. A symbolic link is `other`: the library never follows one when it
// removes or moves things, so a link inside the data folder cannot lead a removal outside it.
enum class EntryKind { missing, file, folder, other };

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::missing;
};

// Every file step of the show library, each change one call, so that a test can stop the
// process (or make the system refuse, or cut a write short) between any two of them and
// check that the data folder still reads as before or after the operation. The library
// composes its writes, moves and removals from these steps (file_steps.h) and never reaches
// the disk another way.
//
// Called on the thread pool, one operation at a time per path (the storage service's write
// queues); an implementation must be safe to call from several threads at once.
class LibraryFileSystem {
 public:
  virtual ~LibraryFileSystem() = default;

  // --- reads: change nothing ---
  virtual EntryKind kindOf(const std::string& path) = 0;
  // The whole file; none when there is no file there. Throws FileStepError when it exists
  // but cannot be read.
  virtual std::optional<std::string> readFile(const std::string& path) = 0;
  // The entries of a folder (not "." and ".."), in no particular order; empty when the
  // folder does not exist. Throws FileStepError when it cannot be listed.
  virtual std::vector<FolderEntry> listFolder(const std::string& path) = 0;

  // --- changes: one step each; every one throws FileStepError on failure ---
  // Creates or truncates the file, writes all of `bytes` and flushes them to the disk.
  virtual void writeFile(const std::string& path, std::string_view bytes) = 0;
  // Moves a file or a folder. With `replace` a file at `to` is replaced in one step;
  // without it the move is refused (EEXIST) when anything is at `to`.
  virtual void rename(const std::string& from, const std::string& to, bool replace) = 0;
  // Removes a file (or a link); nothing there is not an error.
  virtual void removeFile(const std::string& path) = 0;
  // Creates one folder whose parent exists; an existing folder is not an error.
  virtual void makeFolder(const std::string& path) = 0;
  // Removes an empty folder; nothing there is not an error.
  virtual void removeFolder(const std::string& path) = 0;
  // Makes the names in the folder (new, moved, removed) durable. A file system that cannot
  // sync a folder has its entries in place already, so that is not an error.
  virtual void syncFolder(const std::string& path) = 0;

  // The machine's file system. `durable` false skips the flushes, for tests whose crashes
  // are simulated and need no real disk barrier.
  static LibraryFileSystem& real();
  static LibraryFileSystem& realWithoutFlushes();
};

}  // namespace corvane
