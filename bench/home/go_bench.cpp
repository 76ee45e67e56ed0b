// A GO from the operator's key to the mixer, through the product's own parts only: the input
// router, the home controller, the dispatcher, the guardian, the engine and the mixer on the
// offline device, with the real storage writing into a scratch folder.
//   - key hook -> the play command in the mixer's queue, 1,000 GOs on a 2,000-cue show with
//     the flash on and a playlist save pending: p50 and p99 (goal: p99 < 0.5 ms);
//   - a soak: 10,000 GOs on the demonstration show (a loop, a stop cell, a stop-and-play,
//     fades, an act divider) with a panic every 40 GOs: resident memory after the warm-up
//     (goal: less than 2 MB of growth).
//   ./go_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/audio/audio_diagnostics.h"
#include "app/audio/simple_audio_players_engine.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_input_router.h"
#include "app/home/views/home_cue_area.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/state/playlist_bloc.h"
#include "app/state/playlist_repository_impl.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/default_playlist.h"
#include "app/storage/home_settings.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "base/background.h"
#include "platform/api/key_input.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/home_stage.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_test_env.h"

#include <QApplication>

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kBuffer = 256;

void put16(std::ofstream& f, std::uint16_t v) {
  f.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8));
}
void put32(std::ofstream& f, std::uint32_t v) {
  put16(f, static_cast<std::uint16_t>(v & 0xffff));
  put16(f, static_cast<std::uint16_t>(v >> 16));
}

// A 16-bit stereo sine of the given length.
void writeTone(const std::string& path, double seconds, double hz) {
  const auto frames = static_cast<std::uint32_t>(seconds * kRate);
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4);
  put32(f, 36 + frames * 4);
  f.write("WAVEfmt ", 8);
  put32(f, 16);
  put16(f, 1);
  put16(f, 2);
  put32(f, kRate);
  put32(f, kRate * 4);
  put16(f, 4);
  put16(f, 16);
  f.write("data", 4);
  put32(f, frames * 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2 * 3.14159265 * hz * i / kRate)));
    put16(f, static_cast<std::uint16_t>(v));
    put16(f, static_cast<std::uint16_t>(v));
  }
}

// Bytes the allocator has handed out and not had back.
double heapMB() {
  return static_cast<double>(mallinfo2().uordblks) / 1e6;
}

std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

struct NoShowNavigation final : IHomeShowNavigation {
  std::optional<std::string> nextPlaylistId(const std::string&) const override { return std::nullopt; }
  Task<std::optional<SimpleCue>> firstCueOfNextPlaylist(std::string) override { co_return std::nullopt; }
};

// A scratch documents folder, removed at the end.
struct Scratch {
  testing::TempFolder folder{"corvane-go-bench"};
  fs::path root = folder.path();
  Scratch() {
    fs::create_directories(root / "assets");
    fs::create_directories(root / "Documents");
  }
};

// The product from the key router down, over the offline output.
struct Rig {
  explicit Rig(const Scratch& scratch) {
    AudioDiagnostics::instance().resetForTesting();
    plugin = makeMixerAudioPlugin((scratch.root / "assets").string(), loop);
    output = plugin->openOfflineOutput(kRate, kBuffer);
    engine = std::make_unique<SimpleAudioPlayersEngine>(loop, plugin);
    storage = std::make_unique<CorvaneStorageService>(loop, [dir = (scratch.root / "Documents").string()] { return dir; });
    storage->setPreferenceStore(store);
    storage->setBackupStatusService(&backup);
    repository = std::make_shared<PlaylistRepositoryImpl>(*storage);
    router = std::make_unique<HomeInputRouter>(loop, prefs, [] { return AppLocalizations::forLanguage(Language::en); });
    HomeDependencies d = stage.dependencies(*engine);
    d.playlists = repository;
    d.navigation = std::make_shared<NoShowNavigation>();
    d.learnMode = router.get();
    state = std::make_unique<CorvaneHomePageState>(std::move(d));
    router->attach(*state);
  }
  ~Rig() {
    spawn(discarding(state->stopAll(true, 0)));
    for (int i = 0; i < 40; ++i) render(kRate / 20);
    router->dispose();
    state.reset();
    router.reset();
    for (int i = 0; i < 20; ++i) render(kRate / 20);
    stage.audioPlayerBloc->close();
    engine.reset();
    // A load still on the decoders holds its player, and with it the decoders, past the
    // plugin: it must land on this loop before the loop goes.
    settle();
    plugin.reset();
    // The saves still on the worker pool answer to this loop: it waits for them.
    for (int i = 0; i < 2000 && !ThreadPool::shared().isIdle(); ++i) loop.waitForExternal(std::chrono::milliseconds(5));
    loop.runUntilIdle();
    AudioDiagnostics::instance().resetForTesting();
  }

  void open(std::vector<SimpleCue> cues, bool flash) {
    HomeSettings s;
    s.minGoInterval = 0;
    s.masterVolume = 1.0;
    s.flashOnGo = flash;
    s.globalStopFadeSeconds = 0.5;
    state->applySettings(s);
    state->applyMaster();
    state->markDataLoaded();
    spawn(state->applyLoadedPlaylist("bench", std::move(cues)));
    router->markStarted();
    settle();
  }

  // Every worker done and the loop idle.
  void settle() {
    for (int i = 0; i < 1000; ++i) {
      loop.runUntilIdle();
      plugin->runtime().workers().waitUntilQuiet(std::chrono::seconds(10));
      if (ThreadPool::shared().isIdle()) {
        loop.runUntilIdle();
        if (ThreadPool::shared().isIdle()) return;
      }
      loop.waitForExternal(std::chrono::milliseconds(2));
    }
  }

  // Rendered like a card, the loop's clock moving with the frames.
  void render(int frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(kBuffer));
    for (int done = 0; done < frames; done += kBuffer) {
      output->render(out.data(), kBuffer);
      loop.advance(static_cast<Millis>(kBuffer) * 1000 / kRate);
      loop.runUntilIdle();
    }
  }

  bool pressSpace() {
    KeyPress press;
    press.logicalKey = kLogicalKeySpace;
    press.label = "Space";
    return router->handleKeyDown(press);
  }

  ManualLoop loop;
  std::shared_ptr<MixerAudioPlugin> plugin;
  std::shared_ptr<OfflineAudioDevice> output;
  std::unique_ptr<SimpleAudioPlayersEngine> engine;
  HomeStage stage{loop};
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  MemoryPreferenceStore prefs;
  CorvaneBackupStatusService backup{loop, store};
  std::unique_ptr<CorvaneStorageService> storage;
  std::shared_ptr<PlaylistRepositoryImpl> repository;
  std::unique_ptr<HomeInputRouter> router;
  std::unique_ptr<CorvaneHomePageState> state;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1), p * static_cast<double>(v.size())));
  return v[at];
}

// Key hook -> play command in the mixer's queue (the platform player is playing the moment
// its play command is queued), on a 2,000-cue list, with the flash on and a save pending;
// `withList`: the home screen's cue list listens to the controller, as on screen.
void keyToMixerQueue(benchmark::State& bench, bool withList) {
  Scratch scratch;
  const std::string tone = (scratch.root / "tone.wav").string();
  writeTone(tone, 0.2, 440);
  std::vector<double> micros;
  {
    Rig rig(scratch);
    std::vector<SimpleCue> cues;
    for (int i = 0; i < 2000; ++i) {
      SimpleCue::Fields f;
      f.id = "c" + std::to_string(i);
      f.type = CueType::audio;
      f.title = "Cue " + std::to_string(i);
      f.path = tone;
      cues.emplace_back(f);
    }
    rig.open(std::move(cues), true);
    std::unique_ptr<HomeCueArea> area;
    Subscription redraws;
    if (withList) {
      test::ensureWidgetApplication();
      area = std::make_unique<HomeCueArea>(*rig.state, *rig.state);
      area->resize(1280, 720);
      area->show();
      redraws = rig.state->listen([a = area.get()] { a->refresh(); });
      area->refresh();
      QApplication::processEvents();
    }
    for (auto _ : bench) {
      micros.clear();
      for (int go = 0; go < 1000; ++go) {
        const int needle = rig.state->transport().needle();
        const std::string id = rig.state->document().cues()[static_cast<std::size_t>(needle - 1)].id();
        // A save is pending: the debounce is armed, and every fourth turn it runs.
        rig.state->scheduleSave();
        if (!rig.engine->isPreloaded(id)) benchmark::DoNotOptimize(id);
        const auto t0 = std::chrono::steady_clock::now();
        rig.pressSpace();
        // The GO's own turn; if it did not reach the mixer in it, the turns that follow.
        for (int turns = 0; !rig.engine->isPlaying(id) && turns < 100000; ++turns) {
          if (!rig.loop.waitForExternal(std::chrono::milliseconds(0))) rig.loop.runUntilIdle();
        }
        const auto t1 = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        // The needle moves on, the next cell preloads, the sound plays out.
        rig.render(go % 4 == 0 ? kRate * 2 / 5 : kRate / 4);
        rig.settle();
        if (withList) QApplication::processEvents();
      }
    }
    redraws.cancel();
  }
  bench.counters["gos"] = static_cast<double>(micros.size());
  bench.counters["p50_us"] = percentile(micros, 0.50);
  bench.counters["p99_us"] = percentile(micros, 0.99);
  bench.counters["max_us"] = percentile(micros, 1.0);
}
void BM_KeyToMixerQueue2000(benchmark::State& bench) {
  keyToMixerQueue(bench, false);
}
BENCHMARK(BM_KeyToMixerQueue2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeyToMixerQueue2000WithTheList(benchmark::State& bench) {
  keyToMixerQueue(bench, true);
}
BENCHMARK(BM_KeyToMixerQueue2000WithTheList)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 GOs on the demonstration show, a panic every 40: resident memory after the warm-up.
void BM_SoakDemoShow(benchmark::State& bench) {
  Scratch scratch;
  fs::create_directories(scratch.root / "assets" / "demo");
  writeTone((scratch.root / "assets/demo/espera_loop.wav").string(), 1.0, 220);
  writeTone((scratch.root / "assets/demo/vinheta_crescendo.wav").string(), 0.6, 330);
  writeTone((scratch.root / "assets/demo/koshi_chimes.wav").string(), 0.4, 660);
  const auto texts = AppLocalizations::forLanguage(Language::en);
  std::vector<SimpleCue> cues;
  for (const SimpleCue& cue : defaultPlaylistCues(*texts)) {
    SimpleCue::Changes c;
    if (cue.type() == CueType::audio) {
      std::string path = cue.path();
      path = path.substr(0, path.rfind('.')) + ".wav";
      c.path = path;
      c.fadeIn = cue.id() == "default_cue_6" ? 0.3 : 0.0;
      c.fadeOut = 0.2;
    }
    cues.push_back(cue.copyWith(c));
  }
  std::size_t warm = 0, end = 0, peak = 0;
  double heapWarm = 0, heapMid = 0, heapEnd = 0;
  int gos = 0;
  {
    Rig rig(scratch);
    rig.open(cues, true);
    for (auto _ : bench) {
      for (gos = 0; gos < 10'000; ++gos) {
        rig.pressSpace();
        rig.loop.runUntilIdle();
        rig.render(kRate / 5);
        if (gos % 40 == 39) {
          spawn(discarding(rig.state->stopAll(true, 0)));
          rig.render(kRate / 10);
        }
        if (gos % 200 == 0) rig.settle();
        if (gos == 1000) {
          rig.settle();
          warm = residentBytes();
          heapWarm = heapMB();
        }
        if (gos == 5500) {
          rig.settle();
          heapMid = heapMB();
        }
        if (gos > 1000) peak = std::max(peak, residentBytes());
      }
      rig.settle();
      end = residentBytes();
      heapEnd = heapMB();
    }
  }
  bench.counters["gos"] = gos;
  bench.counters["rss_after_warmup_MB"] = static_cast<double>(warm) / 1e6;
  bench.counters["rss_end_MB"] = static_cast<double>(end) / 1e6;
  bench.counters["growth_MB"] = (static_cast<double>(end) - static_cast<double>(warm)) / 1e6;
  bench.counters["heap_growth_first_half_MB"] = heapMid - heapWarm;
  bench.counters["heap_growth_second_half_MB"] = heapEnd - heapMid;
  bench.counters["peak_growth_MB"] = (static_cast<double>(peak) - static_cast<double>(warm)) / 1e6;
}
BENCHMARK(BM_SoakDemoShow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
