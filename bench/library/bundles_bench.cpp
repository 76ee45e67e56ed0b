// Playlist bundles against a plain copy of the same sounds, measured in the same run:
// export (hash and store every sound), import (unpack, hash, write the playlist) and a
// plain copy of the files; then verification of that bundle, and the refusal of a 4 GB zip
// bomb with the memory it cost. The sounds total CORVANE_BENCH_MEDIA_MB megabytes (64 by
// default; 1024 for the 1 GB case).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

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

// The bundle the import and verification cases read: exported here when no export case ran
// before them in this process, so each case can be run alone.
const std::string& bundleOf(Place& p) {
  if (!p.bundle.empty() && fs::is_regular_file(p.bundle)) return p.bundle;
  ManualLoop loop;
  CorvaneStorageService storage(loop, [&p] { return p.documents.string(); });
  PlaylistBundleService service(loop, storage, p.temp);
  BundleResult r = run(loop, service.exportBundle(noProgress, "bench", "Bench", p.playlists.string()));
  p.bundle = r.success ? r.path.value_or("") : "";
  return p.bundle;
}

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
  if (bundleOf(p).empty()) {
    state.SkipWithError("the bundle could not be exported");
    return;
  }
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

// Each round copies and then exports or imports, so the same run's noise hits both sides;
// "ratio" is the operation's time over the plain copy's (1.5: the operation takes one and a
// half times a copy's time), the median of the rounds' own ratios, with the lowest and highest
// beside it. Before each timed step the disk is synced, untimed, so neither pays for the
// write-back of what the other left dirty.
// An export writes one file that is never flushed, into a temporary that is swapped with the
// previous bundle, which is then removed: its copy writes the sounds one after the other into
// one such file, swapped and removed the same way. An import flushes every sound to the disk
// (a crash must not leave a playlist of empty files) into a new folder: its copy writes each
// file and flushes it ("ratio_synced"; "ratio" sets it against a copy that does not flush),
// and the old copy goes untimed.
double exportLikeCopySeconds(Place& p) {
  fs::create_directories(p.copies);
  const fs::path target = p.copies / "all.bin", temporary = p.copies / "all.bin.tmp";
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::string block(1 << 20, '\0');
  for (const auto& entry : fs::directory_iterator(p.playlists / "bench" / "media")) {
    const int in = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t got; (got = ::read(in, block.data(), block.size())) > 0;) {
      if (::write(out, block.data(), static_cast<std::size_t>(got)) != got) std::abort();
    }
    ::close(in);
  }
  ::close(out);
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temporary.c_str());
  } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
    std::abort();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double importLikeCopySeconds(Place& p, bool synced) {
  std::error_code ec;
  fs::remove_all(p.copies, ec);
  ::sync();
  const auto start = std::chrono::steady_clock::now();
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

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void reportRatios(benchmark::State& state, const char* name, const std::vector<double>& ratios) {
  state.counters[name] = median(ratios);
  state.counters[std::string(name) + "_min"] = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
  state.counters[std::string(name) + "_max"] = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
}

void BM_ExportAgainstCopy(benchmark::State& state) {
  Place& p = place();
  ManualLoop loop;
  CorvaneStorageService storage(loop, [&p] { return p.documents.string(); });
  PlaylistBundleService service(loop, storage, p.temp);
  std::error_code ec;
  fs::remove_all(p.copies, ec);
  // A first untimed round of each, so every timed one replaces a file of the same size.
  exportLikeCopySeconds(p);
  bundleOf(p);
  std::vector<double> ratios;
  for (auto _ : state) {
    const double copy = exportLikeCopySeconds(p);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    BundleResult r = run(loop, service.exportBundle(noProgress, "bench", "Bench", p.playlists.string()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.success) {
      state.SkipWithError(r.msg.c_str());
      break;
    }
    p.bundle = r.path.value_or("");
    ratios.push_back(copy > 0 ? seconds / copy : 0);
    state.SetIterationTime(seconds);
  }
  reportRatios(state, "ratio", ratios);
  state.SetBytesProcessed(state.iterations() * p.bytes);
}
BENCHMARK(BM_ExportAgainstCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BM_ImportAgainstCopy(benchmark::State& state) {
  Place& p = place();
  if (bundleOf(p).empty()) {
    state.SkipWithError("the bundle could not be exported");
    return;
  }
  ManualLoop loop;
  CorvaneStorageService storage(loop, [&p] { return p.documents.string(); });
  PlaylistBundleService service(loop, storage, p.temp);
  std::vector<double> ratios, syncedRatios;
  for (auto _ : state) {
    const double copy = importLikeCopySeconds(p, false);
    const double synced = importLikeCopySeconds(p, true);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    BundleResult r = run(loop, service.importBundle(noProgress, p.playlists.string(), p.bundle));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.success) {
      state.SkipWithError(r.msg.c_str());
      break;
    }
    ratios.push_back(copy > 0 ? seconds / copy : 0);
    syncedRatios.push_back(synced > 0 ? seconds / synced : 0);
    state.SetIterationTime(seconds);
    std::error_code ec;
    fs::remove_all(p.playlists / r.path.value_or("none"), ec);
  }
  reportRatios(state, "ratio", ratios);
  reportRatios(state, "ratio_synced", syncedRatios);
  state.SetBytesProcessed(state.iterations() * p.bytes);
}
BENCHMARK(BM_ImportAgainstCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BM_VerifyBundle(benchmark::State& state) {
  Place& p = place();
  if (bundleOf(p).empty()) {
    state.SkipWithError("the bundle could not be exported");
    return;
  }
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
