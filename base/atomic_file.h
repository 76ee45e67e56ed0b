#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {
class ThreadPool;
}

namespace corvane::atomic_file {

// Crash-safe replacement of one file. A crash at any instant leaves the old or the new file:
// the new content is written to path + ".tmp" and flushed, then the old content is kept as
// path + ".bak", the .tmp renamed over path, and the folder synced. A write that fails before
// its new content is complete leaves the .bak as it was. Creates the folder with its parents.
// Synchronous; callable from any thread. Writes of one path inside the process take turns
// (here, through writeQueued and through runInTurn) in the order they were asked, so
// concurrent callers never share a .tmp file; a call that finds its path busy waits for its
// turn and its result. On failure the .tmp is removed and `error` (when given) says why.
bool write(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// How a write keeps the previous content as path + ".bak".
enum class Previous {
  // Copied (through path + ".bak.tmp") into a file of its own and flushed, once the new
  // content is complete.
  copy,
  // The old file itself goes on under the .bak name (a hard link; a copy where the file
  // system has no links): nothing is read, written or flushed again, which is what a large
  // file whose .bak is only a last resort wants. The old file is as durable as it was.
  link,
};

// The same write of the parts one after the other, without joining them first.
bool write(const std::string& path, std::initializer_list<std::string_view> parts, Previous previous,
           std::string* error = nullptr);

// write(), queued: returns at once. When the path's turn comes, the write is handed
// to `pool`; until then it holds no worker, so writes of other paths are not held behind a
// busy one. `done` (when given) runs on the worker with the outcome and the error text,
// before the next write of the path starts (so it must not write that path with write()).
// The pool must outlive the queued writes.
void writeQueued(ThreadPool& pool, std::string path, std::string bytes,
                 std::function<void(bool ok, std::string error)> done = {});

// Runs `job` on `pool` in the path's turn, as writeQueued runs a write: after every write and
// job of the path asked for before it and before every one asked for after, holding no worker
// while it waits. Inside the job, write() of the same path runs at once on the job's thread
// (the turn is the job's). The job must not throw. The pool must outlive the queued jobs.
void runInTurn(ThreadPool& pool, const std::string& path, std::function<void()> job);

// The content of path, else of path.bak, else of path.tmp: the first that exists and that
// `accept` (when given) takes. Synchronous; callable from any thread.
std::optional<std::string> readWithFallback(const std::string& path,
                                            const std::function<bool(std::string_view)>& accept = {});

// The whole content of one file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Test seam: a process-wide hook called at each step of write(), on the writing thread.
// Crash tests block a forked child in it and kill it; failure tests answer `fail` to make
// that step fail as a real I/O error would (at `rename`: the rename fails and the copy
// fallback runs). Never set in the product.
namespace testing {
// In the order a write passes them.
enum class Step {
  tmpPartial,     // half of the new content written to .tmp
  tmpWritten,     // .tmp complete and flushed, the old .bak untouched
  backupPartial,  // half of the old content copied (to .bak.tmp, not yet named .bak)
  backupWritten,  // .bak complete and flushed, or linked (a link has no backupPartial)
  rename,         // about to rename .tmp over the file
  renamed,        // the file holds the new content, folder not yet synced
  folderSynced,   // done
};
enum class Action { proceed, fail };
using StepHook = Action (*)(Step step, const std::string& path);
void setStepHook(StepHook hook);
}  // namespace testing

}  // namespace corvane::atomic_file
