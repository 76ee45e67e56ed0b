/*
 * Stages work in private folders and publishes finished files so that a reader never meets a
 * half-written one. A caller makes a folder, lets the file be produced inside it, copies the
 * result to the user's destination and then removes the folder. Making and copying report failure
 * as an exception carrying the system's reason, whereas removal swallows its errors so that it can
 * run on a failure path. The functions share no state.
 */
#include "app/manager/export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace corvane::export_files {

namespace fs = std::filesystem;

namespace {

// The error number is a parameter so that a caller can save errno before close or unlink
// overwrites it.
[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

fs::path makePrivateFolder(const fs::path& root, const std::string& prefix) {
  fs::path base = root.empty() ? fs::temp_directory_path() : root;
  std::error_code ec;
  // A failure here is left to mkdtemp below, which then fails too and supplies the reason.
  fs::create_directories(base, ec);
  // mkdtemp requires the six X at the end and replaces them in place, hence the writable,
  // null-terminated buffer.
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and a name nobody else can have taken.
  if (!::mkdtemp(buffer.data())) fail("Cannot create a work folder", errno);
  return fs::path(buffer.data());
}

void saveCopy(const fs::path& source, const fs::path& destination) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("Cannot read the exported file", errno);
  // A bare file name has no parent, so the current folder is used. The temporary file has to share
  // the destination's folder because rename does not cross file systems.
  const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + destination.filename().string() + ".part-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int out = ::mkstemp(buffer.data());
  if (out < 0) {
    const int error = errno;
    ::close(in);
    fail("Cannot write into " + folder.string(), error);
  }
  const std::string temporary(buffer.data());
  // Usable only while both descriptors are open; the failures after the first close below do their
  // own cleaning up.
  auto abandon = [&](const std::string& what, int error) {
    ::close(in);
    ::close(out);
    ::unlink(temporary.c_str());
    fail(what, error);
  };
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      abandon("Cannot read the exported file", errno);
    }
    if (got == 0) break;
    ssize_t written = 0;
    // write may take less than it was offered: with 65536 bytes read and 40000 taken, the next
    // round offers 25536 from offset 40000.
    while (written < got) {
      const ssize_t n = ::write(out, chunk.data() + written, static_cast<std::size_t>(got - written));
      if (n < 0) {
        if (errno == EINTR) continue;
        abandon("Cannot write " + destination.string(), errno);
      }
      written += n;
    }
  }
  // A file meant to be handed on: readable by others like any document the user saves.
  if (::fchmod(out, 0644) != 0 || ::fsync(out) != 0) abandon("Cannot write " + destination.string(), errno);
  ::close(in);
  // close can report a write error that was held back until now, so it is checked before the
  // rename makes the file visible.
  if (::close(out) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("Cannot write " + destination.string(), error);
  }
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("Cannot save " + destination.string(), error);
  }
  // Syncing the folder makes the rename itself survive a power cut. It is best effort, since the
  // file is already in place.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void removeQuietly(const fs::path& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace corvane::export_files
