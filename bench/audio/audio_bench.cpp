// Figures of the audio path: GO latency in frames (player calls, and the engine's GO from
// the top and from a start point), cold start of a long MP3 (offline, and through a JACK
// server at 44.1 and at 48 kHz), mixer cost of 64 and of 128 fading voices, memory of 12
// preloaded five-minute sounds; a JACK server killed under a cue: how soon the loss is
// noticed, and from its return to the first rendered sample of the next GO.
//   ./audio_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/audio/simple_audio_players_engine.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/private_jack_server.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

using namespace audiotest;

template <typename T>
Task<void> captureInto(Task<T> task, std::optional<T>* out) {
  out->emplace(co_await std::move(task));
}

// `waits` counts the times the task had to wait for another thread (a decode worker).
template <typename T>
T await(ManualLoop& loop, Task<T> task, int* waits = nullptr) {
  std::optional<T> out;
  auto runner = captureInto(std::move(task), &out);
  runner.start();
  while (!out) {
    loop.runUntilIdle();
    if (out) break;
    if (waits) ++*waits;
    if (!loop.waitForExternal(std::chrono::seconds(30))) throw std::runtime_error("stuck");
  }
  return std::move(*out);
}

Task<bool> finished(Task<void> task) {
  co_await std::move(task);
  co_return true;
}

// Fixtures made on first use, in a folder removed at exit.
class Fixtures {
 public:
  static Fixtures& get() {
    static Fixtures f;
    return f;
  }
  // Starts on a full-scale sample, so the first frame of a GO is visibly there.
  const std::string& tone10s() {
    return made(_tone, "tone10.wav", [](const std::string& path) {
      return writeWav(path, makeSignal(48000, 2, 480000, [](std::int64_t i, int) {
                        return 0.25f * static_cast<float>(std::cos(2 * M_PI * 440 * static_cast<double>(i) / 48000));
                      }));
    });
  }
  // A minute, long enough to be streamed rather than kept decoded whole.
  const std::string& tone60s() {
    return made(_tone60, "tone60.wav", [](const std::string& path) {
      return writeWav(path, makeSignal(48000, 2, 60 * 48000, [](std::int64_t i, int) {
                        return 0.25f * static_cast<float>(std::cos(2 * M_PI * 440 * static_cast<double>(i) / 48000));
                      }), WavFormat::pcm16);
    });
  }
  const std::string& mp3Three() { return made(_mp3Three, "three.mp3", [](const std::string& p) { return mp3(p, 180.0); }); }
  const std::string& mp3Five() { return made(_mp3Five, "five.mp3", [](const std::string& p) { return mp3(p, 300.0); }); }
  const std::string& wavFive() {
    return made(_wavFive, "five.wav",
                [](const std::string& p) { return writeWav(p, sine(48000, 2, 300.0, 330, 0.25f), WavFormat::pcm16); });
  }
  std::string file(const std::string& name) const { return _dir.file(name); }

 private:
  static bool mp3(const std::string& path, double seconds) {
    std::string why;
    return encodeFile(path, sine(44100, 2, seconds, 440, 0.25f), "mp3", "libmp3lame", 192000, &why);
  }
  template <typename Make>
  const std::string& made(std::optional<std::string>& slot, const char* name, Make make) {
    if (!slot) slot = make(_dir.file(name)) ? _dir.file(name) : std::string();
    return *slot;
  }
  TempFolder _dir;
  std::optional<std::string> _tone, _tone60, _mp3Three, _mp3Five, _wavFive;
};

struct Rig {
  ManualLoop loop;
  std::shared_ptr<MixerAudioPlugin> plugin = makeMixerAudioPlugin("", loop);
  std::shared_ptr<OfflineAudioDevice> out = plugin->openOfflineOutput(48000, 256);
  std::vector<std::unique_ptr<PlatformAudioPlayer>> players;

  PlatformAudioPlayer& load(const std::string& path) {
    players.push_back(plugin->createPlayer());
    auto status = await(loop, players.back()->setSource({AudioSource::Kind::File, path}));
    if (!status.ok) throw std::runtime_error(status.error);
    return *players.back();
  }
  ~Rig() {
    players.clear();
    std::vector<float> buf(2 * 512);
    out->render(buf.data(), 512);
    loop.advance(20);
  }
};

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// GO on a preloaded voice: the engine's start calls, then the first buffer the card asks for.
void BM_GoToFirstSample(benchmark::State& state) {
  Rig rig;
  auto& p = rig.load(Fixtures::get().tone10s());
  std::vector<float> buf(2 * 256);
  double worstIndex = 0, sumIndex = 0;
  std::int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    await(rig.loop, p.stop());
    rig.out->render(buf.data(), 256);
    state.ResumeTiming();
    await(rig.loop, p.setReleaseMode(ReleaseMode::release));
    await(rig.loop, p.setBalance(0));
    await(rig.loop, p.setVolume(1));
    await(rig.loop, p.resume());
    state.PauseTiming();
    rig.out->render(buf.data(), 256);
    int first = 256;
    for (int i = 0; i < 256; ++i) {
      if (buf[2 * i] != 0.0f || buf[2 * i + 1] != 0.0f) {
        first = i;
        break;
      }
    }
    worstIndex = std::max(worstIndex, static_cast<double>(first));
    sumIndex += first;
    ++runs;
    state.ResumeTiming();
  }
  state.counters["first_sample_in_buffer"] = sumIndex / std::max<std::int64_t>(1, runs);
  // The command lands anywhere in a period: at worst a whole period waits before the buffer.
  state.counters["worst_go_frames"] = 256 + worstIndex;
}
BENCHMARK(BM_GoToFirstSample)->Unit(benchmark::kMicrosecond);

int firstSoundingFrame(const std::vector<float>& buf, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (buf[2 * i] != 0.0f || buf[2 * i + 1] != 0.0f) return i;
  }
  return frames;
}

// GO through the engine on a cue preloaded as the show guardian preloads it: from the top
// (arg 0) or from a start point 30 s into a one-minute sound (arg 30). Timed: play() until
// it has started the voice. decode_waits counts the GOs that had to wait for a decode
// thread; it should be zero, every preloaded GO playing from memory.
void BM_EngineGo(benchmark::State& state) {
  const double startAt = static_cast<double>(state.range(0));
  Rig rig;
  SimpleAudioPlayersEngine engine(rig.loop, rig.plugin);
  const std::string path = Fixtures::get().tone60s();
  std::vector<float> buf(2 * 256);
  double worstIndex = 0, sumIndex = 0;
  std::int64_t runs = 0, waitingGos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PreloadOptions load;
    load.path = path;
    load.startAt = startAt;
    if (!await(rig.loop, engine.preload("cue", load))) throw std::runtime_error("preload failed");
    rig.plugin->runtime().workers().waitUntilQuiet(std::chrono::seconds(30));
    rig.out->render(buf.data(), 256);
    PlayOptions go;
    go.startAt = startAt;
    int waits = 0;
    state.ResumeTiming();
    const EngineStatus started = await(rig.loop, engine.play("cue", go), &waits);
    state.PauseTiming();
    if (!started.ok) throw std::runtime_error(started.error);
    rig.out->render(buf.data(), 256);
    const int first = firstSoundingFrame(buf, 256);
    worstIndex = std::max(worstIndex, static_cast<double>(first));
    sumIndex += first;
    ++runs;
    if (waits > 0) ++waitingGos;
    await(rig.loop, finished(engine.stop("cue")));
    rig.out->render(buf.data(), 256);
    rig.loop.advance(20);
    state.ResumeTiming();
  }
  state.counters["decode_waits"] = static_cast<double>(waitingGos) / std::max<std::int64_t>(1, runs);
  state.counters["first_sample_in_buffer"] = sumIndex / std::max<std::int64_t>(1, runs);
  state.counters["worst_go_frames"] = 256 + worstIndex;
  state.counters["underruns"] = static_cast<double>(rig.plugin->underrunCount());
}
// Each GO needs a fresh preload, untimed but slow: a fixed count keeps the run short.
BENCHMARK(BM_EngineGo)->Arg(0)->Arg(30)->Iterations(300)->Unit(benchmark::kMicrosecond);

// Cold start: a three-minute MP3 from setSource to its first sample.
void BM_ColdStartMp3(benchmark::State& state) {
  if (Fixtures::get().mp3Three().empty()) {
    state.SkipWithError("no MP3 encoder");
    return;
  }
  Rig rig;
  std::vector<float> buf(2 * 256);
  for (auto _ : state) {
    auto& p = rig.load(Fixtures::get().mp3Three());
    await(rig.loop, p.resume());
    rig.out->render(buf.data(), 256);
    if (buf[0] == 0.0f && buf[2] == 0.0f && buf[200] == 0.0f) state.SkipWithError("no sound in the first buffer");
    state.PauseTiming();
    rig.players.clear();
    rig.out->render(buf.data(), 256);
    rig.loop.advance(20);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColdStartMp3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cold start through a JACK server of the benchmark's own at the argument's rate: a
// three-minute MP3 from setSource to its first sample rendered for the output, which plays
// it at the server's rate (converted from the mixer's 48 kHz where the server runs at 44.1).
// The loop runs at the pace of real time, as the product's does.
void BM_ColdStartMp3ThroughJack(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int rate = static_cast<int>(state.range(0));
  if (Fixtures::get().mp3Three().empty() || !audiotest::PrivateJackServer::installed()) {
    state.SkipWithError("no MP3 encoder or no jackd");
    return;
  }
  audiotest::PrivateJackServer server;
  if (!server.start(std::chrono::milliseconds(10000), rate)) {
    state.SkipWithError("the private JACK server did not start");
    return;
  }
  ManualLoop loop;
  auto plugin = makeMixerAudioPlugin("", loop);
  std::string error;
  plugin->openOutput({"system (JACK Audio Connection Kit)", 48000, 256}, &error);
  auto paced = [&](auto done, Clock::duration bound) {
    const auto start = Clock::now();
    while (!done() && Clock::now() - start < bound) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      loop.advance(1);
      loop.runUntilIdle();
    }
    return done();
  };
  if (!paced([&] { return plugin->runtime().outputOpen(); }, std::chrono::seconds(10))) {
    state.SkipWithError("the output did not open");
    return;
  }
  for (auto _ : state) {
    auto player = plugin->createPlayer();
    const auto loaded = await(loop, player->setSource({AudioSource::Kind::File, Fixtures::get().mp3Three()}));
    if (!loaded.ok) {
      state.SkipWithError(loaded.error.c_str());
      break;
    }
    await(loop, player->resume());
    const bool sounded = paced(
        [&] {
          const auto at = await(loop, player->getCurrentPosition());
          return at && *at > 0;
        },
        std::chrono::seconds(5));
    state.PauseTiming();
    if (!sounded) state.SkipWithError("no sample was rendered");
    await(loop, player->dispose());
    paced([] { return false; }, std::chrono::milliseconds(20));
    state.ResumeTiming();
    if (!sounded) break;
  }
  state.counters["output_rate"] = rate;
}
BENCHMARK(BM_ColdStartMp3ThroughJack)->Arg(44100)->Arg(48000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stereo voices (the argument: 64, and the mixer's whole 128), every one fading in the
// engine's 50 ms steps, 48 kHz.
void BM_MixerFadingVoices(benchmark::State& state) {
  const int kVoices = static_cast<int>(state.range(0));
  constexpr int kStep = 2400;
  Rig rig;
  std::vector<PlatformAudioPlayer*> voices;
  for (int i = 0; i < kVoices; ++i) {
    auto& p = rig.load(Fixtures::get().tone10s());
    await(rig.loop, p.setReleaseMode(ReleaseMode::loop));
    await(rig.loop, p.setBalance(std::sin(i)));
    await(rig.loop, p.resume());
    voices.push_back(&p);
  }
  rig.plugin->runtime().workers().waitUntilQuiet(std::chrono::seconds(30));
  std::vector<float> buf(2 * kStep);
  int k = 0;
  double renderSeconds = 0;
  for (auto _ : state) {
    ++k;
    // The volume changes reach the mixer through the loop, as the engine's fade steps do; only
    // the mix of the period that follows is the mixer's cost.
    for (int i = 0; i < kVoices; ++i) await(rig.loop, voices[i]->setVolume(0.5 + 0.5 * std::cos(0.05 * (k + i))));
    const auto start = std::chrono::steady_clock::now();
    rig.out->render(buf.data(), kStep);
    benchmark::DoNotOptimize(buf.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    renderSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double frames = static_cast<double>(state.iterations()) * kStep;
  state.counters["ns_per_voice_frame"] = frames > 0 ? renderSeconds * 1e9 / (frames * kVoices) : 0;
  state.counters["underruns"] = static_cast<double>(rig.plugin->underrunCount());
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_MixerFadingVoices)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Twelve preloaded five-minute stereo sounds: what stays resident. Measured in a process of
// its own: what the cases before it left in this one (decoder pools, freed pages the allocator
// keeps) would stand in the "added" figure.
constexpr const char* kMemoryChildVariable = "CORVANE_AUDIO_BENCH_MEMORY_OF";

// The child's side: loads twelve copies of `file` and prints "resident added decoded" (MB).
int memoryChild(const std::string& file) {
  const long before = residentKb();
  TempFolder copies;
  Rig rig;
  for (int i = 0; i < 12; ++i) {
    const auto copy = copies.file("copy" + std::to_string(i) + std::filesystem::path(file).extension().string());
    std::filesystem::create_hard_link(file, copy);
    rig.load(copy);
  }
  rig.plugin->runtime().workers().waitUntilQuiet(std::chrono::seconds(30));
  const long after = residentKb();
  std::printf("%.3f %.3f %.3f\n", after / 1024.0, (after - before) / 1024.0,
              rig.plugin->runtime().workers().residentBytes() / 1048576.0);
  std::fflush(stdout);
  return 0;
}

// Runs this benchmark binary again with the child's variable set and reads its line.
std::optional<std::array<double, 3>> memoryInFreshProcess(const std::string& file) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::nullopt;
  self[n] = '\0';
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kMemoryChildVariable) + "=" + file);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {self, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string out;
  char chunk[256];
  for (ssize_t got; spawned == 0 && (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(got));
  ::close(pipeFds[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::array<double, 3> figures{};
  if (std::sscanf(out.c_str(), "%lf %lf %lf", &figures[0], &figures[1], &figures[2]) != 3) return std::nullopt;
  return figures;
}

void memoryOf(benchmark::State& state, const std::string& file) {
  if (file.empty()) {
    state.SkipWithError("no fixture");
    return;
  }
  for (auto _ : state) {
    const auto figures = memoryInFreshProcess(file);
    if (!figures) {
      state.SkipWithError("the measuring process failed");
      break;
    }
    state.counters["resident_MB"] = (*figures)[0];
    state.counters["added_MB"] = (*figures)[1];
    state.counters["decoded_MB"] = (*figures)[2];
  }
}
void BM_Memory12PreloadedMp3(benchmark::State& state) { memoryOf(state, Fixtures::get().mp3Five()); }
void BM_Memory12PreloadedWav(benchmark::State& state) { memoryOf(state, Fixtures::get().wavFive()); }
BENCHMARK(BM_Memory12PreloadedMp3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory12PreloadedWav)->Iterations(1)->Unit(benchmark::kMillisecond);

// A server of the benchmark's own is killed while a cue sounds through it and started again.
// notice_ms: from the kill to the output's "lost" on the loop; back_ms: from the server
// answering again to the output's "back"; first_sample_ms: from the server answering again
// to the first rendered sample of a GO given as soon as the output is back. The loop runs
// at the pace of real time, as the product's does.
void BM_OutputLossAndReturn(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  if (!audiotest::PrivateJackServer::installed()) {
    state.SkipWithError("jackd is not installed");
    return;
  }
  auto server = std::make_unique<audiotest::PrivateJackServer>();
  if (!server->start()) {
    state.SkipWithError("the private JACK server did not start");
    return;
  }
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double notice = 0, back = 0, first = 0;
  for (auto _ : state) {
    ManualLoop loop;
    auto plugin = makeMixerAudioPlugin("", loop);
    std::optional<AudioOutputEvent> last;
    auto sub = plugin->onOutputEvent([&](const AudioOutputEvent& e) { last = e; });
    std::string error;
    if (!plugin->openOutput({"system (JACK Audio Connection Kit)", 48000, 256}, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    auto pacedUntil = [&](auto done, Clock::duration bound) {
      const auto start = Clock::now();
      auto at = start;
      while (!done() && Clock::now() - start < bound) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto now = Clock::now();
        const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(now - at);
        if (step.count() > 0) {
          loop.advance(step.count());
          at += step;
        }
        loop.runUntilIdle();
      }
      return done();
    };
    // The drivers answer on a thread of their own.
    if (!pacedUntil([&] { return !plugin->runtime().opening(); }, std::chrono::seconds(5)) ||
        !plugin->runtime().outputOpen()) {
      state.SkipWithError(last ? last->reason.c_str() : "the output did not open");
      break;
    }
    auto sounding = plugin->createPlayer();
    await(loop, sounding->setSource({AudioSource::Kind::File, Fixtures::get().tone10s()}));
    await(loop, sounding->resume());
    pacedUntil([] { return false; }, std::chrono::milliseconds(200));

    const auto killed = Clock::now();
    server->kill();
    if (!pacedUntil([&] { return last && last->kind == AudioOutputEvent::Kind::lost; }, std::chrono::seconds(5))) {
      state.SkipWithError("the loss was never noticed");
      break;
    }
    notice += ms(Clock::now() - killed);
    auto next = plugin->createPlayer();
    await(loop, next->setSource({AudioSource::Kind::File, Fixtures::get().tone10s()}));

    if (!server->start()) {
      state.SkipWithError("the private JACK server did not start again");
      break;
    }
    const auto answered = Clock::now();
    if (!pacedUntil([&] { return last && last->kind == AudioOutputEvent::Kind::back; }, std::chrono::seconds(10))) {
      state.SkipWithError("the output never came back");
      break;
    }
    back += ms(Clock::now() - answered);
    await(loop, next->resume());
    auto rendered = [&] {
      const auto at = await(loop, next->getCurrentPosition());
      return at && *at > 0;
    };
    if (!pacedUntil(rendered, std::chrono::seconds(2))) {
      state.SkipWithError("the GO after the return never rendered");
      break;
    }
    first += ms(Clock::now() - answered);
    await(loop, sounding->dispose());
    await(loop, next->dispose());
    sub.cancel();
    plugin.reset();
  }
  const auto n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["notice_ms"] = notice / n;
  state.counters["back_ms"] = back / n;
  state.counters["first_sample_ms"] = first / n;
}
BENCHMARK(BM_OutputLossAndReturn)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  if (const char* file = std::getenv(corvane::kMemoryChildVariable)) return corvane::memoryChild(file);
  ::setenv("CORVANE_SOUND_HOST", CORVANE_SOUND_HOST_PATH, 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
