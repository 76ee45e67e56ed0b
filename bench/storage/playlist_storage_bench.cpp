// Loading and saving a playlist of 10,000 cues, against nlohmann's own parse and dump of the
// same bytes. Load: the stored text parsed and made into cues, with the file test of every
// audio cue (whose files exist, as in a prepared show). Save: stored path forms, the text,
// and the crash-safe write of the file. The *EndToEnd cases run the storage service's own
// operations on a manual loop, with the background workers, the light copy and the report.
// Every case that reports bytes per second counts them over real time: the readers cut a long
// list into parts for the worker pool, and the main thread's CPU time leaves their work out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/cue_path_forms.h"
#include "app/storage/playlist_loaders.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr int kCues = 10'000;

// A documents folder with the playlist "bench" whose audio files all exist.
struct Place {
  fs::path documents;
  fs::path data;
  fs::path playlist;
  Place() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    documents = pattern;
    data = documents / "CorvaneData";
    playlist = data / "Playlists" / "bench";
    fs::create_directories(playlist / "media");
    for (int i = 0; i < kCues; ++i) {
      if (i % 8 < 3) std::ofstream(playlist / "media" / ("track_" + std::to_string(i) + ".mp3"));
    }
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

std::vector<SimpleCue> makeCues(bool absolutePaths) {
  std::vector<SimpleCue> cues;
  cues.reserve(kCues);
  const CueType kinds[] = {CueType::audio, CueType::audio, CueType::audio,    CueType::stop,
                           CueType::wait,  CueType::servo, CueType::stopPlay, CueType::actDivider};
  const std::string folder = place().playlist.string() + "/";
  for (int i = 0; i < kCues; ++i) {
    SimpleCue::Fields f;
    f.id = "cue_" + std::to_string(1'700'000'000'000'000LL + i) + "_" + std::to_string(i);
    f.type = kinds[i % 8];
    f.title = "Cue number " + std::to_string(i) + " — Acção";
    f.subtitle = i % 3 ? "" : "Ato " + std::to_string(i / 100);
    if (f.type == CueType::audio) f.path = (absolutePaths ? folder : "") + "media/track_" + std::to_string(i) + ".mp3";
    f.volume = 0.25 + (i % 4) * 0.25;
    f.fadeIn = (i % 7) * 0.5;
    f.fadeOut = 1.0;
    f.endAt = i % 2 ? 123.456 : 0.0;
    f.delayMs = (i % 10) * 100;
    if (f.type == CueType::stop || f.type == CueType::stopPlay) f.targetIds = {"cue_a", "cue_b"};
    if (f.type == CueType::servo) {
      f.moduleParams = std::make_shared<const Json>(*json::parse(
          R"({"moduleIndex":2,"pin":3,"steps":[{"angle":90,"speed":50,"holdMs":500},{"angle":0,"speed":80,"holdMs":0}]})"));
    }
    if (i % 11 == 0) f.tags = {"corvane:hidden"};
    cues.emplace_back(std::move(f));
  }
  return cues;
}

const std::string& storedBytes() {
  static const std::string bytes = SimpleCue::dumpList(makeCues(false));
  return bytes;
}

void BM_BytesOfThePlaylist(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(storedBytes().size());
  state.counters["bytes"] = static_cast<double>(storedBytes().size());
}

void BM_NlohmannParse(benchmark::State& state) {
  const auto& bytes = storedBytes();
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// What the load workers do with the text of a cue list: read it into cues, resolving their
// paths as it goes.
void BM_PlaylistLoad(benchmark::State& state) {
  const auto& bytes = storedBytes();
  const std::string dir = place().playlist.string();
  const std::string base = place().data.string();
  for (auto _ : state) {
    auto read = playlist_loaders::readResolvedList(bytes, {dir, base});
    if (read.fault) state.SkipWithError("did not read");
    auto cues = playlist_loaders::cuesOfRecords(std::move(read.cues));
    if (cues.size() != kCues || cues[0].hasError()) state.SkipWithError("did not load");
    benchmark::DoNotOptimize(cues);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The load worker judging 50 MB that are a JSON array but no cue list: empty arrays, or
// small nested ones. The peak memory is reported by the process (getrusage).
void BM_PlaylistReadRefusedList(benchmark::State& state) {
  const std::string element = state.range(0) == 0 ? "[]" : "[[[[[[[[0,1],[2]]]]]]]]";
  std::string text = "[";
  while (text.size() < 50'000'000) text += element + ",";
  text.back() = ']';
  const fs::path file = place().documents / "refused.json";
  std::ofstream(file, std::ios::binary) << text;
  const auto chain = playlist_loaders::FileChain::of(file.string());
  for (auto _ : state) {
    auto read = playlist_loaders::readPlaylist(chain);
    if (!read.usable()) state.SkipWithError("not judged as an array");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The same through the JSON tree, as a light copy's list is read.
void BM_PlaylistLoadTreePath(benchmark::State& state) {
  const auto& bytes = storedBytes();
  const std::string dir = place().playlist.string();
  const std::string base = place().data.string();
  for (auto _ : state) {
    auto parsed = json::parse(bytes);
    auto cues = playlist_loaders::buildCues(std::move(*parsed), dir, base);
    if (!cues || cues.value().size() != kCues || cues.value()[0].hasError()) state.SkipWithError("did not load");
    benchmark::DoNotOptimize(cues);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
  const Json parsed = Json::parse(storedBytes());
  for (auto _ : state) benchmark::DoNotOptimize(json::dump(parsed));
}

void BM_NlohmannDumpAndAtomicWrite(benchmark::State& state) {
  const Json parsed = Json::parse(storedBytes());
  const std::string file = (place().documents / "nlohmann.json").string();
  for (auto _ : state) {
    if (!atomic_file::write(file, json::dump(parsed))) state.SkipWithError("write failed");
  }
}

// What savePlaylist does before and in its queued write: stored forms, text, atomic write.
void BM_PlaylistSave(benchmark::State& state) {
  const auto cues = makeCues(true);
  const std::string dir = place().playlist.string();
  const std::string base = place().data.string();
  const std::string file = (place().documents / "playlist.json").string();
  for (auto _ : state) {
    std::vector<SimpleCue> stored = cues;
    for (auto& cue : stored) {
      if (cue.type() != CueType::audio || cue.path().empty()) continue;
      SimpleCue::Changes changes;
      changes.path = cue_paths::storedForm(cue.path(), dir, base);
      cue = cue.copyWith(changes);
    }
    const std::string text = SimpleCue::dumpList(stored);
    if (text.size() != storedBytes().size()) state.SkipWithError("stored form differs");
    if (!atomic_file::write(file, text)) state.SkipWithError("write failed");
  }
}

// The storage service's operations, driven on a manual loop.
struct Service {
  ManualLoop loop;
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  CorvaneBackupStatusService backup{loop, store};
  CorvaneStorageService storage{loop, [] { return place().documents.string(); }};
  Service() {
    storage.setPreferenceStore(store);
    storage.setBackupStatusService(&backup);
  }
  template <class T>
  void drive(Task<T> task) {
    bool done = false;
    auto body = [](Task<T> t, bool& d) -> Task<void> {
      co_await std::move(t);
      d = true;
    };
    Task<void> wrapper = body(std::move(task), done);
    wrapper.start();
    loop.runUntilIdle();
    while (!done) loop.waitForExternal();
  }
};

void BM_PlaylistLoadEndToEnd(benchmark::State& state) {
  Service s;
  std::ofstream(place().playlist / "playlist.json", std::ios::binary) << storedBytes();
  for (auto _ : state) s.drive(s.storage.loadPlaylist("bench"));
}

void BM_PlaylistSaveEndToEnd(benchmark::State& state) {
  Service s;
  const auto cues = makeCues(true);
  for (auto _ : state) s.drive(s.storage.savePlaylist("bench", cues));
}

// The two sides taken turn about in each round, so that a busy disk weighs on both alike:
// "ratio" is the end-to-end save's time over one dump and atomic write of the same bytes,
// summed over the rounds.
void BM_PlaylistSaveAgainstDumpAndWrite(benchmark::State& state) {
  Service s;
  const auto cues = makeCues(true);
  const Json parsed = Json::parse(storedBytes());
  const std::string file = (place().documents / "nlohmann.json").string();
  using Clock = std::chrono::steady_clock;
  double reference = 0, save = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!atomic_file::write(file, json::dump(parsed))) state.SkipWithError("write failed");
    reference += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    t0 = Clock::now();
    s.drive(s.storage.savePlaylist("bench", cues));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    save += ms;
    state.SetIterationTime(ms / 1e3);
  }
  state.counters["ratio"] = reference > 0 ? save / reference : 0;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The longest the loop is held by one step of a save (the call itself, then each resumption
// after a worker): what a GO pressed during the save would wait for.
void BM_PlaylistSaveLongestLoopStep(benchmark::State& state) {
  Service s;
  const auto cues = makeCues(true);
  double longest = 0;
  double longestCpu = 0;  // the same on the loop thread's own clock: a busy machine's preemption left out
  for (auto _ : state) {
    bool done = false;
    auto body = [](Task<void> t, bool& d) -> Task<void> {
      co_await std::move(t);
      d = true;
    };
    const auto step = [&](const std::function<void()>& run) {
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = threadCpuMs();
      run();
      longestCpu = std::max(longestCpu, threadCpuMs() - c0);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    };
    Task<void> wrapper = body(s.storage.savePlaylist("bench", cues), done);
    step([&] {
      wrapper.start();
      s.loop.runUntilIdle();
    });
    while (!done) {
      // Without waiting: a call that finds work runs it, and that run is what is timed.
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = threadCpuMs();
      if (s.loop.waitForExternal(std::chrono::milliseconds(0))) {
        longestCpu = std::max(longestCpu, threadCpuMs() - c0);
        longest =
            std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      } else {
        std::this_thread::yield();
      }
    }
  }
  state.counters["longest_loop_step_ms"] = longest;
  state.counters["longest_loop_step_cpu_ms"] = longestCpu;
}

}  // namespace

BENCHMARK(BM_BytesOfThePlaylist)->Iterations(1);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaylistLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaylistLoadTreePath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaylistReadRefusedList)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_PlaylistLoadEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDumpAndAtomicWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaylistSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaylistSaveEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaylistSaveAgainstDumpAndWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_PlaylistSaveLongestLoopStep)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
