// How long the application's window takes to come, over fresh folders and the demonstration
// show, with the sound server answering and with it frozen (SIGSTOP) before the start: the
// first frame drawn (the measured time), and as counters `window_ms` (its create and show)
// and `home_screen_ms` (until its home screen lists the show's cues). The answering server
// is the baseline: a frozen one must cost the window nothing, since nothing on the window's
// thread waits for the sound server. Each start is this program again in a process of its
// own, as the application ships.
//   ./window_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/launcher/app_process.h"
#include "tests/launcher/app_window.h"
#include "tests/platform/audio/private_jack_server.h"

namespace {

constexpr const char* kChildVariable = "CORVANE_WINDOW_BENCH_SERVER";
constexpr const char* kLine = "CORVANE-WINDOW-MS ";

// In the child: one start, its time on standard output, then out at once (the close is not
// what is measured, and a frozen server would only be waited for).
int startOnce(const std::string& server) {
  const QString home = QDir::temp().filePath(QStringLiteral("corvane-window-bench-%1").arg(::getpid()));
  corvane::apptest::useFreshFolders(home);
  static corvane::audiotest::PrivateJackServer jack;
  if (!jack.start()) {
    std::fprintf(stderr, "the private JACK server did not answer\n");
    return 2;
  }
  if (server == "frozen") jack.freeze();
  corvane::apptest::ApplicationRuntime runtime;
  QElapsedTimer started;
  started.start();
  std::string error;
  auto window = corvane::apptest::openApplicationWindow(CORVANE_DATA_FOLDER, runtime.loop(), &error);
  if (!window) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const qint64 shown = started.elapsed();
  // What the operator sees first: a frame drawn, then the home screen with the show's cues.
  qint64 drawn = -1;
  while (started.elapsed() < 30'000 && !corvane::apptest::homeScreenShowsItsCues()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (drawn < 0 && corvane::apptest::windowShowsAFrame(*window)) drawn = started.elapsed();
  }
  const qint64 listed = started.elapsed();
  while (drawn < 0 && started.elapsed() < 30'000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (corvane::apptest::windowShowsAFrame(*window)) drawn = started.elapsed();
  }
  std::printf("%s%lld %lld %lld\n", kLine, static_cast<long long>(shown), static_cast<long long>(drawn),
              static_cast<long long>(listed));
  std::fflush(stdout);
  QDir(home).removeRecursively();
  // The next start takes the server's name again only once this server is gone.
  jack.kill();
  std::_Exit(0);
}

struct Start {
  double shown = -1;  // seconds to the window's create and show; negative on failure
  double drawn = -1;  // seconds to its first drawn frame; negative when none came
  double home = -1;   // seconds to the home screen with the show's cues
};

// This program again with one start.
Start timedStart(const char* server) {
  Start start;
  const auto run = corvane::apptest::runSelf(kChildVariable, server, {});
  const auto at = run.output.find(kLine);
  if (at == std::string::npos || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return start;
  char* rest = nullptr;
  start.shown = std::strtod(run.output.c_str() + at + std::strlen(kLine), &rest) / 1000.0;
  start.drawn = std::strtod(rest, &rest) / 1000.0;
  start.home = std::strtod(rest, nullptr) / 1000.0;
  return start;
}

void windowComes(benchmark::State& state, const char* server) {
  if (!corvane::audiotest::PrivateJackServer::installed()) {
    state.SkipWithError("jackd is not installed");
    return;
  }
  double shown = 0;
  double home = 0;
  for (auto _ : state) {
    const Start start = timedStart(server);
    if (start.shown < 0 || start.drawn < 0) {
      state.SkipWithError(start.shown < 0 ? "the application did not start" : "no frame was drawn");
      return;
    }
    state.SetIterationTime(start.drawn);
    shown += start.shown;
    home += start.home;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["window_ms"] = benchmark::Counter(shown * 1000.0 / n);
  state.counters["home_screen_ms"] = benchmark::Counter(home * 1000.0 / n);
}

void BM_WindowWithTheSoundServerAnswering(benchmark::State& state) { windowComes(state, "answering"); }
void BM_WindowWithTheSoundServerFrozen(benchmark::State& state) { windowComes(state, "frozen"); }

BENCHMARK(BM_WindowWithTheSoundServerAnswering)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WindowWithTheSoundServerFrozen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (const char* server = std::getenv(kChildVariable)) return startOnce(server);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
