#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "base/background.h"
#include "base/json.h"
#include "tests/support/held_atomic_write.h"
#include "tests/support/temp_folder.h"

using namespace corvane;
namespace fs = std::filesystem;
using atomic_file::testing::Action;
using atomic_file::testing::Step;

namespace {

using corvane::testing::readText;

class TempFolder : public corvane::testing::TempFolder {
 public:
  TempFolder() : corvane::testing::TempFolder("corvane-atomic") {}
};


bool isJson(std::string_view text) {
  return json::parse(text).has_value();
}

// A JSON document big enough that "half written" is far from complete.
std::string document(const std::string& label, std::size_t cues = 4000) {
  Json list = Json::array();
  for (std::size_t i = 0; i < cues; ++i) list.push_back({{"id", label + std::to_string(i)}, {"volume", 1.0}});
  return json::dump(Json{{"label", label}, {"cues", list}});
}

struct HookScope {
  explicit HookScope(atomic_file::testing::StepHook hook) { atomic_file::testing::setStepHook(hook); }
  ~HookScope() { atomic_file::testing::setStepHook(nullptr); }
};

// The forked child stops at this step: it tells the parent through the pipe, then waits
// there until it is killed.
Step gStopAt = Step::folderSynced;
int gReadyFd = -1;

Action stopInChild(Step step, const std::string&) {
  if (step == gStopAt) {
    char byte = 1;
    (void)::write(gReadyFd, &byte, 1);
    for (;;) ::pause();
  }
  return Action::proceed;
}

// Runs `write` in a child process and kills it with SIGKILL when it reaches `step`.
::testing::AssertionResult killWriteAt(Step step, const std::function<void()>& write) {
  int fds[2];
  if (::pipe(fds) != 0) return ::testing::AssertionFailure() << "pipe";
  gStopAt = step;
  gReadyFd = fds[1];
  pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork";
  if (child == 0) {
    ::close(fds[0]);
    atomic_file::testing::setStepHook(stopInChild);
    write();
    ::_exit(3);  // the step was never reached
  }
  ::close(fds[1]);
  pollfd ready{fds[0], POLLIN, 0};
  int polled = ::poll(&ready, 1, 20'000);
  char byte = 0;
  bool reached = polled == 1 && ::read(fds[0], &byte, 1) == 1;
  ::close(fds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!reached) return ::testing::AssertionFailure() << "the child never reached the step";
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return ::testing::AssertionFailure() << "not killed";
  return ::testing::AssertionSuccess();
}

// Runs atomic_file::write(path, content) in a child process and kills it at `step`.
::testing::AssertionResult killWriteAt(Step step, const std::string& path, const std::string& content) {
  return killWriteAt(step, [&] { atomic_file::write(path, content); });
}

}  // namespace

// A real crash at each step of a write: the file stays loadable with the old or the new
// content, and the next save leaves no .tmp behind.
TEST(AtomicFileCrash, KilledAtAnyStepLeavesTheOldOrTheNewFile) {
  struct Case {
    Step step;
    bool newContent;  // what the file holds after the kill
  };
  for (Case c : {Case{Step::backupPartial, false}, Case{Step::backupWritten, false}, Case{Step::tmpPartial, false},
                 Case{Step::tmpWritten, false}, Case{Step::renamed, true}}) {
    SCOPED_TRACE(static_cast<int>(c.step));
    TempFolder folder;
    const std::string path = folder.file("Playlists/p1/playlist.json");
    const std::string older = document("older"), old = document("old"), fresh = document("new");
    ASSERT_TRUE(atomic_file::write(path, older));
    ASSERT_TRUE(atomic_file::write(path, old));

    ASSERT_TRUE(killWriteAt(c.step, path, fresh));

    EXPECT_EQ(readText(path), c.newContent ? fresh : old);
    EXPECT_EQ(atomic_file::readWithFallback(path, isJson), c.newContent ? fresh : old);
    if (c.step == Step::backupPartial) {
      // The kill really came in the middle of the copy, which had not yet taken the .bak name.
      EXPECT_LT(fs::file_size(path + ".bak.tmp"), old.size());
      EXPECT_GT(fs::file_size(path + ".bak.tmp"), 0u);
    }
    // Until the new content was complete the .bak kept the generation before.
    const bool backupMoved = c.step != Step::tmpPartial && c.step != Step::tmpWritten && c.step != Step::backupPartial;
    EXPECT_EQ(readText(path + ".bak"), backupMoved ? old : older);
    if (c.step == Step::tmpPartial) {
      EXPECT_FALSE(isJson(readText(path + ".tmp")));
    }
    if (c.step == Step::tmpWritten) {
      EXPECT_EQ(readText(path + ".tmp"), fresh);
    }

    const std::string next = document("next", 10);
    ASSERT_TRUE(atomic_file::write(path, next));
    EXPECT_EQ(readText(path), next);
    EXPECT_EQ(readText(path + ".bak"), c.newContent ? fresh : old);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

// The same with the old file kept as the .bak by a link, the new content given in parts.
TEST(AtomicFileCrash, KilledAtAnyStepOfAWriteThatLinksTheBackup) {
  struct Case {
    Step step;
    bool newContent;
  };
  for (Case c : {Case{Step::backupWritten, false}, Case{Step::tmpPartial, false}, Case{Step::tmpWritten, false},
                 Case{Step::renamed, true}}) {
    SCOPED_TRACE(static_cast<int>(c.step));
    TempFolder folder;
    const std::string path = folder.file("Backups/p1_latest.json");
    const std::string old = document("old"), fresh = document("new");
    auto linkedWrite = [&path](const std::string& text) {
      const std::string_view all(text);
      const std::size_t third = all.size() / 3;
      return atomic_file::write(path, {all.substr(0, third), all.substr(third, third), all.substr(2 * third)},
                                atomic_file::Previous::link);
    };
    ASSERT_TRUE(linkedWrite(document("older")));
    ASSERT_TRUE(linkedWrite(old));
    EXPECT_EQ(readText(path + ".bak"), document("older"));

    ASSERT_TRUE(killWriteAt(c.step, [&] { linkedWrite(fresh); }));

    EXPECT_EQ(readText(path), c.newContent ? fresh : old);
    EXPECT_EQ(atomic_file::readWithFallback(path, isJson), c.newContent ? fresh : old);
    // Linked only once the new content was complete: before, the .bak is the older one.
    const bool backupMoved = c.step == Step::backupWritten || c.step == Step::renamed;
    EXPECT_EQ(readText(path + ".bak"), backupMoved ? old : document("older"));

    const std::string next = document("next", 10);
    ASSERT_TRUE(linkedWrite(next));
    EXPECT_EQ(readText(path), next);
    EXPECT_EQ(readText(path + ".bak"), c.newContent ? fresh : old);
    // Two files again, not two names of one.
    EXPECT_EQ(fs::hard_link_count(path), 1u);
    EXPECT_EQ(fs::hard_link_count(path + ".bak"), 1u);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

// A rename that fails writes the file in place: a .bak that was the old file itself must
// not be written over with it.
TEST(AtomicFile, AFailedRenameKeepsALinkedBackupOld) {
  TempFolder folder;
  const std::string path = folder.file("Backups/p1_latest.json");
  ASSERT_TRUE(atomic_file::write(path, {"o", "ld"}, atomic_file::Previous::link));
  HookScope hook([](Step step, const std::string&) { return step == Step::rename ? Action::fail : Action::proceed; });
  ASSERT_TRUE(atomic_file::write(path, {"new ", "", "content"}, atomic_file::Previous::link));
  EXPECT_EQ(readText(path), "new content");
  EXPECT_EQ(readText(path + ".bak"), "old");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(AtomicFile, ReadersFallBackToTheBackupThenTheTemporaryFile) {
  TempFolder folder;
  const std::string path = folder.file("shows_index.json");
  ASSERT_TRUE(atomic_file::write(path, R"({"v":1})"));
  EXPECT_FALSE(fs::exists(path + ".bak"));  // the first write has nothing to keep
  ASSERT_TRUE(atomic_file::write(path, R"({"v":2})"));
  EXPECT_EQ(readText(path + ".bak"), R"({"v":1})");

  // A damaged main file with a good backup.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << R"({"v":)";
  EXPECT_EQ(atomic_file::readWithFallback(path, isJson), R"({"v":1})");
  EXPECT_EQ(atomic_file::readWithFallback(path), R"({"v":)");  // without a test, the first that exists

  // Only the temporary file of an interrupted first write.
  fs::remove(path);
  fs::remove(path + ".bak");
  std::ofstream(path + ".tmp") << R"({"v":3})";
  EXPECT_EQ(atomic_file::readWithFallback(path, isJson), R"({"v":3})");
  fs::remove(path + ".tmp");
  EXPECT_EQ(atomic_file::readWithFallback(path, isJson), std::nullopt);
}

TEST(AtomicFile, ALeftoverTemporaryFileIsReplacedAndFoldersAreCreated) {
  TempFolder folder;
  const std::string path = folder.file("a/b/c/file.json");
  fs::create_directories(folder.path() / "a/b/c");
  std::ofstream(path + ".tmp") << "garbage from an interrupted write, longer than the new content";
  ASSERT_TRUE(atomic_file::write(path, "{}"));
  EXPECT_EQ(readText(path), "{}");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  ASSERT_TRUE(atomic_file::write(folder.file("x/y/new.json"), "[]"));
  EXPECT_EQ(readText(folder.file("x/y/new.json")), "[]");
}

TEST(AtomicFile, AFailedRenameFallsBackToCopying) {
  TempFolder folder;
  const std::string path = folder.file("index.json");
  ASSERT_TRUE(atomic_file::write(path, "old"));
  HookScope hook([](Step step, const std::string&) { return step == Step::rename ? Action::fail : Action::proceed; });
  ASSERT_TRUE(atomic_file::write(path, "new content"));
  EXPECT_EQ(readText(path), "new content");
  EXPECT_EQ(readText(path + ".bak"), "old");
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(AtomicFile, AFailedWriteKeepsTheOldContentAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const std::string path = folder.file("index.json");
  ASSERT_TRUE(atomic_file::write(path, "old"));
  {
    HookScope hook(
        [](Step step, const std::string&) { return step == Step::tmpPartial ? Action::fail : Action::proceed; });
    std::string error;
    EXPECT_FALSE(atomic_file::write(path, "new content", &error));
    EXPECT_NE(error.find("index.json.tmp"), std::string::npos) << error;
    EXPECT_EQ(readText(path), "old");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
  ASSERT_TRUE(atomic_file::write(path, "newer"));
  EXPECT_EQ(readText(path), "newer");

  // A folder that cannot be created: its place is taken by a file.
  std::ofstream(folder.file("blocker")) << "x";
  std::string error;
  EXPECT_FALSE(atomic_file::write(folder.file("blocker/sub/file.json"), "{}", &error));
  EXPECT_NE(error.find("blocker"), std::string::npos) << error;
}

// A write that fails before its new content is complete (a full disk at any point of the
// .tmp) leaves the file and its .bak byte for byte as they were, whichever way the .bak is kept.
TEST(AtomicFile, AFailedWriteKeepsTheOlderBackup) {
  for (const auto previous : {atomic_file::Previous::copy, atomic_file::Previous::link}) {
    for (const Step failing : {Step::tmpPartial, Step::tmpWritten}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(previous)) + "/" + std::to_string(static_cast<int>(failing)));
      TempFolder folder;
      const std::string path = folder.file("Playlists/p1/playlist.json");
      const std::string older = document("older"), old = document("old");
      ASSERT_TRUE(atomic_file::write(path, {older}, previous));
      ASSERT_TRUE(atomic_file::write(path, {old}, previous));
      ASSERT_EQ(readText(path + ".bak"), older);
      static Step gFailing;
      gFailing = failing;
      {
        HookScope hook([](Step step, const std::string&) { return step == gFailing ? Action::fail : Action::proceed; });
        EXPECT_FALSE(atomic_file::write(path, {document("new", 10)}, previous));
      }
      EXPECT_EQ(readText(path), old);
      EXPECT_EQ(readText(path + ".bak"), older);
      EXPECT_FALSE(fs::exists(path + ".tmp"));
      EXPECT_FALSE(fs::exists(path + ".bak.tmp"));
    }
  }
}

TEST(AtomicFile, ALostBackupCopyDoesNotStopTheWrite) {
  TempFolder folder;
  const std::string path = folder.file("index.json");
  ASSERT_TRUE(atomic_file::write(path, "old"));
  HookScope hook(
      [](Step step, const std::string&) { return step == Step::backupWritten ? Action::fail : Action::proceed; });
  ASSERT_TRUE(atomic_file::write(path, "new"));
  EXPECT_EQ(readText(path), "new");
  EXPECT_FALSE(fs::exists(path + ".bak"));
}

TEST(AtomicFile, WritesOfOnePathQueueInOrderWithoutHoldingAWorker) {
  TempFolder folder;
  const std::string held = folder.file("held.json");
  const std::string other = folder.file("other.json");
  ThreadPool pool(1);
  corvane::testing::HeldAtomicWrite first(held, "first");

  std::mutex mutex;
  std::vector<std::string> reports;
  auto report = [&](std::string what, std::promise<void>* done) {
    return [&, what, done](bool ok, std::string error) {
      EXPECT_TRUE(ok) << error;
      {
        std::lock_guard guard(mutex);
        reports.push_back(what + "=" + readText(what == "other" ? other : held));
      }
      done->set_value();
    };
  };
  std::promise<void> secondDone;
  std::promise<void> thirdDone;
  std::promise<void> otherDone;
  atomic_file::writeQueued(pool, held, "second", report("second", &secondDone));
  atomic_file::writeQueued(pool, held, "third", report("third", &thirdDone));
  atomic_file::writeQueued(pool, other, "other", report("other", &otherDone));

  // The only worker is free for the other path while the held one is busy: no deadlock here.
  otherDone.get_future().wait();
  EXPECT_TRUE(first.release());
  secondDone.get_future().wait();
  thirdDone.get_future().wait();

  EXPECT_EQ(reports, (std::vector<std::string>{"other=other", "second=second", "third=third"}));
  EXPECT_EQ(readText(held), "third");
  EXPECT_EQ(readText(held + ".bak"), "second");
}

// A job in a path's turn waits behind another writer's write without a worker, writes its
// path from inside the turn it holds, and goes before what was queued after it.
TEST(AtomicFile, AJobInAPathsTurnWaitsWithoutAWorkerAndWritesInItsTurn) {
  TempFolder folder;
  const std::string held = folder.file("held.json");
  const std::string other = folder.file("other.json");
  ThreadPool pool(1);
  corvane::testing::HeldAtomicWrite first(held, "first");

  std::promise<std::string> jobSaw;
  atomic_file::runInTurn(pool, held, [&] {
    const std::string before = readText(held);
    EXPECT_TRUE(atomic_file::write(held, "from the job"));
    jobSaw.set_value(before + " -> " + readText(held));
  });
  std::promise<void> afterDone;
  atomic_file::writeQueued(pool, held, "after", [&](bool ok, std::string) {
    EXPECT_TRUE(ok);
    afterDone.set_value();
  });
  std::promise<void> otherDone;
  atomic_file::runInTurn(pool, other, [&] { otherDone.set_value(); });

  otherDone.get_future().wait();
  EXPECT_TRUE(first.release());
  EXPECT_EQ(jobSaw.get_future().get(), "first -> from the job");
  afterDone.get_future().wait();
  EXPECT_EQ(readText(held), "after");
  EXPECT_EQ(readText(held + ".bak"), "from the job");
}
