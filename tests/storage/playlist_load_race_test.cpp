// Loads that race saves of the same playlist, on real files and the real thread pool. The
// timing of every round differs; what must hold on every round does not: neither the load's
// answer nor the file it leaves behind is ever older than the newest save asked for before
// the load finished.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/async.h"
#include "app/storage/playlist_index.h"
#include "tests/storage/playlist_fixture.h"
#include "tests/storage/playlist_versions.h"

using namespace corvane;
using namespace corvane::testing_support;
namespace versions = corvane::playlist_versions;

namespace {

Task<void> saveVersion(CorvaneStorageService& storage, int version, int& finished) {
  Task<void> saving = storage.savePlaylist("p", versions::cuesOf(version));
  co_await std::move(saving);
  ++finished;
}

// The load's answer, with the newest save asked for at the moment it came.
struct LoadOutcome {
  std::optional<std::vector<SimpleCue>> cues;
  std::string error;
  int newestAskedAtEnd = -1;
  bool done = false;
};

Task<void> loadRecording(CorvaneStorageService& storage, const int& newestAsked, LoadOutcome& out) {
  try {
    Task<std::optional<std::vector<SimpleCue>>> loading = storage.loadPlaylist("p");
    out.cues = co_await std::move(loading);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  out.newestAskedAtEnd = newestAsked;
  out.done = true;
}

class PlaylistLoadRaceTest : public PlaylistFixture {
 protected:
  std::vector<SimpleCue> cuesOnDisk() {
    auto parsed = SimpleCue::parseList(readText(playlistFile("p")));
    if (!parsed) {
      ADD_FAILURE() << "the playlist file does not read: " << readText(playlistFile("p"));
      return {};
    }
    return std::move(parsed).value();
  }
};

TEST_F(PlaylistLoadRaceTest, ALoadNeverAnswersOrLeavesOnDiskAnythingOlderThanTheNewestSaveAskedFor) {
  // Where the load starts among the two saves A and B that follow the empty save: 'L' the
  // load, 'A' and 'B' the saves, 's' one batch of background results handled in between.
  const char* const starts[] = {"LAB", "LsAB", "LssAB", "LsAsB", "ALB", "AsLB", "ABL", "ABsL", "ABssL", "ABsssL"};
  constexpr int kRounds = 200;
  run(storage.baseDirectory());
  int stale = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string start = starts[round % std::size(starts)];
    SCOPED_TRACE("round " + std::to_string(round) + ", " + start);
    const int x = round * versions::kSavesPerRound;
    const int a = x + 2, b = x + 3;
    run(storage.savePlaylist("p", versions::cuesOf(x)));
    run(storage.savePlaylist("p", versions::cuesOf(x + 1)));
    int newestAsked = x + 1;

    int finished = 0;
    LoadOutcome load;
    int saves = 0;
    bool loading = false;
    for (char action : start) {
      if (action == 'L') {
        loading = true;
        spawn(loadRecording(storage, newestAsked, load));
      } else if (action == 's') {
        // Only while something is in flight: otherwise nothing would ever arrive.
        loop.runUntilIdle();
        if (finished < saves || (loading && !load.done)) {
          ASSERT_TRUE(loop.waitForExternal(std::chrono::seconds(20)));
        }
      } else {
        newestAsked = action == 'A' ? a : b;
        ++saves;
        spawn(saveVersion(storage, newestAsked, finished));
      }
    }
    pumpUntil([&] { return load.done && finished == 2; });

    ASSERT_EQ(load.error, "");
    ASSERT_TRUE(load.cues.has_value());
    const auto answered = versions::versionWithin(*load.cues, load.newestAskedAtEnd, b);
    EXPECT_TRUE(answered.has_value()) << "the load answered " << versions::describe(*load.cues) << " after save v"
                                      << load.newestAskedAtEnd << " was asked for";
    const auto onDisk = cuesOnDisk();
    EXPECT_TRUE(versions::isVersion(onDisk, b)) << "the file holds " << versions::describe(onDisk);
    EXPECT_EQ(storage.pendingWriteCount(), 0u);
    if (!answered || !versions::isVersion(onDisk, b)) ++stale;
    if (stale > 3) FAIL() << "stopped after " << stale << " stale rounds";
  }
}

Task<void> loadIndexRecording(CorvaneStorageService& storage, const bool& saveAsked, std::optional<PlaylistIndex>& out,
                              bool& saveAskedAtEnd) {
  Task<PlaylistIndex> loading = storage.loadPlaylistIndex();
  out = co_await std::move(loading);
  saveAskedAtEnd = saveAsked;
}

Task<void> saveIndex(CorvaneStorageService& storage, bool& done) {
  PlaylistNames playlists;
  playlists.set("c", "Chosen");
  Task<void> saving = storage.savePlaylistIndex("c", std::move(playlists));
  co_await std::move(saving);
  done = true;
}

TEST_F(PlaylistLoadRaceTest, TheIndexRepairNeverSavesOverASaveOfTheIndexAskedForMeanwhile) {
  // Each load finds an unlisted playlist folder and saves the repaired index, while the user
  // saves an index of their own at a different moment of every round.
  constexpr int kRounds = 60;
  run(storage.baseDirectory());
  writeText(playlistFile("a"), "[]");
  writeText(playlistFile("b"), "[]");
  const fs::path index = data() / "playlists_index.json";
  for (int round = 0; round < kRounds; ++round) {
    const int steps = round % 6;
    SCOPED_TRACE("round " + std::to_string(round) + ", save after " + std::to_string(steps) + " steps");
    run(storage.savePlaylistIndex("a", [] {
      PlaylistNames n;
      n.set("a", "A");
      return n;
    }()));
    std::optional<PlaylistIndex> loaded;
    bool saveAsked = false, saveAskedAtEnd = false, saved = false;
    spawn(loadIndexRecording(storage, saveAsked, loaded, saveAskedAtEnd));
    for (int i = 0; i < steps && !loaded; ++i) {
      loop.runUntilIdle();
      if (!loaded) {
        ASSERT_TRUE(loop.waitForExternal(std::chrono::seconds(20)));
      }
    }
    saveAsked = true;
    spawn(saveIndex(storage, saved));
    pumpUntil([&] { return loaded.has_value() && saved; });

    // The user's choice stands on disk, repaired at most (the folders "a" and "b" added).
    auto onDisk = playlist_index_json::decode(readText(index));
    ASSERT_TRUE(onDisk.has_value()) << readText(index);
    EXPECT_EQ(onDisk->activeId, "c") << readText(index);
    EXPECT_TRUE(onDisk->playlists.contains("c")) << readText(index);
    if (saveAskedAtEnd) {
      EXPECT_EQ(loaded->activeId, "c");
      EXPECT_TRUE(loaded->playlists.contains("c"));
    }
  }
}

// What a killed child said before it died: the newest save it asked for and the newest it
// saw done (-1: none).
struct ChildReport {
  int newestAsked = -1;
  int newestDone = -1;
  int lines = 0;
};

void takeLines(std::string& pending, ChildReport& report) {
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    const std::string line = pending.substr(0, end);
    if (line.size() < 3) continue;
    const int version = std::stoi(line.substr(2));
    (line[0] == 'a' ? report.newestAsked : report.newestDone) = version;
    ++report.lines;
  }
}

// Runs the child over `documents`, kills it with SIGKILL once it has said `lines` lines, and
// reads what it said up to its death.
::testing::AssertionResult runAndKill(const std::string& documents, int lines, ChildReport& report) {
  int fds[2];
  if (::pipe(fds) != 0) return ::testing::AssertionFailure() << "pipe";
  const pid_t child = ::fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork";
  if (child == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(CORVANE_PLAYLIST_RACE_CHILD, CORVANE_PLAYLIST_RACE_CHILD, documents.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string pending;
  bool killed = false;
  char buffer[4096];
  for (;;) {
    if (!killed && report.lines >= lines) {
      ::kill(child, SIGKILL);
      killed = true;
    }
    pollfd readable{fds[0], POLLIN, 0};
    if (::poll(&readable, 1, 20'000) != 1) {
      ::kill(child, SIGKILL);
      killed = true;
      break;
    }
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the child is gone and everything it said has been read
    pending.append(buffer, static_cast<std::size_t>(n));
    takeLines(pending, report);
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
    return ::testing::AssertionFailure() << "the child ended on its own with status " << status << " after "
                                         << report.lines << " lines";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PlaylistLoadRaceTest, AfterAKillMidRaceTheFileIsOneCompleteSaveAndALoadRestoresNothingOlder) {
  // Each run is killed at another point of its rounds (a round says 8 lines).
  constexpr int kKills = 10;
  for (int attempt = 0; attempt < kKills; ++attempt) {
    const int lines = 5 + attempt * 9;
    SCOPED_TRACE("killed after " + std::to_string(lines) + " lines");
    fs::remove_all(data());
    ChildReport report;
    ASSERT_TRUE(runAndKill(documents.path().string(), lines, report));
    ASSERT_GE(report.newestDone, 0);

    // Whatever instant the kill hit, the file is one whole save, not older than the newest
    // save that was done, and no newer than the newest asked for.
    auto parsed = SimpleCue::parseList(readText(playlistFile("p")));
    ASSERT_TRUE(parsed) << readText(playlistFile("p"));
    const auto onDisk = versions::versionWithin(parsed.value(), report.newestDone, report.newestAsked);
    EXPECT_TRUE(onDisk.has_value()) << "the file holds " << versions::describe(parsed.value()) << " after save v"
                                    << report.newestDone << " was done";

    auto loaded = run(storage.loadPlaylist("p"));
    ASSERT_TRUE(loaded.has_value());
    const auto answered = versions::versionWithin(*loaded, report.newestDone, report.newestAsked);
    EXPECT_TRUE(answered.has_value()) << "the load answered " << versions::describe(*loaded) << " after save v"
                                      << report.newestDone << " was done";
    auto after = SimpleCue::parseList(readText(playlistFile("p")));
    ASSERT_TRUE(after);
    EXPECT_EQ(versions::versionWithin(after.value(), report.newestDone, report.newestAsked), answered);
  }
}

}  // namespace
