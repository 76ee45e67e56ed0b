// Every journalled operation of the show library, stopped at each of its file steps: by a
// simulated crash (the step does not happen, or a write is cut in half), by the system
// refusing the step (ENOSPC, EACCES), and by a real SIGKILL of a child process. Whatever the
// step, the next start finds the library as it was before the operation or as it is after
// it, the journal gone, and a second start writes nothing. A crash during that recovery is
// swept too: the start after it still gets there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/library/faulty_file_system.h"
#include "tests/library/library_graph.h"

extern char** environ;

using namespace corvane;
using namespace corvane::testing;

namespace {

using Operation = std::function<Task<void>(LibraryGraph&)>;

// The show manager screen's pattern around a journal: the in-memory state is put back and the
// journal rolled back when any step fails.
Task<void> underJournal(LibraryGraph& g, Task<PlaylistCommit> opening,
                        std::function<Task<void>(PlaylistCommit&)> body) {
  const ShowManagerSnapshot before = g.shows.snapshot();
  PlaylistCommit commit = co_await std::move(opening);
  std::exception_ptr failure;
  try {
    Task<void> changing = body(commit);
    co_await std::move(changing);
    Task<void> committing = commit.commit();
    co_await std::move(committing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  g.shows.restoreSnapshot(before);
  Task<void> rolling = commit.rollback();
  co_await std::move(rolling);
  std::rethrow_exception(failure);
}

PlaylistNames namesWithout(const LibraryGraph& g, const std::string& id) {
  PlaylistNames names = g.playlistNamesOnDisk();
  names.remove(id);
  return names;
}

// In the turns of the operation's commit, as the screen's steps run in its action's.
Task<void> saveIndexWithout(LibraryGraph& g, std::string id, const TurnHold* held) {
  Task<void> flushing = g.shows.flush(held);
  co_await std::move(flushing);
  Task<void> saving = g.safety.files().savePlaylistIndex(std::string("p1"), namesWithout(g, id));
  co_await std::move(saving);
}

// A show reset: p1 stays, p2 goes to the trash under the playlist index commit, all in the
// turns the reset takes before its first step.
Task<void> resetShow(LibraryGraph& g) {
  Task<TurnHold> taking = g.storage.turns().take({TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal(),
                                                  TurnKey::playlist("p1"), TurnKey::playlist("p2")});
  const TurnHold turns = co_await std::move(taking);
  const TurnHold* held = &turns;
  Task<PlaylistCommit> opening = g.safety.beginPlaylistIndexCommit("p1", held);
  std::function<Task<void>(PlaylistCommit&)> body = [&g, held](PlaylistCommit& commit) -> Task<void> {
    std::optional<PlaylistCommit> transaction = commit;
    Task<PlaylistTrashEntry> trashing = g.safety.moveToTrash("P2", "p2", {"s1"}, {"s1"}, PlaylistTrashOrigin::act, 1,
                                                             std::string("S1"), transaction, held);
    co_await std::move(trashing);
    g.shows.setShowPlaylists("s1", {"p1"});
    Task<void> saving = saveIndexWithout(g, "p2", held);
    co_await std::move(saving);
  };
  Task<void> running = underJournal(g, std::move(opening), std::move(body));
  co_await std::move(running);
}

// A show merge: p2 goes into p1 as an act, then to the trash under the same commit.
Task<void> mergeShow(LibraryGraph& g) {
  Task<PlaylistCommit> opening = g.safety.consolidateShow({"p1", "p2"}, {{"p1", "P1"}, {"p2", "P2"}});
  std::function<Task<void>(PlaylistCommit&)> body = [&g](PlaylistCommit& commit) -> Task<void> {
    std::optional<PlaylistCommit> transaction = commit;
    Task<PlaylistTrashEntry> trashing =
        g.safety.moveToTrash("P2", "p2", {"s1"}, {"s1"}, PlaylistTrashOrigin::act, 1, std::string("S1"), transaction);
    co_await std::move(trashing);
    g.shows.setShowPlaylists("s1", {"p1"});
    Task<void> saving = saveIndexWithout(g, "p2", commit.turns());
    co_await std::move(saving);
  };
  Task<void> running = underJournal(g, std::move(opening), std::move(body));
  co_await std::move(running);
}

// A show duplicate: both playlists copied, a new show holding the copies.
Task<void> duplicateShow(LibraryGraph& g) {
  Task<PlaylistCommit> opening = g.safety.copyPlaylists({{"p1", "pl_copy_1"}, {"p2", "pl_copy_2"}});
  std::function<Task<void>(PlaylistCommit&)> body = [&g](PlaylistCommit& commit) -> Task<void> {
    g.shows.duplicateShow(*g.shows.activeShow(), "S1 copy", {"pl_copy_1", "pl_copy_2"});
    Task<void> flushing = g.shows.flush(commit.turns());
    co_await std::move(flushing);
    PlaylistNames names = g.playlistNamesOnDisk();
    names.set("pl_copy_1", "P1 copy");
    names.set("pl_copy_2", "P2 copy");
    Task<void> saving = g.safety.files().savePlaylistIndex(std::string("p1"), names);
    co_await std::move(saving);
  };
  Task<void> running = underJournal(g, std::move(opening), std::move(body));
  co_await std::move(running);
}

// An act dropped on another playlist: committed at once.
Task<void> moveActToEmptyPlaylist(LibraryGraph& g) {
  Task<PlaylistCommit> opening = g.safety.moveAct(1, "p4", "p1");
  std::function<Task<void>(PlaylistCommit&)> body = [](PlaylistCommit&) -> Task<void> { co_return; };
  Task<void> running = underJournal(g, std::move(opening), std::move(body));
  co_await std::move(running);
}

struct Scenario {
  const char* name;
  Operation operation;
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"show move", [](LibraryGraph& g) { return g.shows.moveShow("s1", 2); }},
      {"playlist reorder", [](LibraryGraph& g) { return g.shows.reorderPlaylistsSafely("s1", 0, 2); }},
      {"trash under a playlist index commit", resetShow},
      {"merge", mergeShow},
      {"copy", duplicateShow},
      {"act move", moveActToEmptyPlaylist},
  };
  return all;
}

// The library every run starts from: three shows over four playlists with their media, one of
// them saved empty, everything saved by the library itself so that a load writes nothing.
void prepareLibrary(const fs::path& documents) {
  LibraryGraph g(documents);
  auto cues = [](const std::string& text) { return SimpleCue::parseList(text).value(); };
  writeText(g.playlist("p1") / "media" / "a.mp3", "sound a");
  writeText(g.playlist("p2") / "media" / "b.mp3", "sound b");
  const std::vector<std::pair<std::string, std::string>> playlists = {
      {"p1", cueList({dividerCue("A1", "One"), audioCue("a", "media/a.mp3"), dividerCue("A2", "Two"),
                      audioCue("a2", "media/a.mp3"), waitCue("w2")})},
      {"p2", cueList({audioCue("b", "media/b.mp3")})},
      {"p3", cueList({waitCue("w3")})},
      {"p4", "[]"},
  };
  for (const auto& [id, text] : playlists) ASSERT_EQ(g.run(g.safety.files().savePlaylist(id, cues(text))), "");
  PlaylistNames names{{"p1", "P1"}, {"p2", "P2"}, {"p3", "P3"}, {"p4", "P4"}};
  ASSERT_EQ(g.run(g.safety.files().savePlaylistIndex(std::string("p1"), names)), "");
  writeText(g.data() / "shows_index.json",
            R"({"version":2,"active_show_id":"s1","shows":[)"
            R"({"id":"s1","name":"S1","playlist_ids":["p1","p2"],"created_at":"2024-03-01T20:00:00.000","notes":""},)"
            R"({"id":"s2","name":"S2","playlist_ids":["p3"],"created_at":"2024-03-01T20:00:00.000","notes":""},)"
            R"({"id":"s3","name":"S3","playlist_ids":["p4"],"created_at":"2024-03-01T20:00:00.000","notes":""}]})");
  ASSERT_EQ(g.load("p1"), "");
  ASSERT_EQ(g.run(g.shows.flush()), "");
}

void copyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// What every run checks once the library has been started again after a stop.
void expectRecovered(const fs::path& documents, const LibraryState& before, const LibraryState& after,
                     const std::string& where) {
  SCOPED_TRACE(where);
  {
    LibraryGraph next(documents);
    ASSERT_EQ(next.load("p1"), "");
    EXPECT_FALSE(next.shows.status().state().savesBlocked());
  }
  const LibraryState state = captureState(documents / "CorvaneData");
  EXPECT_TRUE(state == before || state == after) << "before:\n"
                                                 << difference(state, before) << "after:\n"
                                                 << difference(state, after);
  EXPECT_FALSE(fs::exists(documents / "CorvaneData" / "Transactions" / "show_data.json"));
  EXPECT_FALSE(fs::exists(documents / "CorvaneData" / "Transactions" / "show_data.json.tmp"));
  FaultyFileSystem counting;
  LibraryGraph second(documents, &counting);
  ASSERT_EQ(second.load("p1"), "");
  EXPECT_EQ(counting.changes(), 0) << (counting.log().empty() ? "" : counting.log().front());
}

class CrashSweep : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    prepareLibrary(origin.path());
    before = captureState(origin.path() / "CorvaneData");
    FaultyFileSystem counting;
    {
      copyTree(origin.path(), work.path());
      LibraryGraph g(work.path(), &counting);
      ASSERT_EQ(g.load("p1"), "");
      ASSERT_EQ(counting.changes(), 0) << "the prepared library is not at rest";
      ASSERT_EQ(g.run(operation()(g)), "");
    }
    steps = counting.changes();
    for (int step = 1; step <= steps; ++step) writes.push_back(counting.wasWrite(step));
    after = captureState(work.path() / "CorvaneData");
    ASSERT_NE(before, after);
    ASSERT_GT(steps, 0);
    // Undisturbed, the change stands at the next start: it is never rolled back later.
    expectRecovered(work.path(), after, after, name() + " undisturbed");
  }
  const Operation& operation() const { return scenarios()[GetParam()].operation; }
  std::string name() const { return scenarios()[GetParam()].name; }

  // Runs the operation on a fresh copy of the library with the given faults armed.
  std::string runWith(FaultyFileSystem& files) {
    copyTree(origin.path(), work.path());
    LibraryGraph g(work.path(), &files);
    EXPECT_EQ(g.load("p1"), "");
    return g.run(operation()(g));
  }

  TempFolder origin;
  TempFolder work;
  LibraryState before;
  LibraryState after;
  int steps = 0;
  std::vector<bool> writes;  // per step of the undisturbed run: whether it wrote a file
};

TEST_P(CrashSweep, CrashAtAnyStepRecoversToBeforeOrAfter) {
  for (int step = 1; step <= steps; ++step) {
    for (const bool tear : {false, true}) {
      if (tear && !writes[static_cast<std::size_t>(step - 1)]) continue;  // only a write can be cut in half
      FaultyFileSystem files;
      if (tear) {
        files.tearAt(step);
      } else {
        files.crashAt(step);
      }
      runWith(files);
      ASSERT_TRUE(files.crashed()) << name() << " step " << step;
      expectRecovered(
          work.path(), before, after,
          name() + (tear ? " torn at " : " crashed at ") + std::to_string(step) + ": " + files.log().back());
      if (HasFatalFailure()) return;
    }
  }
}

// Every step of the recovery is crashed for the operation's crash that leaves it the most to
// do (the longest recovery); for every other crash of the operation, the first, a middle and
// the last step of its recovery. That keeps the sweep to seconds while every kind of step a
// recovery takes is stopped at least once.
TEST_P(CrashSweep, CrashDuringRecoveryStillConverges) {
  const fs::path crashed = origin.path().parent_path() / (work.path().filename().string() + "-crashed");
  auto crashOperationAt = [&](int step) {
    FaultyFileSystem files;
    files.crashAt(step);
    runWith(files);
    copyTree(work.path(), crashed);
  };
  std::vector<int> recoverySteps(static_cast<std::size_t>(steps) + 1, 0);
  int longest = 1;
  for (int step = 1; step <= steps; ++step) {
    crashOperationAt(step);
    FaultyFileSystem counting;
    {
      LibraryGraph g(work.path(), &counting);
      g.load("p1");
    }
    recoverySteps[static_cast<std::size_t>(step)] = counting.changes();
    if (counting.changes() > recoverySteps[static_cast<std::size_t>(longest)]) longest = step;
  }
  for (int step = 1; step <= steps; ++step) {
    const int total = recoverySteps[static_cast<std::size_t>(step)];
    if (total == 0) continue;
    std::vector<int> stops;
    if (step == longest) {
      for (int again = 1; again <= total; ++again) stops.push_back(again);
    } else {
      stops = {1, (total + 1) / 2, total};
    }
    crashOperationAt(step);
    for (const int again : stops) {
      copyTree(crashed, work.path());
      {
        FaultyFileSystem recovering;
        recovering.crashAt(again);
        LibraryGraph g(work.path(), &recovering);
        EXPECT_NE(g.load("p1"), "");
      }
      expectRecovered(work.path(), before, after,
                      name() + " crashed at " + std::to_string(step) + ", its recovery at " + std::to_string(again));
      if (HasFatalFailure()) break;
    }
    if (HasFatalFailure()) break;
  }
  fs::remove_all(crashed);
  RecordProperty("operation_steps", steps);
  RecordProperty("longest_recovery_steps", recoverySteps[static_cast<std::size_t>(longest)]);
}

// A refused step fails the operation, which puts the library back at once: no start is
// needed, and the library in memory agrees with the disk.
TEST_P(CrashSweep, RefusedStepLeavesTheLibraryAsItWas) {
  for (int step = 1; step <= steps; ++step) {
    FaultyFileSystem files;
    files.failAt(step, step % 2 ? ENOSPC : EACCES);
    copyTree(origin.path(), work.path());
    std::vector<std::string> inMemory;
    std::string error;
    {
      LibraryGraph g(work.path(), &files);
      ASSERT_EQ(g.load("p1"), "");
      error = g.run(operation()(g));
      for (const auto& show : g.shows.shows()) inMemory.push_back(show.toJson().dump());
    }
    const LibraryState state = captureState(work.path() / "CorvaneData");
    SCOPED_TRACE(name() + " refused at " + std::to_string(step) + ": " +
                 files.log()[static_cast<std::size_t>(step - 1)]);
    EXPECT_TRUE(error.empty() ? state == after : state == before) << error << "\n"
                                                                  << difference(state, error.empty() ? after : before);
    EXPECT_FALSE(fs::exists(work.path() / "CorvaneData" / "Transactions" / "show_data.json"));
    // A refused removal of a staging folder leaves it for the next start, which removes it
    // and touches nothing else; the start after that writes nothing.
    const bool stagingLeft = files.log()[static_cast<std::size_t>(step - 1)].find("/.staging") != std::string::npos;
    if (stagingLeft) {
      FaultyFileSystem sweeping;
      LibraryGraph next(work.path(), &sweeping);
      ASSERT_EQ(next.load("p1"), "");
      for (const auto& entry : sweeping.log()) {
        EXPECT_TRUE(entry.find("/.staging") != std::string::npos || entry.rfind("sync ", 0) == 0) << entry;
      }
    }
    FaultyFileSystem counting;
    LibraryGraph next(work.path(), &counting);
    ASSERT_EQ(next.load("p1"), "");
    EXPECT_EQ(counting.changes(), 0);
    std::vector<std::string> onDisk;
    for (const auto& show : next.shows.shows()) onDisk.push_back(show.toJson().dump());
    EXPECT_EQ(inMemory, onDisk);
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSweep, ::testing::Range<std::size_t>(0, scenarios().size()));

// --- a real crash: the operation runs in a child process that is killed with SIGKILL ---

constexpr const char* kChildVariable = "CORVANE_LIBRARY_KILL_CHILD";

// In the child: runs one operation over the given folder and stops dead at the given step,
// telling the parent through the pipe; the parent kills it there.
TEST(LibraryKillChild, RunsOneOperationUntilKilled) {
  const char* spec = std::getenv(kChildVariable);
  if (!spec) GTEST_SKIP() << "runs only as the child of a kill test";
  std::size_t scenario = 0;
  int step = 0;
  int fd = -1;
  char documents[4096] = {};
  ASSERT_EQ(std::sscanf(spec, "%zu|%d|%d|%4095[^\n]", &scenario, &step, &fd, documents), 4);
  FaultyFileSystem files(LibraryFileSystem::real());
  files.onChange([step, fd](int n, const std::string&) {
    if (n != step) return;
    const char byte = 1;
    (void)::write(fd, &byte, 1);
    for (;;) ::pause();
  });
  LibraryGraph g(documents, &files);
  ASSERT_EQ(g.load("p1"), "");
  g.run(scenarios()[scenario].operation(g));
  ::_exit(3);  // the step was never reached
}

::testing::AssertionResult killAt(std::size_t scenario, int step, const fs::path& documents) {
  int fds[2];
  if (::pipe(fds) != 0) return ::testing::AssertionFailure() << "pipe";
  const std::string variable = std::string(kChildVariable) + "=" + std::to_string(scenario) + "|" +
                               std::to_string(step) + "|" + std::to_string(fds[1]) + "|" + documents.string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  std::string filter = "--gtest_filter=LibraryKillChild.RunsOneOperationUntilKilled";
  std::string self = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
    return ::testing::AssertionFailure() << "spawn";
  }
  ::close(fds[1]);
  pollfd ready{fds[0], POLLIN, 0};
  const bool reached = ::poll(&ready, 1, 60'000) == 1 && (ready.revents & POLLIN);
  char byte = 0;
  const bool told = reached && ::read(fds[0], &byte, 1) == 1;
  ::close(fds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!told) return ::testing::AssertionFailure() << "the child never reached step " << step;
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return ::testing::AssertionFailure() << "not killed";
  return ::testing::AssertionSuccess();
}

TEST(LibraryKill, KilledOperationRecoversToBeforeOrAfter) {
  for (const std::size_t scenario : {std::size_t{0}, std::size_t{5}}) {
    TempFolder origin;
    TempFolder work;
    prepareLibrary(origin.path());
    const LibraryState before = captureState(origin.path() / "CorvaneData");
    FaultyFileSystem counting;
    copyTree(origin.path(), work.path());
    {
      LibraryGraph g(work.path(), &counting);
      ASSERT_EQ(g.load("p1"), "");
      ASSERT_EQ(g.run(scenarios()[scenario].operation(g)), "");
    }
    const LibraryState after = captureState(work.path() / "CorvaneData");
    const int steps = counting.changes();
    int journalsLeft = 0;
    for (const int step : {1 + steps / 4, steps / 2, (3 * steps) / 4, steps}) {
      copyTree(origin.path(), work.path());
      ASSERT_TRUE(killAt(scenario, step, work.path()));
      journalsLeft += fs::exists(work.path() / "CorvaneData" / "Transactions" / "show_data.json");
      expectRecovered(work.path(), before, after,
                      std::string(scenarios()[scenario].name) + " killed at step " + std::to_string(step));
    }
    // The kills came in the middle of the operation, not before or after it.
    EXPECT_GT(journalsLeft, 0) << scenarios()[scenario].name;
  }
}

}  // namespace
