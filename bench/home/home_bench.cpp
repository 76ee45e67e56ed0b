// Figures of a GO from the home screen:
//   - frames from the GO call to the first sounding frame of a preloaded cue, through the
//     product's dispatcher, guardian, engine and mixer on the offline device;
//   - the controller's own loop time for one GO on a 2,000-cue list, with the cue's handler
//     answered at once, and with the product's handlers over an engine that does nothing.
//   ./home_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_diagnostics.h"
#include "app/audio/simple_audio_players_engine.h"
#include "base/async.h"
#include "app/foundation/event_logger.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/idle_devices.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/audio_repository_impl.h"
#include "app/state/playlist_bloc.h"
#include "app/storage/home_settings.h"
#include "app/texts/app_localizations.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "bench/home/bench_home_screen.h"
#include "tests/home/home_fakes.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 256;

SimpleCue audioCue(const std::string& id, const std::string& path) {
  SimpleCue::Fields f;
  f.id = id;
  f.type = CueType::audio;
  f.title = "Cue " + id;
  f.path = path;
  return SimpleCue(f);
}

// GO on a preloaded cue to its first sounding frame on the offline device, in frames.
void BM_GoToFirstSoundingFrame(benchmark::State& bench) {
  AudioDiagnostics::instance().resetForTesting();
  ManualLoop loop;
  audiotest::TempFolder dir;
  auto plugin = makeMixerAudioPlugin(dir.path() + "/assets", loop);
  auto output = plugin->openOfflineOutput(kRate, kBuffer);
  const std::string path = dir.file("tone.wav");
  audiotest::writeWav(path, audiotest::constant(kRate, 2, 5.0, 0.25f));
  {
    SimpleAudioPlayersEngine engine(loop, plugin);
    BenchHomeScreen screen(loop, engine, nullptr);
    std::vector<float> buffer(2 * kBuffer);
    const auto settle = [&] {
      loop.runUntilIdle();
      plugin->runtime().workers().waitUntilQuiet(std::chrono::seconds(10));
      loop.runUntilIdle();
    };
    const auto renderBuffer = [&] {
      output->render(buffer.data(), kBuffer);
      loop.advance(kBuffer * 1000 / kRate);
      settle();
    };
    screen.open({audioCue("a", path), audioCue("b", path)});
    double worst = 0, sum = 0;
    std::int64_t runs = 0;
    for (auto _ : bench) {
      bench.PauseTiming();
      // Back to a preloaded cue under the needle, as the look-ahead leaves it before a GO.
      spawn(discarding(screen.state->stopAll(true, 0)));
      for (int i = 0; i < 8; ++i) renderBuffer();
      loop.advance(300);
      screen.state->moveNeedleTo(1, false, true);
      for (int i = 0; i < 200 && !engine.isPreloaded("a"); ++i) renderBuffer();
      bench.ResumeTiming();
      spawn(discarding(screen.state->go()));
      loop.runUntilIdle();
      bench.PauseTiming();
      output->render(buffer.data(), kBuffer);
      int first = kBuffer;
      for (int i = 0; i < kBuffer; ++i) {
        if (std::abs(buffer[2 * i]) > 1e-4f) {
          first = i;
          break;
        }
      }
      worst = std::max(worst, static_cast<double>(first));
      sum += first;
      ++runs;
      settle();
      bench.ResumeTiming();
    }
    bench.counters["first_sounding_frame_in_next_buffer"] = sum / static_cast<double>(std::max<std::int64_t>(1, runs));
    // The GO lands anywhere in a period: at worst the card asks for the next buffer a whole
    // period later.
    bench.counters["worst_go_to_sound_frames"] = kBuffer + worst;
    spawn(discarding(screen.state->stopAll(true, 0)));
    for (int i = 0; i < 16; ++i) renderBuffer();
  }
  for (int i = 0; i < 16; ++i) {
    output->render(std::vector<float>(2 * kBuffer).data(), kBuffer);
    loop.advance(10);
  }
  AudioDiagnostics::instance().resetForTesting();
}
BENCHMARK(BM_GoToFirstSoundingFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The controller's loop time for one GO on a 2,000-cue list. `realHandlers`: the product's
// dispatcher and handlers over an engine that starts sounds at once and plays nothing; else
// the cue is answered at once.
void goOnLongList(benchmark::State& bench, bool realHandlers) {
  AudioDiagnostics::instance().resetForTesting();
  ManualLoop loop;
  HomeFakeEngine engine(loop);
  std::unique_ptr<ICueDispatcher> dispatcher;
  if (!realHandlers) dispatcher = std::make_unique<FakeCueDispatcher>(loop);
  {
    BenchHomeScreen screen(loop, engine, std::move(dispatcher));
    std::vector<SimpleCue> cues;
    for (int i = 0; i < 2000; ++i) cues.push_back(audioCue("c" + std::to_string(i), "assets/demo/c.wav"));
    screen.open(std::move(cues));
    for (auto _ : bench) {
      spawn(discarding(screen.state->go()));
      loop.runUntilIdle();
      bench.PauseTiming();
      loop.advance(200);  // the needle moves on
      // The sounds of earlier GOs end, so the loop carries only this GO's work.
      screen.state->clearAllCueProgress();
      for (const auto& id : std::vector<std::string>(engine.playing.begin(), engine.playing.end())) engine.complete(id);
      engine.calls.clear();
      engine.callTimes.clear();
      loop.runUntilIdle();
      bench.ResumeTiming();
    }
    bench.counters["cues"] = 2000;
  }
  AudioDiagnostics::instance().resetForTesting();
}

void BM_GoControllerOnly2000(benchmark::State& bench) {
  goOnLongList(bench, false);
}
BENCHMARK(BM_GoControllerOnly2000)->Unit(benchmark::kMicrosecond);

void BM_GoWithHandlers2000(benchmark::State& bench) {
  goOnLongList(bench, true);
}
BENCHMARK(BM_GoWithHandlers2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
