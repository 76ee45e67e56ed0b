// The sound mirror on loopback: a file's transfer against a plain TCP copy of the same bytes in
// the same run, with the CPU time the (shared) loop spent on it, and the delay from the show
// computer's play to the device's first sample.
//   ./build/bench/mirror/mirror_bench --benchmark_filter=Transfer/100
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <time.h>

#include "app/audio/simple_audio_players_engine.h"
#include "app/mirror/audio_sync.h"
#include "app/mirror/sound_mirror_client.h"
#include "app/mirror/sound_mirror_host.h"
#include "app/mirror/sound_mirror_reporting.h"
#include "app/mirror/sound_output_engine.h"
#include "app/storage/corvane_storage_service.h"
#include "base/async.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/net/qt_web_socket.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/qt/qt_loop.h"
#include "tests/support/memory_secret_store.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

bool spin(const std::function<bool()>& done, int ms = 600'000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return done();
}

// Waits in the event loop rather than spinning on it, so the thread's CPU time is the loop's
// own work; a 5 ms tick bounds every wait.
bool waitInLoop(const std::function<bool()>& done, int ms = 600'000) {
  QTimer tick;
  tick.start(5);
  QElapsedTimer clock;
  clock.start();
  // WaitForMoreEvents sleeps until some event comes, and done() and the deadline are looked at
  // only between events. Without the tick a quiet loop would sleep past both.
  while (!done() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}

// Starts the task on the loop and pumps events until it ends, so that set-up code can call
// coroutines like plain functions. An exception is swallowed and leaves the optional empty, as
// does a task that outlasts spin's ten minutes, so a caller sees failure only as a missing value.
template <typename T>
std::optional<T> run(Task<T> task) {
  // The slot and the flag are co-owned by the coroutine because spin can give up first: a task
  // that ends later then writes to memory that still exists, not to a frame that has returned.
  auto out = std::make_shared<std::optional<T>>();
  auto done = std::make_shared<bool>(false);
  // The lambda captures nothing and takes its state as parameters. A coroutine frame keeps its own
  // parameters, while captures live in the closure object, which is gone after this statement.
  spawn([](Task<T> t, std::shared_ptr<std::optional<T>> o, std::shared_ptr<bool> d) -> Task<void> {
    try {
      o->emplace(co_await std::move(t));
    } catch (...) {
    }
    *d = true;
  }(std::move(task), out, done));
  spin([&] { return *done; });
  return *out;
}

void run(Task<void> task) {
  auto done = std::make_shared<bool>(false);
  spawn([](Task<void> t, std::shared_ptr<bool> d) -> Task<void> {
    co_await std::move(t);
    *d = true;
  }(std::move(task), done));
  spin([&] { return *done; });
}

void ensureApp() {
  // QCoreApplication refers to argc and argv for its whole life, so they are static. The
  // application is made once and left in place, and the benchmarks of this process share it.
  static int argc = 1;
  static char name[] = "mirror_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A host controller and one paired client over 127.0.0.1.
struct Pair {
  // Declared first and so destroyed last: the host and the client both work on this loop.
  QtLoop loop;
  std::shared_ptr<QtWebSocketFactory> sockets = std::make_shared<QtWebSocketFactory>();
  std::unique_ptr<RemoteHostController> host;
  std::shared_ptr<RemoteClient> client;
  std::string deviceId;
  // The process id keeps two benches running at once apart. Pairs within one process get the same
  // name, so the constructor clears the folder before use.
  fs::path dir = fs::temp_directory_path() / ("mirror_bench_" + std::to_string(QCoreApplication::applicationPid()));

  Pair() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    RemoteServerOptions options;
    options.bindAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port, so the client has to ask host->port() for the real
    // one, after openPairing has finished.
    options.port = 0;
    host = std::make_unique<RemoteHostController>(loop, sockets, std::make_shared<MemorySecretStore>(),
                                                  std::make_shared<QtNetworkInfo>(),
                                                  std::make_shared<MemoryPreferenceStore>(), options);
    const std::string token = run(host->openPairing()).value_or("");
    client = std::make_shared<RemoteClient>(loop, sockets);
    run(client->connect(RemoteAuth::pair("Bench", token), "127.0.0.1", host->port()));
    // Both ends are waited for, since the client can count itself connected before the host lists
    // the device, and the id is read from the host's list. If the time runs out with that list
    // empty, deviceId stays empty.
    spin([&] { return client->state() == RemoteConnectionState::connected && !host->connectedDeviceIds().empty(); },
         10'000);
    if (!host->connectedDeviceIds().empty()) deviceId = *host->connectedDeviceIds().begin();
  }
  ~Pair() {
    // The client leaves while the host is still up. PlayToFirstSample drops its client before this
    // point, hence the test for null.
    if (client) run(client->disconnect());
    run(host->shutdown());
    // With an error_code a failed removal is reported there instead of thrown out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A float WAV of one constant value: the bench needs a sound, not the test fixtures (which a
// build without tests does not have).
void writeToneWav(const std::string& path, int rate, int channels, double seconds, float value) {
  std::ofstream f(path, std::ios::binary);
  // Writes the low bytes of v, least significant first, as RIFF wants them whatever the machine's
  // own order: put(48000, 4) gives 80 BB 00 00.
  auto put = [&f](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  // Counts single values, not frames: 3.0 s at 48000 Hz in 2 channels is 144000 frames, so 288000
  // values and 1152000 data bytes.
  const auto samples = static_cast<std::uint32_t>(std::llround(seconds * rate)) * static_cast<std::uint32_t>(channels);
  const std::uint32_t dataBytes = samples * 4;
  f.write("RIFF", 4);
  // The RIFF size leaves out its own tag and length field: 4 bytes of WAVE, 24 of the fmt chunk
  // and 8 of the data header make the 36.
  put(36 + dataBytes, 4);
  f.write("WAVEfmt ", 8);
  put(16, 4);
  put(3, 2);  // IEEE float
  put(static_cast<std::uint32_t>(channels), 2);
  put(static_cast<std::uint32_t>(rate), 4);
  // Bytes per second, then bytes per frame: 384000 and 8 for 48000 Hz stereo.
  put(static_cast<std::uint32_t>(rate * channels * 4), 4);
  put(static_cast<std::uint32_t>(channels * 4), 2);
  put(32, 2);
  f.write("data", 4);
  put(dataBytes, 4);
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (std::uint32_t i = 0; i < samples; ++i) put(bits, 4);
}

fs::path randomFile(const fs::path& path, std::int64_t bytes) {
  // The fixed seed makes the same bytes on each run, and noise leaves compression nothing to gain.
  std::mt19937 gen(3);
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (std::int64_t written = 0; written < bytes; written += static_cast<std::int64_t>(block.size())) {
    for (auto& c : block) c = static_cast<char>(gen() & 0xff);
    // The last block is cut to what is left: 2.5 MiB would go out as 1, 1 and 0.5 MiB.
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(block.size(), bytes - written)));
  }
  return path;
}

// The reference: the same bytes through one unencrypted TCP connection on 127.0.0.1.
double plainCopySeconds(const fs::path& file) {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  QTcpSocket sender;
  sender.connectToHost(QHostAddress::LocalHost, server.serverPort());
  spin([&] { return server.hasPendingConnections(); }, 5'000);
  // The socket is a Qt child of the server and is freed with it.
  QTcpSocket* receiver = server.nextPendingConnection();
  const auto size = static_cast<qint64>(fs::file_size(file));
  std::ifstream in(file, std::ios::binary);
  std::ofstream out(file.string() + ".copy", std::ios::binary);
  QElapsedTimer clock;
  clock.start();
  qint64 received = 0;
  std::string block(1 << 16, '\0');
  while (received < size) {
    // Reading pauses while 1 MiB or more is queued, so a big file is not held in memory whole. The
    // read that reaches the end puts the stream in a failed state, which stops further sending,
    // and gcount() still gives the length of that short tail.
    if (in && sender.bytesToWrite() < (1 << 20)) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      sender.write(block.data(), in.gcount());
    }
    // Both ends live on this thread, so the queued bytes leave and arrive only while events are
    // processed.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const QByteArray got = receiver->readAll();
    out.write(got.constData(), got.size());
    received += got.size();
  }
  const double seconds = clock.nsecsElapsed() / 1e9;
  fs::remove(file.string() + ".copy");
  return seconds;
}

// CPU time of the calling thread, the loop's: how much of a transfer's wall time it kept the
// loop busy (both ends share this loop here, so it is the show computer's and the device's).
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Transfer(benchmark::State& state) {
  ensureApp();
  Pair pair;
  // The argument is in MiB but the rates below are in units of 1e6 bytes: Arg(100) is 104857600
  // bytes, or about 104.9 MB.
  const std::int64_t bytes = state.range(0) << 20;
  const fs::path file = randomFile(pair.dir / "source.wav", bytes);
  AudioSyncHost sender(pair.loop, *pair.host);
  AudioSyncClient receiver(pair.loop, pair.dir / "inbox", *pair.client);
  int ready = 0;
  // Arrivals are counted, not flagged, so that a round can wait for the count to pass the value it
  // noted at its start.
  receiver.onFileReady = [&](const std::string&, const std::string& path) {
    ++ready;
    fs::remove(path);
  };
  double transferSeconds = 0, plainSeconds = 0, loopSeconds = 0;
  int n = 0;
  for (auto _ : state) {
    const int before = ready;
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadCpuSeconds();
    // Spawned instead of passed to run(), for two reasons: the clock has to stop at the file's
    // arrival on the receiving side, and run() polls without sleeping, which would be charged to
    // loopSeconds.
    spawn(sender.startTransfer(pair.deviceId, "bench" + std::to_string(n++), file.string()));
    waitInLoop([&] { return ready > before; });
    loopSeconds += threadCpuSeconds() - cpu;
    transferSeconds += clock.nsecsElapsed() / 1e9;
    state.PauseTiming();
    // The reference is taken right after each transfer, so both meet much the same machine load,
    // and with the timer paused it stays out of the reported time.
    plainSeconds += plainCopySeconds(file);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["MB_per_s"] = static_cast<double>(bytes) * n / 1e6 / transferSeconds;
  state.counters["plain_MB_per_s"] = static_cast<double>(bytes) * n / 1e6 / plainSeconds;
  // Above 1 the mirror is the faster: 2 s for the transfer against 1 s for the plain copy gives
  // 0.5.
  state.counters["share_of_plain"] = plainSeconds / transferSeconds;
  state.counters["loop_busy_ms"] = loopSeconds * 1e3 / n;
  state.counters["wall_ms"] = transferSeconds * 1e3 / n;
}
// Real time, because the thread sleeps through part of a transfer and its CPU time would leave
// that out.
BENCHMARK(Transfer)->Arg(100)->Arg(8)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void PlayToFirstSample(benchmark::State& state) {
  ensureApp();
  Pair pair;
  SoundMirrorHost mirror(pair.loop, *pair.host);
  mirror.attach();
  const std::string docs = (pair.dir / "Documents").string();
  CorvaneStorageService storage(pair.loop, [docs] { return docs; });
  auto prefs = std::make_shared<MemoryPreferenceStore>();
  SoundMirrorClient device(pair.loop, storage, prefs, pair.dir / "Documents" / "sound_mirror");
  auto plugin = makeMixerAudioPlugin((pair.dir / "assets").string(), pair.loop);
  auto output = plugin->openOfflineOutput(48000, 256);
  SimpleAudioPlayersEngine engine(pair.loop, plugin);
  run(engine.init());
  SoundOutputEngine speaker(device, engine, storage);
  SoundMirrorReporting reporting(pair.loop, &engine.events(), speaker.reportingHooks());
  const std::string tone = (pair.dir / "tone.wav").string();
  writeToneWav(tone, 48000, 2, 3.0, 0.25f);
  run(device.activate(pair.client, "Bench speaker"));
  // activate() ends on the device's side; the host must also see the companion before a cue is
  // synced to it.
  spin([&] { return mirror.isCompanionAlive(); }, 10'000);
  SimpleCue::Fields f;
  f.id = "tone";
  f.title = "Tone";
  f.path = tone;
  f.moduleParams = std::make_shared<const Json>(Json{{"soundMirrorEnabled", true}});
  const SimpleCue cue(f);
  // Done ahead of the timed rounds, so that they measure the play and not this call.
  run(mirror.syncCue(cue, 1.0));
  std::vector<float> buffer(256 * 2);
  // Renders the next 256 frames, 5.3 ms of sound at 48000 Hz, and looks for a value above 1e-4.
  // The tone is a constant 0.25, so it has no zero crossings that could pass for silence.
  auto sounding = [&] {
    output->render(buffer.data(), 256);
    for (float s : buffer)
      if (std::abs(s) > 1e-4f) return true;
    return false;
  };
  double sent = 0, started = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    run(mirror.playCue(cue, 1.0));
    sent += clock.nsecsElapsed() / 1e6;
    // When the engine does not yet report the cue as playing, a block is rendered, and sound in it
    // ends the wait too.
    spin([&] { return engine.isPlaying("tone") || sounding(); }, 10'000);
    // Both sums run from the same start, so they are not separate stages: 2 ms sent and 5 ms
    // playing mean 3 ms between the two.
    started += clock.nsecsElapsed() / 1e6;
    spin([&] { return sounding(); }, 10'000);
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    state.PauseTiming();
    mirror.stop(std::string("tone"), 0);
    // The next round must begin in silence, or sounding() would take the tail of this tone for the
    // new start.
    spin([&] { return !engine.isPlaying("tone") && !sounding(); }, 5'000);
    // GOs are seconds apart on stage: the device has reloaded the cue by the next one.
    spin([&] { return !sounding() && engine.isPreloaded("tone"); }, 2'000);
    state.ResumeTiming();
  }
  // Where the delay goes: the play sent, the device's engine playing, the first sample.
  state.counters["sent_ms"] = sent / static_cast<double>(state.iterations());
  state.counters["engine_playing_ms"] = started / static_cast<double>(state.iterations());
  run(device.stopMirroring());
  // Released once mirroring has stopped; Pair's destructor then finds null and skips its own
  // disconnect.
  pair.client.reset();
  run(engine.panicStopAll());
}
// The count is fixed because the waits between rounds are no part of the manual time, by which the
// library would otherwise choose how often to repeat.
BENCHMARK(PlayToFirstSample)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
