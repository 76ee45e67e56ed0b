// The child process of the kill test: runs rounds of saves racing loads of one playlist over
// a real data folder until it is killed. Before it asks for save v it writes "a <v>" on
// standard output, and "d <v>" once that save is done, each line in one write, so that the
// parent that kills it knows which saves may have reached the disk and which surely did.
//
// Usage: playlist_race_child <documents folder>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "app/foundation/event_logger.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/storage/corvane_storage_service.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/storage/playlist_versions.h"
#include "tests/support/manual_loop.h"

using namespace corvane;
namespace versions = corvane::playlist_versions;

namespace {

// Bounds the child should the parent never kill it.
constexpr int kMaxRounds = 2000;

void say(char what, int version) {
  std::string line = std::string(1, what) + " " + std::to_string(version) + "\n";
  if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
}

Task<void> saveVersion(CorvaneStorageService& storage, int version, int& finished) {
  say('a', version);
  Task<void> saving = storage.savePlaylist("p", versions::cuesOf(version));
  co_await std::move(saving);
  say('d', version);
  ++finished;
}

Task<void> loadOnce(CorvaneStorageService& storage, bool& done) {
  try {
    Task<std::optional<std::vector<SimpleCue>>> loading = storage.loadPlaylist("p");
    co_await std::move(loading);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load failed: %s\n", e.what());
    ::_exit(5);
  }
  done = true;
}

Task<void> resolve(CorvaneStorageService& storage, bool& done) {
  Task<std::string> resolving = storage.baseDirectory();
  co_await std::move(resolving);
  done = true;
}

bool pumpUntil(ManualLoop& loop, const std::function<bool()>& done) {
  loop.runUntilIdle();
  while (!done()) {
    if (!loop.waitForExternal(std::chrono::seconds(20))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <documents folder>\n", argv[0]);
    return 2;
  }
  const std::string documents = argv[1];
  ManualLoop loop;
  auto store = std::make_shared<MemoryPreferenceStore>();
  CorvaneBackupStatusService backup{loop, store};
  EventLogger::Options logOptions;
  logOptions.loop = &loop;
  logOptions.documentsFolder = [documents] { return documents; };
  EventLogger log(logOptions);
  CorvaneStorageService storage(loop, [documents] { return documents; });
  storage.setPreferenceStore(store);
  storage.setBackupStatusService(&backup);
  storage.setEventLogger(&log);

  bool resolved = false;
  spawn(resolve(storage, resolved));
  if (!pumpUntil(loop, [&] { return resolved; })) return 3;

  const char* const starts[] = {"LAB", "ALB", "ABL", "LsAB", "AsLB", "ABsL"};
  for (int round = 0; round < kMaxRounds; ++round) {
    const int x = round * versions::kSavesPerRound;
    int finished = 0;
    spawn(saveVersion(storage, x, finished));
    if (!pumpUntil(loop, [&] { return finished == 1; })) return 3;
    spawn(saveVersion(storage, x + 1, finished));
    if (!pumpUntil(loop, [&] { return finished == 2; })) return 3;

    bool loaded = false, loading = false;
    int asked = 2;
    for (const char* action = starts[round % std::size(starts)]; *action; ++action) {
      if (*action == 'L') {
        loading = true;
        spawn(loadOnce(storage, loaded));
      } else if (*action == 's') {
        loop.runUntilIdle();
        if ((finished < asked || (loading && !loaded)) && !loop.waitForExternal(std::chrono::seconds(20))) return 3;
      } else {
        spawn(saveVersion(storage, x + (*action == 'A' ? 2 : 3), finished));
        ++asked;
      }
    }
    if (!pumpUntil(loop, [&] { return loaded && finished == 4; })) return 3;
  }
  return 0;
}
