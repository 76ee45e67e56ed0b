// A GO from the operator's key to the mixer, through the product's own parts only: the input
// router, the home controller, the dispatcher, the guardian, the engine and the mixer on the
// offline device, with the real storage writing into a scratch folder.
//   - key hook -> the play command in the mixer's queue, 1,000 GOs on a 2,000-cue show with
//     the flash on and a playlist save under way at every GO: p50 and p99 (goal: p99 < 0.5 ms);
//   - the same GO while the show computer streams a 100 MB sound to a paired sound-output device
//     (its own loop on a thread of the bench's), against the same GO with no transfer, the key
//     arriving from another thread at a moment the loop does not choose: p50 and p99 of each;
//   - for the slowest 1 % of each: the loop thread's time on a CPU (its own work) apart from
//     its time off it (runnable and not given a CPU, or blocked), from the thread's CPU clock
//     and the scheduler's run-queue count; CORVANE_GO_BENCH_TAIL=1 lists those GOs one by one;
//   - a soak: 10,000 GOs on the demonstration show (a loop, a stop cell, a stop-and-play,
//     fades, an act divider) with a panic every 40 GOs: resident memory after the warm-up
//     (goal: less than 2 MB of growth).
//   ./go_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <ctime>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "app/audio/audio_diagnostics.h"
#include "app/audio/simple_audio_players_engine.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_input_router.h"
#include "app/home/views/home_cue_area.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/mirror/audio_sync.h"
#include "app/remote/remote_client.h"
#include "app/remote/remote_host_controller.h"
#include "app/state/playlist_bloc.h"
#include "app/state/playlist_repository_impl.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/default_playlist.h"
#include "app/storage/home_settings.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "base/background.h"
#include "platform/api/key_input.h"
#include "platform/api/network_info.h"
#include "platform/api/secret_store.h"
#include "platform/api/web_socket.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/home_stage.h"
#include "tests/support/manual_loop.h"
#include "tests/support/memory_secret_store.h"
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

// Sockets between two loops on two threads: every text is posted to the loop of the end that
// receives it, as the network hands a frame to the receiving program.
class CrossLoopSockets final : public WebSocketFactory {
 public:
  class End final : public WebSocketConnection {
   public:
    End(Loop& loop, std::string address) : _loop(loop), _address(std::move(address)) {}
    void setHandlers(Handlers handlers) override { _handlers = std::move(handlers); }
    void sendText(const std::string& utf8) override {
      if (_closed) return;
      if (auto to = _peer.lock()) {
        std::weak_ptr<End> weak = to;
        to->_loop.postFromAnyThread([weak, utf8] {
          if (auto p = weak.lock(); p && !p->_closed && p->_handlers.text) p->_handlers.text(utf8);
        });
      }
    }
    void close() override {
      if (_closed) return;
      _closed = true;
      if (auto to = _peer.lock()) {
        std::weak_ptr<End> weak = to;
        to->_loop.postFromAnyThread([weak] {
          if (auto p = weak.lock(); p && !p->_closed) {
            p->_closed = true;
            if (p->_handlers.closed) p->_handlers.closed("");
          }
        });
      }
    }
    std::string peerAddress() const override { return _address; }

    Loop& _loop;
    std::string _address;
    // Set on this end's own thread before it sends anything.
    std::weak_ptr<End> _peer;
    Handlers _handlers;
    bool _closed = false;
  };

  class Listener final : public WebSocketListener {
   public:
    explicit Listener(CrossLoopSockets& hub) : _hub(hub) {}
    ~Listener() override { close(); }
    std::string listen(const WebSocketListenOptions&, ConnectionHandler onConnection) override {
      std::lock_guard lock(_hub._mutex);
      _hub._onConnection = std::move(onConnection);
      return {};
    }
    std::uint16_t port() const override { return 40000; }
    void close() override {
      std::lock_guard lock(_hub._mutex);
      _hub._onConnection = nullptr;
    }
    CrossLoopSockets& _hub;
  };

  CrossLoopSockets(Loop& host, Loop& device) : _host(host), _device(device) {}

  std::unique_ptr<WebSocketListener> makeListener() override { return std::make_unique<Listener>(*this); }

  // Called on the device's thread.
  std::shared_ptr<WebSocketConnection> connect(const std::string&, Millis, WebSocketLimits) override {
    auto client = std::make_shared<End>(_device, "host");
    std::weak_ptr<End> weakClient = client;
    _host.postFromAnyThread([this, weakClient] {
      auto server = std::make_shared<End>(_host, "127.0.0.1");
      server->_peer = weakClient;
      _serverEnds.push_back(server);
      ConnectionHandler handler;
      {
        std::lock_guard lock(_mutex);
        handler = _onConnection;
      }
      if (handler) handler(server);
      std::weak_ptr<End> weakServer = server;
      _device.postFromAnyThread([weakClient, weakServer] {
        if (auto c = weakClient.lock(); c && !c->_closed) {
          c->_peer = weakServer;
          if (c->_handlers.opened) c->_handlers.opened();
        }
      });
    });
    return client;
  }

 private:
  using ConnectionHandler = WebSocketListener::ConnectionHandler;
  Loop& _host;
  Loop& _device;
  std::mutex _mutex;
  ConnectionHandler _onConnection;
  std::vector<std::shared_ptr<End>> _serverEnds;  // host thread only
};

struct NoNetwork final : NetworkInfo {
  std::optional<std::string> wifiIPv4() override { return "127.0.0.1"; }
  std::vector<InterfaceAddress> interfaceAddresses() override { return {}; }
};

// The show computer's remote host and transfer on the GO's loop, and a paired sound-output
// device on a loop of its own, turned by its own thread and kept at the show computer's time.
struct TransferRig {
  TransferRig(ManualLoop& hostLoop, const fs::path& root) : host(hostLoop), folder(root / "transfer") {
    fs::create_directories(folder / "inbox");
    source = (folder / "source.wav").string();
    {
      std::mt19937 random(3);
      std::ofstream out(source, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (int mb = 0; mb < 100; ++mb) {
        for (auto& c : block) c = static_cast<char>(random() & 0xff);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    sockets = std::make_shared<CrossLoopSockets>(host, device);
    RemoteServerOptions options;
    options.port = 0;
    // The device's loop follows the show computer's time only roughly: silence is not the test.
    options.silenceLimitMs = 24LL * 3600 * 1000;
    controller = std::make_unique<RemoteHostController>(host, sockets, std::make_shared<MemorySecretStore>(),
                                                        std::make_shared<NoNetwork>(),
                                                        std::make_shared<MemoryPreferenceStore>(), options);
    client = std::make_shared<RemoteClient>(device, sockets);
    receiver = std::make_unique<AudioSyncClient>(device, folder / "inbox", *client);
    receiver->onFileReady = [this](const std::string&, const std::string& path) {
      std::error_code ec;
      fs::remove(path, ec);
      ++received;
    };
    deviceThread = std::thread([this] {
      while (!stopping) {
        device.waitForExternal(std::chrono::milliseconds(2));
        const Millis target = hostNow.load();
        if (target > device.now()) device.advance(target - device.now());
        device.runUntilIdle();
      }
    });
    auto token = std::make_shared<std::optional<std::string>>();
    spawn(keep(controller->openPairing(), token));
    turnUntil([&] { return token->has_value(); });
    const std::uint16_t port = controller->port();
    device.postFromAnyThread([this, auth = RemoteAuth::pair("Bench speaker", **token), port] {
      spawn(client->connect(auth, "127.0.0.1", port));
    });
    turnUntil([&] { return !controller->connectedDeviceIds().empty(); });
    if (!controller->connectedDeviceIds().empty()) deviceId = *controller->connectedDeviceIds().begin();
    sender = std::make_unique<AudioSyncHost>(host, *controller);
  }

  ~TransferRig() {
    sender.reset();
    std::atomic<bool> gone{false};
    device.postFromAnyThread([this, &gone] {
      receiver.reset();
      spawn(client->disconnect());
      gone = true;
    });
    turnUntil([&] { return gone.load(); });
    stopping = true;
    deviceThread.join();
    auto stopped = std::make_shared<std::optional<bool>>();
    spawn(keepVoid(controller->shutdown(), stopped));
    turnUntil([&] { return stopped->has_value(); });
    for (int i = 0; i < 2000 && !ThreadPool::shared().isIdle(); ++i) host.waitForExternal(std::chrono::milliseconds(5));
    host.runUntilIdle();
    device.runUntilIdle();
    client.reset();
    controller.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  static Task<void> keep(Task<std::string> task, std::shared_ptr<std::optional<std::string>> out) {
    std::string value = co_await std::move(task);
    *out = std::move(value);
  }
  static Task<void> keepVoid(Task<void> task, std::shared_ptr<std::optional<bool>> out) {
    co_await std::move(task);
    *out = true;
  }

  // Turns the show computer's loop in real time until done, at most `bound`.
  void turnUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < until) {
      host.waitForExternal(std::chrono::milliseconds(1));
      host.runUntilIdle();
    }
  }

  bool running() const { return sender && sender->transferCount() > 0; }

  // Ends the transfer under way; the device drops its partial file.
  void stop() {
    if (running()) sender->cancelTransfer(current);
    turnUntil([] { return false; }, std::chrono::milliseconds(20));
  }

  // A transfer with its chunks flowing: the one under way, or a new one once it is acknowledged
  // past its first megabyte.
  void ensureRunning() {
    hostNow = host.now();
    if (running()) return;
    const std::string id = "t" + std::to_string(++started);
    current = id;
    acked = 0;
    sender->onProgress = [this](const std::string&, std::int64_t bytes, std::int64_t) {
      streamed += bytes - acked;
      acked = bytes;
    };
    spawn(sender->startTransfer(deviceId, id, source));
    turnUntil([&] { return acked > (1 << 20) || (!running() && acked > 0); });
  }

  ManualLoop& host;
  ManualLoop device;
  fs::path folder;
  std::string source;
  std::shared_ptr<CrossLoopSockets> sockets;
  std::unique_ptr<RemoteHostController> controller;
  std::shared_ptr<RemoteClient> client;
  std::unique_ptr<AudioSyncClient> receiver;
  std::unique_ptr<AudioSyncHost> sender;
  std::string deviceId;
  std::thread deviceThread;
  std::atomic<bool> stopping{false};
  std::atomic<Millis> hostNow{0};
  std::atomic<int> received{0};
  std::int64_t acked = 0;
  std::int64_t streamed = 0;
  int started = 0;
  std::string current;
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1), p * static_cast<double>(v.size())));
  return v[at];
}

// The calling thread's own CPU time, to the nanosecond.
std::int64_t threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The calling thread's time runnable but waiting for a CPU, as the scheduler counts it.
std::int64_t threadRunDelayNs() {
  std::ifstream stat("/proc/thread-self/schedstat");
  std::int64_t run = 0, delay = 0;
  stat >> run >> delay;
  return delay;
}

std::int64_t steadyNs() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

// One GO's time split: what the loop thread spent on a CPU, off it altogether, and of that
// off-CPU time how much it was runnable but not given a CPU (another thread or the host had it).
struct GoSample {
  double totalUs = 0;
  double waitUs = 0;       // before the loop took the key up (posted keys only)
  double offCpuUs = 0;     // the loop thread not running at all
  double runQueueUs = 0;   // of which: runnable, waiting for a CPU
  double longestStepUs = 0;  // the longest loop step the key waited through
};

// The slowest 1 %: how much of them was the loop at work and how much the thread not running.
void reportTail(benchmark::State& bench, const std::string& prefix, std::vector<GoSample> samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end(), [](const GoSample& a, const GoSample& b) { return a.totalUs > b.totalUs; });
  const std::size_t tail = std::max<std::size_t>(1, samples.size() / 100);
  double total = 0, off = 0, queue = 0, step = 0;
  for (std::size_t i = 0; i < tail; ++i) {
    total += samples[i].totalUs;
    off += std::min(samples[i].offCpuUs, samples[i].totalUs);
    queue += std::min(samples[i].runQueueUs, samples[i].totalUs);
    step = std::max(step, samples[i].longestStepUs);
  }
  bench.counters[prefix + "tail_us_mean"] = total / static_cast<double>(tail);
  bench.counters[prefix + "tail_on_cpu_us_mean"] = (total - off) / static_cast<double>(tail);
  bench.counters[prefix + "tail_off_cpu_us_mean"] = off / static_cast<double>(tail);
  bench.counters[prefix + "tail_runqueue_us_mean"] = queue / static_cast<double>(tail);
  std::vector<double> onCpu;
  for (const auto& s : samples) onCpu.push_back(std::max(0.0, s.totalUs - s.offCpuUs));
  bench.counters[prefix + "on_cpu_p99_us"] = percentile(onCpu, 0.99);
  if (std::getenv("CORVANE_GO_BENCH_TAIL")) {
    for (std::size_t i = 0; i < std::min<std::size_t>(samples.size(), tail + 5); ++i) {
      const auto& s = samples[i];
      std::fprintf(stderr, "%s total %.0f us, wait %.0f, off-CPU %.0f (run queue %.0f), longest step %.0f\n",
                   prefix.c_str(), s.totalUs, s.waitUs, s.offCpuUs, s.runQueueUs, s.longestStepUs);
    }
  }
}

std::vector<SimpleCue> showOf(int count, const std::string& tone) {
  std::vector<SimpleCue> cues;
  for (int i = 0; i < count; ++i) {
    SimpleCue::Fields f;
    f.id = "c" + std::to_string(i);
    f.type = CueType::audio;
    f.title = "Cue " + std::to_string(i);
    f.path = tone;
    cues.emplace_back(f);
  }
  return cues;
}

Task<void> noteDone(Task<bool> task, std::shared_ptr<bool> done) {
  const bool saved = co_await std::move(task);
  benchmark::DoNotOptimize(saved);
  *done = true;
}

// Key hook -> play command in the mixer's queue (the platform player is playing the moment
// its play command is queued), on a 2,000-cue list, with the flash on and a save under way;
// `withList`: the home screen's cue list listens to the controller, as on screen.
void keyToMixerQueue(benchmark::State& bench, bool withList) {
  Scratch scratch;
  const std::string tone = (scratch.root / "tone.wav").string();
  writeTone(tone, 0.2, 440);
  std::vector<double> micros;
  std::vector<GoSample> samples;
  int overlapped = 0;
  {
    Rig rig(scratch);
    rig.open(showOf(2000, tone), true);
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
      samples.clear();
      overlapped = 0;
      for (int go = 0; go < 1000; ++go) {
        const int needle = rig.state->transport().needle();
        const std::string id = rig.state->document().cues()[static_cast<std::size_t>(needle - 1)].id();
        // A save is under way: started as the debounce would start it, its write on the pool and
        // its last steps still to come on the loop when the key goes down.
        auto saved = std::make_shared<bool>(false);
        Task<bool> saving = rig.state->savePlaylist();
        spawn(noteDone(std::move(saving), saved));
        if (!rig.engine->isPreloaded(id)) benchmark::DoNotOptimize(id);
        const std::int64_t delay0 = threadRunDelayNs();
        const std::int64_t cpu0 = threadCpuNs();
        const auto t0 = std::chrono::steady_clock::now();
        rig.pressSpace();
        double longest = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        // The GO's own turn; if it did not reach the mixer in it, the turns that follow.
        for (int turns = 0; !rig.engine->isPlaying(id) && turns < 100000; ++turns) {
          const auto s0 = std::chrono::steady_clock::now();
          if (!rig.loop.waitForExternal(std::chrono::milliseconds(0))) rig.loop.runUntilIdle();
          longest = std::max(longest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s0).count());
        }
        const auto t1 = std::chrono::steady_clock::now();
        const std::int64_t cpu1 = threadCpuNs();
        const std::int64_t delay1 = threadRunDelayNs();
        const double total = std::chrono::duration<double, std::micro>(t1 - t0).count();
        micros.push_back(total);
        samples.push_back({total, 0, std::max(0.0, total - static_cast<double>(cpu1 - cpu0) / 1000.0),
                           static_cast<double>(delay1 - delay0) / 1000.0, longest});
        if (!*saved) ++overlapped;
        // The needle moves on, the next cell preloads, the sound plays out.
        rig.render(go % 4 == 0 ? kRate * 2 / 5 : kRate / 4);
        rig.settle();
        if (withList) QApplication::processEvents();
      }
    }
    redraws.cancel();
  }
  bench.counters["gos"] = static_cast<double>(micros.size());
  // GOs that reached the mixer while their save was still under way.
  bench.counters["gos_during_save"] = overlapped;
  bench.counters["p50_us"] = percentile(micros, 0.50);
  bench.counters["p99_us"] = percentile(micros, 0.99);
  bench.counters["max_us"] = percentile(micros, 1.0);
  reportTail(bench, "", samples);
}
void BM_KeyToMixerQueue2000(benchmark::State& bench) {
  keyToMixerQueue(bench, false);
}
BENCHMARK(BM_KeyToMixerQueue2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeyToMixerQueue2000WithTheList(benchmark::State& bench) {
  keyToMixerQueue(bench, true);
}
BENCHMARK(BM_KeyToMixerQueue2000WithTheList)->Unit(benchmark::kMillisecond)->Iterations(1);

// GOs whose key comes from another thread, as the window system's does, at a random moment
// within two milliseconds: it waits for whatever the loop is running then. Timed from the key
// being handed to the loop to the play command in the mixer's queue. With `transfer`, each GO
// finds a transfer streaming; only the GOs it still ran through are kept.
struct PostedGos {
  std::vector<double> micros;
  // Of those, the part spent before the loop took the key up.
  std::vector<double> waits;
  std::vector<GoSample> samples;
};

// The window system's thread: one for the whole run, as a program has, so that starting a
// thread is not part of any GO. Told to press, it waits the given time, then hands the key to
// the loop.
class Keyboard {
 public:
  explicit Keyboard(Rig& rig) : _rig(rig), _thread([this] { run(); }) {}
  ~Keyboard() {
    _quit = true;
    ++_orders;
    _orders.notify_one();
    _thread.join();
  }
  // The loop thread: after `delay`, the key goes to the loop.
  void pressAfter(std::chrono::microseconds delay) {
    _pressed = 0;
    _taken = 0;
    _delay = delay;
    ++_orders;
    _orders.notify_one();
  }
  // When the key was handed to the loop, and when the loop took it up; 0 until then.
  std::int64_t pressed() const { return _pressed.load(); }
  std::int64_t taken() const { return _taken.load(); }
  // The loop thread, once the press was handed over.
  void waitHandedOver() {
    while (_handedOver.load() != _orders.load()) std::this_thread::yield();
  }

 private:
  void run() {
    int seen = 0;
    for (;;) {
      _orders.wait(seen);
      seen = _orders.load();
      if (_quit) return;
      std::this_thread::sleep_for(_delay.load());
      _pressed = steadyNs();
      _rig.loop.postFromAnyThread([this] {
        _taken = steadyNs();
        _rig.pressSpace();
      });
      _handedOver = seen;
    }
  }

  Rig& _rig;
  std::atomic<int> _orders{0};
  std::atomic<int> _handedOver{0};
  std::atomic<bool> _quit{false};
  std::atomic<std::chrono::microseconds> _delay{std::chrono::microseconds(0)};
  std::atomic<std::int64_t> _pressed{0};
  std::atomic<std::int64_t> _taken{0};
  std::thread _thread;
};

void postedKeyGos(Rig& rig, Keyboard& keyboard, int gos, TransferRig* transfer, PostedGos& out) {
  std::mt19937 random(11);
  struct Turn {
    std::int64_t wall;
    std::int64_t cpu;
  };
  std::vector<Turn> turns;
  turns.reserve(1 << 16);
  for (int go = 0; go < gos; ++go) {
    if (transfer) transfer->ensureRunning();
    const int needle = rig.state->transport().needle();
    const std::string id = rig.state->document().cues()[static_cast<std::size_t>(needle - 1)].id();
    const auto delay = std::chrono::microseconds(random() % 2000);
    keyboard.pressAfter(delay);
    turns.clear();
    const std::int64_t delay0 = threadRunDelayNs();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop turns without sleeping, so the figure is what the loop's own work costs the
    // key, not how soon a busy machine wakes a sleeping thread.
    while (!rig.engine->isPlaying(id) && std::chrono::steady_clock::now() < bound) {
      if (turns.size() < turns.capacity()) turns.push_back({steadyNs(), threadCpuNs()});
      if (!rig.loop.waitForExternal(std::chrono::milliseconds(0))) rig.loop.runUntilIdle();
    }
    const std::int64_t t1 = steadyNs();
    const std::int64_t cpu1 = threadCpuNs();
    const std::int64_t delay1 = threadRunDelayNs();
    keyboard.waitHandedOver();
    const std::int64_t taken = keyboard.taken();
    const bool during = !transfer || transfer->running();
    if (during && rig.engine->isPlaying(id)) {
      const std::int64_t start = keyboard.pressed();
      out.micros.push_back(static_cast<double>(t1 - start) / 1000.0);
      out.waits.push_back(static_cast<double>(taken - start) / 1000.0);
      // The loop's turns from the one the key fell in to the play command.
      std::size_t first = 0;
      while (first + 1 < turns.size() && turns[first + 1].wall <= start) ++first;
      GoSample sample;
      sample.totalUs = static_cast<double>(t1 - start) / 1000.0;
      sample.waitUs = static_cast<double>(taken - start) / 1000.0;
      if (!turns.empty()) {
        const Turn from = turns[first];
        const double wall = static_cast<double>(t1 - from.wall) / 1000.0;
        sample.offCpuUs = std::max(0.0, wall - static_cast<double>(cpu1 - from.cpu) / 1000.0);
        for (std::size_t i = first; i < turns.size(); ++i) {
          const std::int64_t end = i + 1 < turns.size() ? turns[i + 1].wall : t1;
          sample.longestStepUs = std::max(sample.longestStepUs, static_cast<double>(end - turns[i].wall) / 1000.0);
        }
      }
      sample.runQueueUs = static_cast<double>(delay1 - delay0) / 1000.0;
      out.samples.push_back(sample);
    }
    // The needle moves on, the next cell preloads, the sound plays out.
    rig.render(go % 4 == 0 ? kRate * 2 / 5 : kRate / 4);
    rig.settle();
  }
}

// Key -> mixer queue with no transfer and while a 100 MB transfer streams to a paired device,
// 500 GOs each in alternating blocks on one 2,000-cue show with the flash on (goal: p99 <
// 0.5 ms in both).
void BM_KeyToMixerQueueDuringTransfer(benchmark::State& bench) {
  Scratch scratch;
  const std::string tone = (scratch.root / "tone.wav").string();
  writeTone(tone, 0.2, 440);
  PostedGos quiet, busy;
  int transfers = 0, received = 0;
  double streamedMB = 0;
  {
    Rig rig(scratch);
    rig.open(showOf(2000, tone), true);
    TransferRig transfer(rig.loop, scratch.root);
    if (transfer.deviceId.empty()) {
      bench.SkipWithError("the device did not pair");
      return;
    }
    for (auto _ : bench) {
      // Blocks of 50 in turn, so a burst of the machine's other work falls on both alike.
      Keyboard keyboard(rig);
      for (int block = 0; block < 10; ++block) {
        postedKeyGos(rig, keyboard, 50, nullptr, quiet);
        postedKeyGos(rig, keyboard, 50, &transfer, busy);
        transfer.stop();
      }
    }
    transfers = transfer.started;
    received = transfer.received.load();
    streamedMB = static_cast<double>(transfer.streamed) / 1e6;
  }
  bench.counters["quiet_gos"] = static_cast<double>(quiet.micros.size());
  bench.counters["quiet_p50_us"] = percentile(quiet.micros, 0.50);
  bench.counters["quiet_p99_us"] = percentile(quiet.micros, 0.99);
  bench.counters["quiet_wait_p99_us"] = percentile(quiet.waits, 0.99);
  bench.counters["transfer_gos"] = static_cast<double>(busy.micros.size());
  bench.counters["transfer_p50_us"] = percentile(busy.micros, 0.50);
  bench.counters["transfer_p99_us"] = percentile(busy.micros, 0.99);
  bench.counters["transfer_max_us"] = percentile(busy.micros, 1.0);
  bench.counters["transfer_wait_p99_us"] = percentile(busy.waits, 0.99);
  bench.counters["transfers_started"] = transfers;
  bench.counters["files_received"] = received;
  bench.counters["streamed_MB"] = streamedMB;
  reportTail(bench, "quiet_", quiet.samples);
  reportTail(bench, "transfer_", busy.samples);
}
BENCHMARK(BM_KeyToMixerQueueDuringTransfer)->Unit(benchmark::kMillisecond)->Iterations(1);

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
