// Playlist bundles against a plain copy of the same sounds, measured in the same run:
// export (hash and store every sound), import (unpack, hash, write the playlist) and a
// plain copy of the files; then verification of that bundle, and the refusal of a 4 GB zip
// bomb with the memory it cost. The sounds total CORVANE_BENCH_MEDIA_MB megabytes (64 by
// default; 1024 for the 1 GB case).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "app/library/bundles/playlist_bundle_check.h"
#include "app/library/bundles/playlist_bundle_service.h"
#include "app/library/bundles/zip_archive_reader.h"
#include "app/storage/corvane_storage_service.h"
#include "tests/support/manual_loop.h"
#include "tests/support/raw_zip.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kFileMb = 8;

std::int64_t mediaMb() {
  const char* env = std::getenv("CORVANE_BENCH_MEDIA_MB");
  const std::int64_t mb = env ? std::atoll(env) : 64;
  return std::max<std::int64_t>(kFileMb, mb);
}

struct Place {
  fs::path root, documents, playlists, temp, copies;
  std::int64_t bytes = 0;
  std::string bundle;
  Place() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bundles-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    documents = root / "docs";
    temp = root / "tmp";
    copies = root / "copies";
    fs::create_directories(temp);
    playlists = documents / "CorvaneData" / "Playlists";
    const fs::path folder = playlists / "bench";
    fs::create_directories(folder / "media");
    // Sounds do not compress: random bytes stand for them.
    std::mt19937_64 random(7);
    std::string block(kFileMb << 20, '\0');
    std::string cues = "[";
    for (std::int64_t i = 0; i < mediaMb() / kFileMb; ++i) {
      for (std::size_t at = 0; at + 8 <= block.size(); at += 8) {
        const std::uint64_t r = random();
        std::memcpy(block.data() + at, &r, 8);
      }
      const std::string name = "track_" + std::to_string(i) + ".mp3";
      std::ofstream(folder / "media" / name, std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));
      bytes += static_cast<std::int64_t>(block.size());
      cues += std::string(i ? "," : "") + R"({"id":"c)" + std::to_string(i) + R"(","type":"audio","title":"T","path":"media/)" + name + "\"}";
    }
    std::ofstream(folder / "playlist.json") << cues << "]";
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Place& place() {
  static Place p;
  return p;
}

template <class T>
Task<void> capture(Task<T> task, std::optional<T>& out) {
  T value = co_await std::move(task);
  out.emplace(std::move(value));
}

template <class T>
T run(ManualLoop& loop, Task<T> task) {
  std::optional<T> out;
  Task<void> wrapper = capture(std::move(task), out);
  wrapper.start();
  loop.runUntilIdle();
  while (!out) {
    loop.waitForExternal(std::chrono::seconds(120));
    loop.runUntilIdle();
  }
  return std::move(*out);
}

void noProgress(std::int64_t, std::int64_t, const std::string&) {}

void BM_PlainCopy(benchmark::State& state) {
  Place& p = place();
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(p.copies, ec);
    fs::create_directories(p.copies);
    for (const auto& entry : fs::directory_iterator(p.playlists / "bench" / "media")) {
      fs::copy_file(entry.path(), p.copies / entry.path().filename());
    }
  }
  state.SetBytesProcessed(state.iterations() * p.bytes);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_ExportBundle(benchmark::State& state) {
  Place& p = place();
  ManualLoop loop;
  CorvaneStorageService storage(loop, [&p] { return p.documents.string(); });
  PlaylistBundleService service(loop, storage, p.temp);
  for (auto _ : state) {
    BundleResult r = run(loop, service.exportBundle(noProgress, "bench", "Bench", p.playlists.string()));
    if (!r.success) {
      state.SkipWithError(r.msg.c_str());
      break;
    }
    p.bundle = r.path.value_or("");
  }
  state.SetBytesProcessed(state.iterations() * p.bytes);
}
BENCHMARK(BM_ExportBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_ImportBundle(benchmark::State& state) {
  Place& p = place();
  ManualLoop loop;
  CorvaneStorageService storage(loop, [&p] { return p.documents.string(); });
  PlaylistBundleService service(loop, storage, p.temp);
  for (auto _ : state) {
    BundleResult r = run(loop, service.importBundle(noProgress, p.playlists.string(), p.bundle));
    if (!r.success) {
      state.SkipWithError(r.msg.c_str());
      break;
    }
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(p.playlists / r.path.value_or("none"), ec);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * p.bytes);
}
BENCHMARK(BM_ImportBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// The same run's noise hits both sides alike when each round copies and then exports or
// imports: "ratio" is the operation's throughput over the plain copy's, summed over rounds.
// An import flushes every sound to the disk (a crash must not leave a playlist of empty
// files), so it is also set against a copy that flushes the same files ("ratio_synced").
// Against an export, a copy replaces the previous one inside its time, as an export replaces
// its bundle; against an import, which writes a new folder, the old copy goes untimed.
double plainCopySeconds(Place& p, bool synced, bool replacing) {
  std::error_code ec;
  if (!replacing) fs::remove_all(p.copies, ec);
  const auto start = std::chrono::steady_clock::now();
  fs::remove_all(p.copies, ec);
  fs::create_directories(p.copies);
  for (const auto& entry : fs::directory_iterator(p.playlists / "bench" / "media")) {
    const fs::path to = p.copies / entry.path().filename();
    fs::copy_file(entry.path(), to);
    if (synced) {
      const int fd = ::open(to.c_str(), O_RDONLY);
      ::fsync(fd);
      ::close(fd);
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportAgainstCopy(benchmark::State& state) {
  Place& p = place();
  ManualLoop loop;
  CorvaneStorageService storage(loop, [&p] { return p.documents.string(); });
  PlaylistBundleService service(loop, storage, p.temp);
  double copy = 0, op = 0;
  for (auto _ : state) {
    copy += plainCopySeconds(p, false, true);
    const auto start = std::chrono::steady_clock::now();
    BundleResult r = run(loop, service.exportBundle(noProgress, "bench", "Bench", p.playlists.string()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.success) {
      state.SkipWithError(r.msg.c_str());
      break;
    }
    p.bundle = r.path.value_or("");
    op += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["ratio"] = op > 0 ? copy / op : 0;
  state.SetBytesProcessed(state.iterations() * p.bytes);
}
BENCHMARK(BM_ExportAgainstCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_ImportAgainstCopy(benchmark::State& state) {
  Place& p = place();
  ManualLoop loop;
  CorvaneStorageService storage(loop, [&p] { return p.documents.string(); });
  PlaylistBundleService service(loop, storage, p.temp);
  double copy = 0, synced = 0, op = 0;
  for (auto _ : state) {
    copy += plainCopySeconds(p, false, false);
    synced += plainCopySeconds(p, true, false);
    const auto start = std::chrono::steady_clock::now();
    BundleResult r = run(loop, service.importBundle(noProgress, p.playlists.string(), p.bundle));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.success) {
      state.SkipWithError(r.msg.c_str());
      break;
    }
    op += seconds;
    state.SetIterationTime(seconds);
    std::error_code ec;
    fs::remove_all(p.playlists / r.path.value_or("none"), ec);
  }
  state.counters["ratio"] = op > 0 ? copy / op : 0;
  state.counters["ratio_synced"] = op > 0 ? synced / op : 0;
  state.SetBytesProcessed(state.iterations() * p.bytes);
}
BENCHMARK(BM_ImportAgainstCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_VerifyBundle(benchmark::State& state) {
  Place& p = place();
  for (auto _ : state) {
    BundleResult r = verifyBundle(p.bundle);
    if (!r.success) state.SkipWithError(r.msg.c_str());
  }
}
BENCHMARK(BM_VerifyBundle)->Unit(benchmark::kMillisecond);

std::int64_t statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
  }
  return 0;
}

// range(0): 0 a bomb that declares its 4 GB, 1 one that claims 1 KB and inflates on.
void BM_RefuseZipBomb4GB(benchmark::State& state) {
  Place& p = place();
  const std::string bomb = (p.temp / "bomb.zip").string();
  {
    // 3814 MiB, about 4 GB, of zeros in about 4 MB, built in milliseconds.
    testing::RawZipEntry entry = testing::RawZipEntry::zeroBomb("media/zero.mp3", 3814);
    if (state.range(0) == 1) entry.size = 1024;
    testing::writeRawZip(bomb, {testing::RawZipEntry::stored("playlist.json", "[]"), entry});
  }
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
  const std::int64_t before = statusKb("VmRSS:");
  ManualLoop loop;
  CorvaneStorageService storage(loop, [&p] { return p.documents.string(); });
  PlaylistBundleService service(loop, storage, p.temp);
  for (auto _ : state) {
    BundleResult r = run(loop, service.importBundle(noProgress, p.playlists.string(), bomb));
    if (r.success) state.SkipWithError("the bomb was imported");
  }
  state.counters["peak_growth_MB"] = static_cast<double>(statusKb("VmHWM:") - before) / 1024.0;
}
BENCHMARK(BM_RefuseZipBomb4GB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
