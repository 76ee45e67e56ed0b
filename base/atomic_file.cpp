#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include "base/background.h"

namespace corvane::atomic_file {

namespace fs = std::filesystem;
using testing::Action;
using testing::Step;

namespace {

std::atomic<testing::StepHook> gHook{nullptr};

bool hookFails(Step step, const std::string& path) {
  auto hook = gHook.load(std::memory_order_acquire);
  return hook && hook(step, path) == Action::fail;
}

std::string describe(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + std::generic_category().message(err);
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Writers of one path inside this process take turns, so two callers never share a .tmp
// or .bak. A write that finds its path busy leaves a starter in the path's line and returns
// to its thread; the write that ends starts the next one in line. No thread sleeps on
// another's write, except a synchronous caller waiting for its own result.
// Leaked on purpose: writes may still run while static objects are destroyed.
class PathTurns {
 public:
  using Starter = std::function<void()>;

  // Whether the turn is the caller's now; otherwise `start` is called when it comes.
  bool claim(const std::string& key, Starter start) {
    std::lock_guard guard(_mutex);
    auto [it, idle] = _lines.try_emplace(key);
    if (!idle) it->second.push_back(std::move(start));
    return idle;
  }
  // Ends the caller's turn and starts the next write of the path, if one waits.
  void finish(const std::string& key) {
    Starter next;
    {
      std::lock_guard guard(_mutex);
      auto it = _lines.find(key);
      if (it == _lines.end()) return;
      if (it->second.empty()) {
        _lines.erase(it);
        return;
      }
      next = std::move(it->second.front());
      it->second.pop_front();
    }
    next();
  }

 private:
  std::mutex _mutex;
  // A path is present while one of its writes runs; its starters wait in order.
  std::map<std::string, std::deque<Starter>> _lines;
};

PathTurns& pathTurns() {
  static auto* turns = new PathTurns();
  return *turns;
}

// The turns that jobs running on this thread hold (runInTurn): a write of such a path from
// inside its job is in its turn already, and waiting for it would wait for itself.
thread_local std::vector<std::string> tHeld;

bool heldHere(const std::string& key) {
  return std::find(tHeld.begin(), tHeld.end(), key) != tHeld.end();
}

class HeldHere {
 public:
  explicit HeldHere(const std::string& key) { tHeld.push_back(key); }
  ~HeldHere() { tHeld.pop_back(); }
  HeldHere(const HeldHere&) = delete;
  HeldHere& operator=(const HeldHere&) = delete;
};

using Parts = std::span<const std::string_view>;

// Ends a turn however the write leaves its scope, so a throw never strands the path's line.
class TurnEnd {
 public:
  explicit TurnEnd(std::string key) : _key(std::move(key)) {}
  ~TurnEnd() { pathTurns().finish(_key); }
  TurnEnd(const TurnEnd&) = delete;
  TurnEnd& operator=(const TurnEnd&) = delete;

 private:
  std::string _key;
};

std::string lockKey(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return fs::path(path).lexically_normal().string();
  return absolute.lexically_normal().string();
}

bool writeAll(int fd, const char* data, std::size_t size, int& err) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

struct HookSteps {
  const std::string* target = nullptr;  // the file the whole write is for; null: no hook
  Step partial = Step::tmpPartial;
  Step done = Step::tmpWritten;
  // False where the caller reports `done` itself, after a step of its own.
  bool reportsDone = true;
  bool fails(Step step) const { return target && hookFails(step, *target); }
};

// Writes the bytes [from, to) of the parts laid end to end.
bool writeRange(int fd, Parts parts, std::size_t from, std::size_t to, int& err) {
  std::size_t at = 0;
  for (std::string_view part : parts) {
    const std::size_t begin = std::max(from, at);
    const std::size_t end = std::min(to, at + part.size());
    if (begin < end && !writeAll(fd, part.data() + (begin - at), end - begin, err)) return false;
    at += part.size();
    if (at >= to) break;
  }
  return true;
}

// Replaces the content of `path` with the parts and flushes it to the disk before returning.
// The hook sees the file half written and then complete.
bool writeDurably(const std::string& path, Parts parts, const HookSteps& hook, std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    setError(error, describe("cannot open", path, errno));
    return false;
  }
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  int err = 0;
  const std::size_t half = total / 2;
  bool ok = writeRange(fd, parts, 0, half, err);
  if (ok && hook.fails(hook.partial)) {
    ok = false;
    err = ENOSPC;
  }
  if (ok) ok = writeRange(fd, parts, half, total, err);
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && hook.reportsDone && hook.fails(hook.done)) {
    ok = false;
    err = ENOSPC;
  }
  if (!ok) setError(error, describe("cannot write", path, err));
  return ok;
}

bool writeDurably(const std::string& path, std::string_view bytes, const HookSteps& hook, std::string* error) {
  return writeDurably(path, Parts(&bytes, 1), hook, error);
}

// Makes the renames of the folder's entries durable. Some file systems refuse to sync a
// folder; the content is already in place then, so that is not a failure of the write.
void syncFolder(const fs::path& folder) {
  std::string name = folder.empty() ? std::string(".") : folder.string();
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

namespace {

// How the previous content was kept.
enum class Kept { none, copied, linked };

// A copy of the old content, flushed. Losing it never stops the write: the file itself stays
// intact until the rename. The copy is made under a name of its own and only then takes the
// .bak name, so a copy that fails half way (a full disk) leaves the older .bak as it was.
Kept copyPrevious(const std::string& path, const std::string& bak, bool hooked) {
  auto old = readFile(path);
  if (!old) return Kept::none;
  const std::string copy = bak + ".tmp";
  const HookSteps hook{hooked ? &path : nullptr, Step::backupPartial, Step::backupWritten, false};
  if (!writeDurably(copy, *old, hook, nullptr) || ::rename(copy.c_str(), bak.c_str()) != 0) {
    ::unlink(copy.c_str());
    return Kept::none;
  }
  if (hook.fails(Step::backupWritten)) {
    ::unlink(bak.c_str());
    return Kept::none;
  }
  return Kept::copied;
}

Kept keepPrevious(const std::string& path, const std::string& bak, Previous previous) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Kept::none;
  if (previous == Previous::link && S_ISREG(st.st_mode)) {
    // The name goes first: a link never replaces one. A crash in between leaves no .bak,
    // as a crash in the middle of a copy leaves none that reads.
    if (::unlink(bak.c_str()) == 0 || errno == ENOENT) {
      if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, bak.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (hookFails(Step::backupWritten, path)) {
          ::unlink(bak.c_str());
          return Kept::none;
        }
        return Kept::linked;
      }
    }
    // No links here (a FAT or network volume): the copy below.
  }
  return copyPrevious(path, bak, true);
}

// One whole write of `path`, in the path's turn.
bool writeInTurn(const std::string& path, Parts parts, Previous previous, std::string* error) {
  const std::string tmp = path + ".tmp";
  const std::string bak = path + ".bak";
  const fs::path folder = fs::path(path).parent_path();

  auto fail = [&](std::string why) {
    ::unlink(tmp.c_str());
    setError(error, std::move(why));
    return false;
  };

  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("cannot create folder " + folder.string() + ": " + ec.message());
  }

  // The new content first: a write that fails (a full disk) must leave the .bak as it was,
  // so the previous content moves to the .bak only once the new one is complete beside it.
  std::string why;
  if (!writeDurably(tmp, parts, {&path, Step::tmpPartial, Step::tmpWritten}, &why)) return fail(why);

  const Kept kept = keepPrevious(path, bak, previous);

  bool renamed = !hookFails(Step::rename, path) && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!renamed) {
    // Some file systems refuse to replace a file that another program holds open; writing
    // the content in place is the fallback, with the .bak still holding the old content. A
    // .bak that is the old file itself would be written over with it: it becomes a copy.
    if (kept == Kept::linked) {
      ::unlink(bak.c_str());
      copyPrevious(path, bak, false);
    }
    if (!writeDurably(path, parts, {}, &why)) return fail(why);
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
      setError(error, describe("cannot remove", tmp, errno));
      return false;
    }
  }
  hookFails(Step::renamed, path);
  syncFolder(folder);
  hookFails(Step::folderSynced, path);
  return true;
}

bool writeInTurn(const std::string& path, std::string_view bytes, std::string* error) {
  return writeInTurn(path, Parts(&bytes, 1), Previous::copy, error);
}

// Waits for the path's turn unless this thread's job holds it, then writes.
bool writeWhenTurnComes(const std::string& path, Parts parts, Previous previous, std::string* error) {
  if (path.empty()) {
    setError(error, "cannot write an empty path");
    return false;
  }
  const std::string key = lockKey(path);
  if (heldHere(key)) return writeInTurn(path, parts, previous, error);
  auto turn = std::make_shared<std::promise<void>>();
  std::future<void> myTurn = turn->get_future();
  if (!pathTurns().claim(key, [turn] { turn->set_value(); })) myTurn.wait();
  TurnEnd end(key);
  return writeInTurn(path, parts, previous, error);
}

}  // namespace

bool write(const std::string& path, std::string_view bytes, std::string* error) {
  return writeWhenTurnComes(path, Parts(&bytes, 1), Previous::copy, error);
}

bool write(const std::string& path, std::initializer_list<std::string_view> parts, Previous previous,
           std::string* error) {
  return writeWhenTurnComes(path, Parts(parts.begin(), parts.size()), previous, error);
}

namespace {

// Hands `run` to the pool when the turn of `key` comes; `run` ends the turn.
void startInTurn(ThreadPool& pool, const std::string& key, std::function<void()> run) {
  auto shared = std::make_shared<std::function<void()>>(std::move(run));
  PathTurns::Starter start = [&pool, shared] { pool.submit([shared] { (*shared)(); }); };
  if (pathTurns().claim(key, start)) start();
}

}  // namespace

void writeQueued(ThreadPool& pool, std::string path, std::string bytes, std::function<void(bool, std::string)> done) {
  if (path.empty()) {
    if (done) done(false, "cannot write an empty path");
    return;
  }
  std::string key = lockKey(path);
  auto run = [path = std::move(path), bytes = std::move(bytes), done = std::move(done), key] {
    // Reported before the next write of the path starts, so reports come in the order of the writes.
    TurnEnd end(key);
    std::string error;
    bool ok = writeInTurn(path, bytes, &error);
    if (done) done(ok, std::move(error));
  };
  startInTurn(pool, key, std::move(run));
}

void runInTurn(ThreadPool& pool, const std::string& path, std::function<void()> job) {
  std::string key = lockKey(path);
  auto run = [job = std::move(job), key] {
    TurnEnd end(key);
    HeldHere held(key);
    job();
  };
  startInTurn(pool, key, std::move(run));
}

std::optional<std::string> readWithFallback(const std::string& path,
                                            const std::function<bool(std::string_view)>& accept) {
  for (const std::string& candidate : {path, path + ".bak", path + ".tmp"}) {
    auto content = readFile(candidate);
    if (content && (!accept || accept(*content))) return content;
  }
  return std::nullopt;
}

namespace testing {
void setStepHook(StepHook hook) {
  gHook.store(hook, std::memory_order_release);
}
}  // namespace testing

}  // namespace corvane::atomic_file
