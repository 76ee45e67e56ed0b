// GO from a remote to the host's hook and back, encrypted over real loopback sockets, and the
// cost of a snapshot of a long playlist (built, sealed, within one frame).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "app/remote/remote_client.h"
#include "app/remote/remote_host_controller.h"
#include "base/async.h"
#include "platform/net/qt_web_socket.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/qt/qt_loop.h"
#include "tests/support/memory_secret_store.h"

namespace corvane {
namespace {

// Answers each command without suspending, so the round trip is made of messages, encryption and
// sockets, not of a show's work.
class InstantShow : public RemoteShowControl {
 public:
  Task<bool> go() override { co_return true; }
  Task<bool> stop() override { co_return true; }
  Task<bool> selectCue(std::string) override { co_return true; }
  std::optional<RemotePlaylistSnapshot> snapshot() override { return playlist; }
  RemotePlaylistSnapshot playlist;
};

// Polls without sleeping, since a wake-up delay would be added to each round trip. Host and client
// share this thread, so one pass of events serves both.
bool spin(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return done();
}

void ensureApp() {
  // QCoreApplication goes on referring to these for as long as it lives.
  static int argc = 1;
  static char name[] = "remote_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void BM_GoRoundTripLoopback(benchmark::State& state) {
  ensureApp();
  QtLoop loop;
  auto sockets = std::make_shared<QtWebSocketFactory>();
  RemoteServerOptions options;
  options.bindAddress = "127.0.0.1";
  options.port = 0;
  auto show = std::make_shared<InstantShow>();
  RemoteHostController host(loop, sockets, std::make_shared<MemorySecretStore>(), std::make_shared<QtNetworkInfo>(),
                            std::make_shared<MemoryPreferenceStore>(), options);
  host.installShowControl(show);
  std::optional<std::string> token;
  // Host and token come in as parameters because captures would die with the closure at the end of
  // this statement, while the coroutine is still waiting.
  spawn([](RemoteHostController& h, std::optional<std::string>& t) -> Task<void> {
    Task<std::string> opening = h.openPairing();
    t = co_await std::move(opening);
  }(host, token));
  if (!spin([&] { return token.has_value(); })) return state.SkipWithError("host did not start");
  RemoteClient client(loop, sockets);
  std::optional<std::string> acked;
  auto sub = client.onMessage([&](const RemoteMessage& m) {
    // Holds the id of the latest answer. A refusal counts as well as an acceptance, so a wait ends
    // on either.
    if (m.type == "commandAck" || m.type == "commandNack") acked = m.commandId;
  });
  spawn(client.connect(RemoteAuth::pair("bench", *token), "127.0.0.1", host.port()));
  if (!spin([&] { return client.state() == RemoteConnectionState::connected; }))
    return state.SkipWithError("no session");
  // Control is claimed ahead of the first GO, under an id of its own, so the wait below can tell
  // this answer from others.
  client.send(makeRemoteMessage("claimControl", Json::object(), std::nullopt, "claim"));
  spin([&] { return acked == "claim"; });

  std::vector<double> micros;
  std::uint64_t n = 0;
  for (auto _ : state) {
    // acked still holds the previous id, so a repeated one would end the wait before any answer
    // came.
    std::string id = "go-" + std::to_string(++n);
    // Started after the id is built; making the message and sending it are inside the measured
    // time.
    auto start = std::chrono::steady_clock::now();
    client.send(makeRemoteMessage("triggerGo", Json::object(), std::nullopt, id));
    if (!spin([&] { return acked == id; })) return state.SkipWithError("no acknowledgement");
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    // Positions in the sorted times: with 2000 samples the median is index 1000 and p99 is index
    // 1980.
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  bool stopped = false;
  // Shutdown is a coroutine and needs the loop to finish, so it is waited for while the loop and
  // the host still exist.
  spawn([](RemoteHostController& h, bool& s) -> Task<void> {
    Task<void> stopping = h.shutdown();
    co_await std::move(stopping);
    s = true;
  }(host, stopped));
  spin([&] { return stopped; });
}
BENCHMARK(BM_GoRoundTripLoopback)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_Snapshot2000Cues(benchmark::State& state) {
  RemotePlaylistSnapshot playlist;
  for (int i = 0; i < 2000; ++i)
    playlist.cues.push_back({"cue_1700000000000_" + std::to_string(i), "Cue title number " + std::to_string(i),
                             i % 3 ? "" : "a subtitle"});
  // Names the cue at index 1000, halfway down the list.
  playlist.currentCueId = "cue_1700000000000_1000";
  // Two fresh key pairs supply the shared secret that the session is derived from. One side is
  // enough, since the envelopes are sealed here and not opened.
  X25519KeyPair a = X25519KeyPair::generate(), b = X25519KeyPair::generate();
  Bytes sessionId = RemoteCrypto::randomBytes(16);
  SecureSession session = SecureSession::derive(false, RemoteCrypto::randomBytes(32), sessionId,
                                                a.sharedSecret(b.publicKey()), RemoteCrypto::randomBytes(64));
  std::size_t frame = 0;
  std::int64_t revision = 0;
  for (auto _ : state) {
    // Built anew in each round because it is moved into the message; the cost of building is part
    // of what is measured.
    Json payload = RemoteHostController::snapshotPayload(playlist, std::string("controller"));
    std::string envelope = session.encrypt(makeRemoteMessage("playlistSnapshot", std::move(payload), ++revision));
    frame = envelope.size();
    benchmark::DoNotOptimize(envelope);
  }
  state.counters["frame_units"] = static_cast<double>(frame);
  // Checked once after the loop, on the last envelope: the rounds seal the same playlist and
  // differ in little but the revision. A frame of exactly 65,536 still passes.
  if (frame > 65'536) state.SkipWithError("snapshot frame over the limit");
}
BENCHMARK(BM_Snapshot2000Cues)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
