/*
 * Tells whether sound files exist, on the calling thread or on the worker pool. Both background
 * forms move their arguments into the pool job, await it and resume on the caller's loop. Unless
 * the list form is given its own test, the answers come from checkFilePresence, which asks the
 * process-wide probe before it turns to the file system.
 */
#include "app/execution/file_presence.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "base/background.h"
#include "base/work_group.h"

namespace corvane {

namespace {

// Read from pool threads without a lock; the release store and acquire load let a thread that sees
// the pointer also see what was written before it was set.
std::atomic<file_presence::testing::Probe> gProbe{nullptr};

FilePresence askFileSystem(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code overload reports failure through the status type instead of throwing, so `ec`
  // itself needs no look.
  const fs::file_status status = fs::status(path, ec);
  switch (status.type()) {
    case fs::file_type::regular:
      return FilePresence::present;
    case fs::file_type::not_found:
      return FilePresence::absent;
    case fs::file_type::none:
    case fs::file_type::unknown:
      return FilePresence::unknown;
    default:
      return FilePresence::absent;
  }
}

}  // namespace

FilePresence checkFilePresence(const std::string& path) {
  if (path.empty()) return FilePresence::absent;
  if (const auto probe = gProbe.load(std::memory_order_acquire)) return probe(path);
  return askFileSystem(path);
}

Task<FilePresence> checkFilePresenceInBackground(Loop& loop, std::string path) {
  if (path.empty()) co_return FilePresence::absent;
  Task<FilePresence> asking = runInBackground(loop, [path = std::move(path)] { return checkFilePresence(path); });
  const FilePresence answer = co_await std::move(asking);
  co_return answer;
}

Task<std::vector<FilePresence>> checkFilesPresenceInBackground(Loop& loop, std::vector<std::string> paths,
                                                               FilePresenceTest test) {
  if (paths.empty()) co_return std::vector<FilePresence>{};
  if (!test) test = checkFilePresence;
  Task<std::vector<FilePresence>> asking = runInBackground(loop, [paths = std::move(paths), test = std::move(test)] {
    // A test mostly waits on the file system: a long list is shared out in slices.
    constexpr std::size_t kSlice = 32;
    // Sized before any slice starts: each slice writes only its own elements, and the answers keep
    // the order of the paths.
    std::vector<FilePresence> answers(paths.size(), FilePresence::unknown);
    WorkGroup group;
    for (std::size_t from = 0; from < paths.size(); from += kSlice) {
      // 70 paths make slices 0-31, 32-63 and 64-69. They borrow the locals by reference, so wait()
      // must come before the return.
      group.submit([&paths, &test, &answers, from] {
        const std::size_t to = std::min(paths.size(), from + kSlice);
        for (std::size_t i = from; i < to; ++i) {
          try {
            answers[i] = test(paths[i]);
          } catch (...) {
            // Caught per path, so one throwing test leaves the rest of its slice running.
            answers[i] = FilePresence::unknown;
          }
        }
      });
    }
    group.wait();
    return answers;
  });
  std::vector<FilePresence> answers = co_await std::move(asking);
  co_return answers;
}

bool isPackagedSoundPath(std::string_view path) {
  return path.starts_with("assets/");
}

void file_presence::testing::setProbe(Probe probe) {
  gProbe.store(probe, std::memory_order_release);
}

}  // namespace corvane
