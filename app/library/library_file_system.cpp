/*
 * Carries out the library's file steps with direct POSIX calls and turns a refusal into a
 * FileStepError carrying the errno value. One class serves both shared instances, and its only
 * state is a flag fixed at construction, so concurrent calls share nothing that changes. Content
 * is flushed in writeFile and names in syncFolder, so a new file is durable only after both. No
 * step undoes a partial result; that is left to the caller.
 */
#include "app/library/library_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane {

FileStepError::FileStepError(const std::string& step, const std::string& path, int code)
    : std::runtime_error("cannot " + step + " " + path + ": " + std::strerror(code)), _code(code) {}

namespace {

class PosixFileSystem final : public LibraryFileSystem {
 public:
  explicit PosixFileSystem(bool durable) : _durable(durable) {}

  EntryKind kindOf(const std::string& path) override {
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder comes back as `other`, not `folder`.
    // ENOTDIR counts as missing because a path below a plain file cannot exist.
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return EntryKind::missing;
      throw FileStepError("inspect", path, errno);
    }
    if (S_ISREG(st.st_mode)) return EntryKind::file;
    if (S_ISDIR(st.st_mode)) return EntryKind::folder;
    return EntryKind::other;
  }

  std::optional<std::string> readFile(const std::string& path) override {
    // O_NOFOLLOW makes a link in the last part of the path fail the open, which throws rather than
    // reading its target; links in parent folders are still followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
      throw FileStepError("open", path, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int err = S_ISREG(st.st_mode) ? errno : EISDIR;
      ::close(fd);
      throw FileStepError("read", path, err);
    }
    std::string content;
    // The size is only a reservation. The loop reads until end of file, so a file that grows or
    // shrinks meanwhile is still taken to its actual end.
    content.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        throw FileStepError("read", path, err);
      }
      if (n == 0) break;
      content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
  }

  std::vector<FolderEntry> listFolder(const std::string& path) override {
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
      if (errno == ENOENT) return entries;
      throw FileStepError("list", path, errno);
    }
    for (;;) {
      // readdir returns null both at the end and on an error, and only errno tells them apart. It
      // is cleared on each pass because kindOf can leave ENOENT behind.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (!entry) break;
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({name, kindOf(path + "/" + name)});
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) throw FileStepError("list", path, err);
    return entries;
  }

  void writeFile(const std::string& path, std::string_view bytes) override {
    // O_TRUNC drops the old content before the first new byte is written, so a failure from here
    // on leaves an empty or partial file at `path`.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) throw FileStepError("write", path, errno);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    while (left > 0) {
      const ssize_t n = ::write(fd, data, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      // A write may take fewer bytes than offered: if 60 of 100 are taken, the next pass starts at
      // byte 60 with 40 left.
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    if (err == 0 && _durable && ::fsync(fd) != 0) err = errno;
    // Some file systems report a delayed write error only at close, so its result counts too,
    // unless an earlier error is already held.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) throw FileStepError("write", path, err);
  }

  void rename(const std::string& from, const std::string& to, bool replace) override {
    if (replace) {
      if (::rename(from.c_str(), to.c_str()) != 0) throw FileStepError("move", from, errno);
      return;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // EINVAL and ENOSYS can mean that the no-replace flag or call is unsupported; other errors,
    // EEXIST included, are final. An EINVAL caused by the move itself comes up again in the plain
    // rename below.
    if (errno != EINVAL && errno != ENOSYS) throw FileStepError("move", from, errno);
    // A file system without the no-replace move: the test and the move are two steps, which
    // is enough here since the library runs one operation at a time.
    if (kindOf(to) != EntryKind::missing) throw FileStepError("move", from, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) throw FileStepError("move", from, errno);
  }

  void removeFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw FileStepError("remove", path, errno);
  }

  void makeFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    const int err = errno;
    // EEXIST also arises for a file or a link of that name, and kindOf accepts only a real folder,
    // so those still throw.
    if (err == EEXIST && kindOf(path) == EntryKind::folder) return;
    throw FileStepError("create folder", path, err);
  }

  void removeFolder(const std::string& path) override {
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) throw FileStepError("remove folder", path, errno);
  }

  void syncFolder(const std::string& path) override {
    if (!_durable) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }

 private:
  bool _durable;
};

}  // namespace

LibraryFileSystem& LibraryFileSystem::real() {
  // Never deleted, so the reference stays valid even while other static objects are destroyed at
  // exit.
  static auto* fs = new PosixFileSystem(true);
  return *fs;
}

LibraryFileSystem& LibraryFileSystem::realWithoutFlushes() {
  static auto* fs = new PosixFileSystem(false);
  return *fs;
}

}  // namespace corvane
