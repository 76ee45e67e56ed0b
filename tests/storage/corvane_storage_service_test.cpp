/*
 * Drives CorvaneStorageService against real folders on disk and checks the order, backups and
 * errors of its atomic writes, the caching of its data folder, and the .bak files a playlist save
 * leaves. Tests that build their own service spawn tasks wrapped in record, which turns a task's
 * end into an Outcome, and waitFor turns the ManualLoop until those outcomes are done. A HookScope
 * lets a test watch or fail single steps of a write. What such a hook collects goes into gSeen
 * under its mutex, because the steps need not run on the test's thread.
 */
#include "app/storage/corvane_storage_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <sstream>
#include <vector>

#include "base/async.h"
#include "base/atomic_file.h"
#include "base/background.h"
#include "tests/storage/playlist_fixture.h"
#include "tests/support/held_atomic_write.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

using namespace corvane;
namespace fs = std::filesystem;
using atomic_file::testing::Action;
using atomic_file::testing::Step;

namespace {

using corvane::testing::readText;

class TempFolder : public corvane::testing::TempFolder {
 public:
  TempFolder() : corvane::testing::TempFolder("corvane-storage") {}
};


// The outcome of one task driven to its end on the manual loop.
struct Outcome {
  bool done = false;
  std::string value;
  std::string error;  // the StorageError's text; "" on success
};

// The Outcome is held by reference across the co_await, so it must outlive the coroutine. Only a
// StorageError is turned into text; another exception type passes through and leaves done false,
// so a wait on this outcome does not mistake it for a finished write.
Task<void> record(Task<void> task, Outcome& out) {
  try {
    co_await std::move(task);
  } catch (const StorageError& e) {
    out.error = e.what();
  }
  out.done = true;
}

// On a StorageError the assignment never happens, so value stays empty and error tells the two
// endings apart.
Task<void> record(Task<std::string> task, Outcome& out) {
  try {
    out.value = co_await std::move(task);
  } catch (const StorageError& e) {
    out.error = e.what();
  }
  out.done = true;
}

// The wait ends early when the loop reports that nothing came from outside. That ASSERT returns
// from this function alone, so the caller still goes on to its own checks.
void waitFor(ManualLoop& loop, const std::vector<Outcome*>& outcomes) {
  auto allDone = [&] {
    for (Outcome* o : outcomes) {
      if (!o->done) return false;
    }
    return true;
  };
  while (!allDone()) ASSERT_TRUE(loop.waitForExternal());
}

// The hook is set for the whole process, not for one service. Clearing it in the destructor also
// covers a test that a fatal ASSERT leaves early, which would otherwise pass its hook on to the
// next test.
struct HookScope {
  explicit HookScope(atomic_file::testing::StepHook hook) { atomic_file::testing::setStepHook(hook); }
  ~HookScope() { atomic_file::testing::setStepHook(nullptr); }
};

std::mutex gSeenMutex;
std::vector<std::string> gSeen;  // the file's content after each rename, in order

}  // namespace

TEST(CorvaneStorageService, WritesOfOnePathRunInCallOrderWithoutWaiting) {
  ManualLoop loop;
  TempFolder docs;
  CorvaneStorageService storage(loop);
  EXPECT_EQ(storage.activePlaylistId(), "default");
  const std::string path = docs.file("CorvaneData/playlists_index.json");

  Outcome a, b;
  spawn(record(storage.writeAtomic(path, "A"), a));
  spawn(record(storage.writeAtomic(path, "B"), b));
  // Two writes are under way but they share one path, and the count goes by path: it is 1 here,
  // not 2.
  EXPECT_EQ(storage.pendingWriteCount(), 1u);
  waitFor(loop, {&a, &b});
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(b.error, "");
  EXPECT_EQ(readText(path), "B");
  // The backup proves the order: A must have been in place as the main file when B replaced it.
  EXPECT_EQ(readText(path + ".bak"), "A");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_EQ(storage.pendingWriteCount(), 0u);
}

TEST(CorvaneStorageService, ManyQueuedWritesEachSeeThePreviousOne) {
  ManualLoop loop;
  TempFolder docs;
  CorvaneStorageService storage(loop);
  const std::string path = docs.file("Backups/p1_latest.json");
  gSeen.clear();
  HookScope hook([](Step step, const std::string& p) {
    // The content is read inside the write, right after its rename, so the next write of the path
    // cannot have replaced it yet.
    if (step == Step::renamed) {
      std::lock_guard lock(gSeenMutex);
      gSeen.push_back(readText(p));
    }
    return Action::proceed;
  });
  // Sized up front because each running record keeps a reference to its element; a vector that
  // grew would move them away.
  std::vector<Outcome> outcomes(20);
  std::vector<Outcome*> waiting;
  for (int i = 0; i < 20; ++i) {
    // Spelled two ways: the queue is per file, not per text.
    std::string spelling = i % 2 ? path : docs.file("Backups/./p1_latest.json");
    spawn(record(storage.writeAtomic(spelling, std::to_string(i)), outcomes[i]));
    waiting.push_back(&outcomes[i]);
  }
  // A write whose task nobody awaits still happens, in its place.
  (void)storage.writeAtomic(path, "last");
  Outcome other;
  spawn(record(storage.writeAtomic(docs.file("other.json"), "x"), other));
  waiting.push_back(&other);
  waitFor(loop, waiting);
  while (storage.pendingWriteCount() > 0) ASSERT_TRUE(loop.waitForExternal());

  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(std::to_string(i));
  expected.push_back("last");
  std::lock_guard lock(gSeenMutex);
  std::vector<std::string> seen;
  // The write of other.json goes through the same hook, but its place among the others is not
  // fixed as it has a path of its own. It is taken out before the order is compared.
  for (const std::string& s : gSeen) {
    if (s != "x") seen.push_back(s);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(readText(path + ".bak"), "19");
}

namespace {

// The worker that ran a job counts as busy until just after the job reported to the loop.
bool poolBecomesIdle() {
  // The deadline turns a worker that stays occupied into a failed check instead of a test that
  // hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ThreadPool::shared().isIdle()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

// Another writer of the same file (a write of its own, outside the service): the queued
// write waits for it in line, not on a worker of the pool, and lands after it.
TEST(CorvaneStorageService, AWriteBehindAnotherWritersWriteOfItsPathHoldsNoWorker) {
  ManualLoop loop;
  TempFolder docs;
  CorvaneStorageService storage(loop);
  const std::string path = docs.file("CorvaneData/playlists_index.json");
  // Started before the service's write, so it is ahead in line for the path until release lets it
  // finish.
  corvane::testing::HeldAtomicWrite outside(path, "outside");

  Outcome queued, other;
  spawn(record(storage.writeAtomic(path, "queued"), queued));
  spawn(record(storage.writeAtomic(docs.file("CorvaneData/other.json"), "x"), other));
  // A later write of another path ends while the first one still waits, so the line is kept per
  // path. The idle pool below then shows that the waiting write occupies no thread.
  waitFor(loop, {&other});
  EXPECT_FALSE(queued.done);
  EXPECT_TRUE(poolBecomesIdle());

  EXPECT_TRUE(outside.release());
  waitFor(loop, {&queued});
  EXPECT_EQ(queued.error, "");
  EXPECT_EQ(readText(path), "queued");
  EXPECT_EQ(readText(path + ".bak"), "outside");
  EXPECT_EQ(storage.pendingWriteCount(), 0u);
}

TEST(CorvaneStorageService, AFailedWriteReportsItsErrorAndTheNextOneRuns) {
  ManualLoop loop;
  TempFolder docs;
  CorvaneStorageService storage(loop);
  const std::string path = docs.file("shows_index.json");
  Outcome first, second, blocked;
  {
    // Static because the hook's lambda captures nothing. It is set again on the next line since a
    // static's initializer runs only once per process.
    static bool failOnce;
    failOnce = true;
    HookScope hook([](Step step, const std::string&) {
      if (step == Step::tmpPartial && failOnce) {
        failOnce = false;
        return Action::fail;
      }
      return Action::proceed;
    });
    spawn(record(storage.writeAtomic(path, "A"), first));
    spawn(record(storage.writeAtomic(path, "B"), second));
    // Waited for inside the block, so the hook is still set while both writes pass through their
    // steps.
    waitFor(loop, {&first, &second});
  }
  EXPECT_NE(first.error.find("shows_index.json.tmp"), std::string::npos) << first.error;
  EXPECT_EQ(second.error, "");
  EXPECT_EQ(readText(path), "B");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  // A never reached its rename, so B found no earlier file to keep and there is no .bak.
  EXPECT_FALSE(fs::exists(path + ".bak"));

  // An ordinary file now stands where the next path needs a folder, so creating the parents has to
  // fail.
  std::ofstream(docs.file("blocker")) << "x";
  spawn(record(storage.writeAtomic(docs.file("blocker/Transactions/show_data.json"), "{}"), blocked));
  waitFor(loop, {&blocked});
  EXPECT_NE(blocked.error.find("blocker"), std::string::npos) << blocked.error;
  EXPECT_EQ(storage.pendingWriteCount(), 0u);
}

TEST(CorvaneStorageService, DataFolderIsCreatedOnceWithMissingParentsAndCached) {
  ManualLoop loop;
  TempFolder root;
  const fs::path documents = root.path() / "home" / "Documents";
  CorvaneStorageService storage(loop, [documents] { return documents.string(); });
  Outcome first;
  spawn(record(storage.baseDirectory(), first));
  waitFor(loop, {&first});
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(first.value, (documents / "CorvaneData").string());
  EXPECT_TRUE(fs::is_directory(documents / "CorvaneData"));

  // With the folder gone, an answer that went to the disk again would recreate it, which the last
  // check would notice.
  fs::remove_all(root.path() / "home");
  Outcome second;
  spawn(record(storage.baseDirectory(), second));
  loop.runUntilIdle();  // answered from the cache, without the disk
  ASSERT_TRUE(second.done);
  EXPECT_EQ(second.value, first.value);
  EXPECT_FALSE(fs::exists(root.path() / "home"));
}

TEST(CorvaneStorageService, NoDocumentsFolderFailsWithTheFixedMessage) {
  ManualLoop loop;
  CorvaneStorageService storage(loop, [] { return std::string(); });
  Outcome out;
  spawn(record(storage.baseDirectory(), out));
  waitFor(loop, {&out});
  EXPECT_EQ(out.error, "Unable to get application documents directory");
}

namespace {
using SaveBackupsTest = corvane::testing_support::PlaylistFixture;
}  // namespace

// Each save keeps the one before it as the .bak of the playlist file and of its light copy;
// once the save is done each .bak is a file of its own, untouched by the next save.
TEST_F(SaveBackupsTest, TheFileAndItsLightCopyKeepThePreviousSaveAsTheirBackup) {
  const fs::path file = playlistFile("p");
  const fs::path copy = backups() / "p_latest.json";
  run(storage.savePlaylist("p", {SimpleCue("a", CueType::wait, "A", "")}));
  // Each text is read before the next save replaces it; the files themselves cannot be compared
  // later.
  const std::string firstFile = readText(file.string()), firstCopy = readText(copy.string());
  run(storage.savePlaylist("p", {SimpleCue("b", CueType::wait, "B", "")}));
  const std::string secondFile = readText(file.string()), secondCopy = readText(copy.string());
  run(storage.savePlaylist("p", {SimpleCue("c", CueType::wait, "C", "")}));

  EXPECT_EQ(readText(file.string() + ".bak"), secondFile);
  EXPECT_EQ(readText(copy.string() + ".bak"), secondCopy);
  // Without this, the two checks above could pass with a backup of the wrong save.
  EXPECT_NE(firstFile, secondFile);
  EXPECT_NE(firstCopy, secondCopy);
  for (const fs::path& p : {file, copy}) {
    // A count of 1 means no other name shares the file's data. If the .bak were still a hard link,
    // changing the data through one name would change it under the other.
    EXPECT_EQ(fs::hard_link_count(p), 1u) << p;
    EXPECT_EQ(fs::hard_link_count(p.string() + ".bak"), 1u) << p;
    EXPECT_FALSE(fs::exists(p.string() + ".tmp")) << p;
  }
}
