// The show library's journalled changes in a library of 50 shows x 20 playlists, on the
// machine's real file system with every flush: a show move, a checked playlist reorder, an
// act moved between two playlists, and the recovery of a journal an interrupted run left
// (alone, and as part of the whole start).
// The backup revision goes to a real preference file, as in the product.
//
// Each case also reports how long the loop thread was busy at a stretch while the operation
// ran ("loop_max_stall_ms"): the longest time a GO pressed meanwhile would have waited.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "app/foundation/debug_print.h"
#include "app/library/act_manager_service.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/library/library_file_system.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_manager_service.h"
#include "app/library/stamp_clock.h"
#include "app/storage/corvane_storage_service.h"
#include "base/async.h"
#include "platform/prefs/json_preference_store.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int kShows = 50;
constexpr int kPlaylistsPerShow = 20;

using Clock = std::chrono::steady_clock;

// A loop that times every callback it runs: each is a stretch the loop thread could not
// answer anything else. Timers are kept but never fire (the cases flush, never wait).
class StallLoop final : public Loop {
 public:
  void post(std::function<void()> fn) override { _posted.push_back(std::move(fn)); }
  Timer after(Millis, std::function<void()> fn) override {
    _timers[++_next] = std::move(fn);
    return Timer(this, _next);
  }
  Timer every(Millis delay, std::function<void()> fn) override { return after(delay, std::move(fn)); }
  void cancel(TimerId id) override { _timers.erase(id); }
  bool isActive(TimerId id) const override { return _timers.count(id) > 0; }
  Millis now() const override { return 0; }
  Millis wallNow() const override { return 1'700'000'000'000; }
  void postFromAnyThread(std::function<void()> fn) override {
    {
      std::lock_guard lock(_mutex);
      _external.push_back(std::move(fn));
    }
    _cv.notify_all();
  }

  void runUntilIdle() {
    for (;;) {
      std::deque<std::function<void()>> batch;
      {
        std::lock_guard lock(_mutex);
        batch.swap(_external);
      }
      while (!_posted.empty()) {
        batch.push_back(std::move(_posted.front()));
        _posted.pop_front();
      }
      if (batch.empty()) return;
      for (auto& fn : batch) {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        fn();
        _maxStall = std::max(_maxStall, Clock::now() - start);
        _maxCpuMs = std::max(_maxCpuMs, threadCpuMs() - cpuStart);
      }
    }
  }
  void waitForExternal() {
    std::unique_lock lock(_mutex);
    _cv.wait_for(lock, std::chrono::seconds(30), [this] { return !_external.empty(); });
  }
  double takeMaxStallMs() {
    const double ms = std::chrono::duration<double, std::milli>(_maxStall).count();
    _maxStall = {};
    return ms;
  }
  // The most processor time the loop thread spent in one callback: the stall without the
  // time the machine gave to other processes meanwhile.
  double takeMaxCpuMs() {
    const double ms = _maxCpuMs;
    _maxCpuMs = 0;
    return ms;
  }
  static double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }

 private:
  std::deque<std::function<void()>> _posted;
  std::map<TimerId, std::function<void()>> _timers;
  TimerId _next = 0;
  std::mutex _mutex;
  std::condition_variable _cv;
  std::deque<std::function<void()>> _external;
  Clock::duration _maxStall{};
  double _maxCpuMs = 0;
};

std::string playlistId(int show, int playlist) {
  return "pl_" + std::to_string(show) + "_" + std::to_string(playlist);
}

// The library on disk, written once for all cases.
struct Place {
  fs::path documents;
  Place() {
    std::string pattern = (fs::temp_directory_path() / "corvane-library-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    documents = pattern;
    const fs::path data = documents / "CorvaneData";
    std::string shows;
    std::string index = "{\"activeId\":\"" + playlistId(0, 0) + "\",\"playlists\":{";
    for (int s = 0; s < kShows; ++s) {
      std::string ids;
      for (int p = 0; p < kPlaylistsPerShow; ++p) {
        const std::string id = playlistId(s, p);
        ids += (p ? ",\"" : "\"") + id + "\"";
        index += (s || p ? ",\"" : "\"") + id + "\":\"Playlist " + id + "\"";
        fs::create_directories(data / "Playlists" / id);
        // Two acts of five cues each.
        std::string cues = "[";
        for (int c = 0; c < 10; ++c) {
          const std::string n = std::to_string(c) + "_" + id;
          if (c) cues += ",";
          if (c % 5 == 0) cues += R"({"id":"act)" + n + R"(","type":"actDivider","title":"Act","path":""},)";
          cues += R"({"id":"c)" + n + R"(","type":"wait","title":"Wait","path":""})";
        }
        std::ofstream(data / "Playlists" / id / "playlist.json") << cues << "]";
      }
      shows += (s ? "," : "") + std::string(R"({"id":"show_)") + std::to_string(s) + R"(","name":"Show )" +
               std::to_string(s) + R"(","playlist_ids":[)" + ids +
               R"(],"created_at":"2024-03-01T20:00:00.000","notes":""})";
    }
    std::ofstream(data / "playlists_index.json") << index << "}}";
    std::ofstream(data / "shows_index.json") << R"({"version":2,"active_show_id":"show_0","shows":[)" << shows << "]}";
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(documents, ec);
  }
};

Place& place() {
  static Place p;
  return p;
}

PlaylistNames playlistNames() {
  PlaylistNames names;
  for (int s = 0; s < kShows; ++s) {
    for (int p = 0; p < kPlaylistsPerShow; ++p) names.set(playlistId(s, p), "Playlist " + playlistId(s, p));
  }
  return names;
}

// One start of the application over the bench library.
struct Graph {
  StallLoop loop;
  std::shared_ptr<JsonPreferenceStore> prefs =
      std::make_shared<JsonPreferenceStore>((place().documents / "prefs.json").string());
  CorvaneBackupStatusService backup{loop, prefs};
  CorvaneStorageService storage{loop, [] { return place().documents.string(); }};
  StampClock clock{loop};
  LibraryIo io{&LibraryFileSystem::real(), &backup, &clock, nullptr};
  ActManagerService acts{loop, &clock};
  ShowManagerService shows{loop, storage, &backup, io, &acts};

  Graph() { storage.setBackupStatusService(&backup); }

  // Runs the task to its end; false when it failed.
  bool run(Task<void> task) {
    bool done = false;
    bool ok = false;
    detail::runDetached(std::move(task), [&](std::exception_ptr e) {
      ok = !e;
      done = true;
    });
    loop.runUntilIdle();
    while (!done) {
      loop.waitForExternal();
      loop.runUntilIdle();
    }
    return ok;
  }
  bool load() { return run(shows.load(playlistId(0, 0), playlistNames())); }
};

// Runs one change per iteration (its task made by `change` from the iteration's number) and
// reports the loop's longest stretch, in time and in processor time.
template <typename Change>
void measure(benchmark::State& state, Graph& g, const char* what, Change change) {
  g.loop.takeMaxStallMs();
  g.loop.takeMaxCpuMs();
  double stall = 0;
  double cpu = 0;
  int i = 0;
  for (auto _ : state) {
    if (!g.run(change(i))) state.SkipWithError(what);
    stall = std::max(stall, g.loop.takeMaxStallMs());
    cpu = std::max(cpu, g.loop.takeMaxCpuMs());
    ++i;
  }
  state.counters["loop_max_stall_ms"] = stall;
  state.counters["loop_max_cpu_ms"] = cpu;
}

void BM_JournalledShowMove(benchmark::State& state) {
  Graph g;
  if (!g.load()) state.SkipWithError("load failed");
  measure(state, g, "move failed",
          [&g](int i) { return g.shows.moveShow("show_" + std::to_string(i % kShows), (i * 7) % kShows); });
}

void BM_PlaylistReorderSafely(benchmark::State& state) {
  Graph g;
  if (!g.load()) state.SkipWithError("load failed");
  measure(state, g, "reorder failed", [&g](int i) {
    return g.shows.reorderPlaylistsSafely("show_" + std::to_string(i % kShows), 0, kPlaylistsPerShow);
  });
}

Task<void> moveAndCommit(ShowDataSafetyService& safety, std::string from, std::string to) {
  Task<PlaylistCommit> writing = safety.moveAct(0, std::move(to), std::move(from));
  PlaylistCommit commit = co_await std::move(writing);
  Task<void> committing = commit.commit();
  co_await std::move(committing);
}

// An act moved from the first playlist of a show to its second and back, each move
// committed: the journalled write of both playlists.
void BM_JournalledActMove(benchmark::State& state) {
  Graph g;
  if (!g.load()) state.SkipWithError("load failed");
  ShowDataSafetyService safety(g.storage, g.acts, g.io);
  measure(state, g, "act move failed", [&safety](int i) {
    const int show = (i / 2) % kShows;
    return moveAndCommit(safety, playlistId(show, i % 2), playlistId(show, 1 - i % 2));
  });
}

// Leaves the journal of a show move that never committed: the index already rewritten, the
// journal still on disk, as a crash after the write leaves them.
void leavePendingJournal() {
  Graph g;
  auto interrupted = [&g]() -> Task<void> {
    ShowDataSafetyService safety(g.storage, g.acts, g.io);
    Task<PlaylistCommit> opening = safety.beginShowIndexCommit();
    PlaylistCommit commit = co_await std::move(opening);
    g.shows.reorderPlaylists("show_0", 0, kPlaylistsPerShow);
    // Written directly: the commit holds the index's turn, which a flush would wait for.
    Task<LibraryLayout> resolving = safety.files().layout();
    const LibraryLayout layout = co_await std::move(resolving);
    Task<void> writing = safety.files().write(layout.showsIndex(), g.shows.toIndexJson(), file_steps::Previous::keep);
    co_await std::move(writing);
  };
  if (!g.load() || !g.run(interrupted())) std::abort();
}

void BM_RecoveryOfAPendingJournal(benchmark::State& state) {
  double stall = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    leavePendingJournal();
    auto g = std::make_unique<Graph>();
    ShowDataSafetyService safety(g->storage, g->acts, g->io);
    state.ResumeTiming();
    if (!g->run(safety.recoverPendingJournal())) state.SkipWithError("recovery failed");
    stall = std::max(stall, g->loop.takeMaxStallMs());
    cpu = std::max(cpu, g->loop.takeMaxCpuMs());
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.counters["loop_max_stall_ms"] = stall;
  state.counters["loop_max_cpu_ms"] = cpu;
}

// The whole start: the recovery, the index read, the scan of the 1000 playlist folders.
void BM_LoadWithAPendingJournal(benchmark::State& state) {
  double stall = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    leavePendingJournal();
    auto g = std::make_unique<Graph>();
    state.ResumeTiming();
    if (!g->load()) state.SkipWithError("load failed");
    stall = std::max(stall, g->loop.takeMaxStallMs());
    cpu = std::max(cpu, g->loop.takeMaxCpuMs());
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.counters["loop_max_stall_ms"] = stall;
  state.counters["loop_max_cpu_ms"] = cpu;
}

}  // namespace

BENCHMARK(BM_JournalledShowMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaylistReorderSafely)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JournalledActMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecoveryOfAPendingJournal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWithAPendingJournal)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // The delivered build's printer: the library's trace lines cost nothing there.
  setDebugPrinter(silentDebugPrint);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
