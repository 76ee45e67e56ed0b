// The orderings of the sound mirror on virtual time: the show computer's sync queue behind a
// sync that is never confirmed, and the device's stop overtaking a play still queued.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "app/mirror/sound_mirror_client.h"
#include "app/mirror/sound_mirror_host.h"
#include "app/remote/remote_client.h"
#include "app/remote/remote_host_controller.h"
#include "app/storage/corvane_storage_service.h"
#include "base/async.h"
#include "base/completer.h"
#include "mirror_fixture.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/remote/fake_web_socket.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class NoNetwork : public NetworkInfo {
 public:
  std::optional<std::string> wifiIPv4() override { return "192.168.1.7"; }
  std::vector<InterfaceAddress> interfaceAddresses() override { return {}; }
};

SimpleCue mirroredCue(const std::string& id, const std::string& path) {
  SimpleCue::Fields f;
  f.id = id;
  f.type = CueType::audio;
  f.title = "Tone " + id;
  f.path = path;
  f.moduleParams = std::make_shared<const Json>(Json{{"soundMirrorEnabled", true}});
  return SimpleCue(f);
}

// A show computer and one paired remote over in-memory sockets on a manual loop; file hashes
// and storage run on worker threads, so a wait lets their answers in as well.
struct Queues : ::testing::Test {
  ManualLoop loop;
  std::shared_ptr<FakeSocketHub> hub = std::make_shared<FakeSocketHub>(loop);
  std::unique_ptr<RemoteHostController> host;
  std::shared_ptr<RemoteClient> remote;
  std::vector<RemoteMessage> atRemote;
  std::vector<RemoteMessage> atHost;
  Subscription remoteMessages;
  std::string deviceId;
  fs::path dir;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("mirror_queue_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    RemoteServerOptions options;
    options.port = 8765;
    host = std::make_unique<RemoteHostController>(loop, hub, std::make_shared<MemorySecretStore>(),
                                                  std::make_shared<NoNetwork>(),
                                                  std::make_shared<MemoryPreferenceStore>(), options);
    remote = std::make_shared<RemoteClient>(loop, hub);
    remote->persistPairing = [](std::string, std::string, std::string) -> Task<void> { co_return; };
    remote->saveHost = [](std::string, std::uint16_t) -> Task<void> { co_return; };
    remote->clearCredential = []() -> Task<void> { co_return; };
    remoteMessages = remote->onMessage([this](const RemoteMessage& m) { atRemote.push_back(m); });
    std::optional<std::string> token;
    spawn([](RemoteHostController& h, std::optional<std::string>& t) -> Task<void> {
      Task<std::string> opening = h.openPairing();
      t = co_await std::move(opening);
    }(*host, token));
    ASSERT_TRUE(pump([&] { return token.has_value(); }));
    Task<void> connecting = remote->connect(RemoteAuth::pair("Speaker", *token), "127.0.0.1", host->port());
    spawn(std::move(connecting));
    ASSERT_TRUE(pump([&] { return remote->state() == RemoteConnectionState::connected && !host->connectedDeviceIds().empty(); }));
    deviceId = *host->connectedDeviceIds().begin();
  }

  void TearDown() override {
    remoteMessages = Subscription();
    Task<void> disconnecting = remote->disconnect();
    spawn(std::move(disconnecting));
    loop.advance(100);
    remote.reset();
    host.reset();
    loop.advance(100);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Moves virtual time in small steps, letting worker-thread answers in, until done.
  bool pump(const std::function<bool()>& done, Millis limit = 5'000) {
    for (Millis moved = 0; !done() && moved < limit; moved += 5) {
      loop.advance(5);
      loop.waitForExternal(std::chrono::milliseconds(1));
    }
    loop.runUntilIdle();
    return done();
  }

  std::vector<RemoteMessage> of(const std::vector<RemoteMessage>& all, const std::string& type) const {
    std::vector<RemoteMessage> out;
    for (const auto& m : all)
      if (m.type == type) out.push_back(m);
    return out;
  }

  void fromRemote(const std::string& type, Json payload) {
    static int sequence = 0;
    remote->send(makeRemoteMessage(type, std::move(payload), std::nullopt, type + "_" + std::to_string(++sequence)));
  }
  void toRemote(const std::string& type, Json payload) { host->sendTo(deviceId, makeRemoteMessage(type, std::move(payload))); }
};

TEST_F(Queues, AnUnconfirmedSyncEndsAtItsLimitAndTheOneQueuedBehindItRunsThen) {
  SoundMirrorHost mirror(loop, *host);
  mirror.attach();
  fromRemote("soundState", Json{{"cues", Json::object()}, {"name", "Caixa"}});
  ASSERT_TRUE(pump([&] { return mirror.isCompanionAlive(); }));
  mirrortest::writeFile(dir / "a.wav", mirrortest::randomBytes(40'000, 1));
  mirrortest::writeFile(dir / "b.wav", mirrortest::randomBytes(40'000, 2));
  const SimpleCue a = mirroredCue("a", (dir / "a.wav").string());
  const SimpleCue b = mirroredCue("b", (dir / "b.wav").string());

  struct Outcome {
    bool done = false;
    std::optional<std::string> rev;
  };
  auto start = [&mirror](SimpleCue cue, Outcome& out) {
    spawn([](SoundMirrorHost& m, SimpleCue c, Outcome& o) -> Task<void> {
      Task<std::optional<std::string>> syncing = m.syncCue(std::move(c), 1.0);
      o.rev = co_await std::move(syncing);
      o.done = true;
    }(mirror, std::move(cue), out));
  };
  Outcome first, second;
  start(a, first);
  start(b, second);
  auto announced = [&](const std::string& id) {
    for (const auto& m : of(atRemote, "soundCue"))
      if (m.payload["cue"]["id"] == id) return true;
    return false;
  };
  // The wait for the confirmation starts once the transfer's manifest is out (the file is
  // hashed on a worker first).
  ASSERT_TRUE(pump([&] { return announced("a") && !of(atRemote, "audioManifest").empty(); }));
  EXPECT_FALSE(announced("b"));

  // The device stays alive and silent about "a": its heartbeats go on for the whole wait.
  loop.advance(kSoundSyncWaitMs - 2'000);
  EXPECT_TRUE(mirror.isCompanionAlive());
  EXPECT_FALSE(first.done);
  EXPECT_FALSE(announced("b")) << "a later sync waits behind the one still waiting";

  ASSERT_TRUE(pump([&] { return first.done; }, 5'000));
  EXPECT_FALSE(first.rev);
  ASSERT_TRUE(pump([&] { return announced("b"); }));
  EXPECT_FALSE(second.done);
  fromRemote("soundState", Json{{"cues", Json{{"b", soundMirrorRevision(b, 1.0)}}}, {"name", "Caixa"}});
  ASSERT_TRUE(pump([&] { return second.done; }));
  EXPECT_EQ(second.rev, soundMirrorRevision(b, 1.0));
}

// What reaches a device whose queue a master change holds while a play of "c1" waits behind
// it, with or without a stop of "c1" after the play.
struct QueuedPlay {
  std::vector<std::string> stopsWhileHeld, plays;
  std::size_t failedWhileHeld = 0, failedAfter = 0;
};

QueuedPlay playBehindAHeldControl(Queues& f, bool withStop) {
  QueuedPlay out;
  f.host->companionHandler = [&f](const std::string&, const RemoteMessage& m) { f.atHost.push_back(m); };
  const std::string docs = (f.dir / "Documents").string();
  CorvaneStorageService storage(f.loop, [docs] { return docs; });
  SoundMirrorClient device(f.loop, storage, std::make_shared<MemoryPreferenceStore>(),
                           f.dir / "Documents" / "sound_mirror");
  Completer held;
  std::vector<std::string> stops;
  device.onControl = [&held](Json) -> Task<void> {
    Task<void> waiting = held.future();
    co_await std::move(waiting);
  };
  device.onPlay = [&out](std::string cueId) -> Task<bool> {
    out.plays.push_back(cueId);
    co_return false;
  };
  device.onStop = [&stops](std::optional<std::string> cueId, double) -> Task<void> {
    stops.push_back(cueId.value_or("*"));
    co_return;
  };
  bool active = false;
  spawn([](SoundMirrorClient& d, std::shared_ptr<RemoteClient> c, bool& a) -> Task<void> {
    Task<void> activating = d.activate(std::move(c), "Caixa");
    co_await std::move(activating);
    a = true;
  }(device, f.remote, active));
  EXPECT_TRUE(f.pump([&] { return active; }));

  f.toRemote("soundControl", Json{{"action", "master"}, {"value", 0.5}});
  f.toRemote("soundPlay", Json{{"cueId", "c1"}, {"run", 1}});
  if (withStop) f.toRemote("soundStop", Json{{"cueId", "c1"}, {"fade", 0}});
  f.pump([] { return false; }, 200);
  out.stopsWhileHeld = stops;
  out.failedWhileHeld = f.of(f.atHost, "soundPlayFailed").size();

  held.complete();
  f.pump([] { return false; }, 500);
  out.failedAfter = f.of(f.atHost, "soundPlayFailed").size();

  bool ended = false;
  spawn([](SoundMirrorClient& d, bool& e) -> Task<void> {
    Task<void> stopping = d.stopMirroring();
    co_await std::move(stopping);
    e = true;
  }(device, ended));
  EXPECT_TRUE(f.pump([&] { return ended; }));
  f.host->companionHandler = {};
  return out;
}

TEST_F(Queues, APlayQueuedBehindAHeldStepRunsOnceTheStepEnds) {
  const QueuedPlay seen = playBehindAHeldControl(*this, false);
  EXPECT_EQ(seen.failedWhileHeld, 0u);
  // "c1" is not held ready here: the play runs and is named back as failed.
  EXPECT_TRUE(seen.plays.empty());
  EXPECT_EQ(seen.failedAfter, 1u);
}

TEST_F(Queues, AStopOvertakesAPlayStillQueuedOnTheDevice) {
  const QueuedPlay seen = playBehindAHeldControl(*this, true);
  // The stop is carried out at once, ahead of the held queue ...
  EXPECT_EQ(seen.stopsWhileHeld, std::vector<std::string>{"c1"});
  // ... and the play it overtook never starts, nor is it named back as failed.
  EXPECT_TRUE(seen.plays.empty());
  EXPECT_EQ(seen.failedAfter, 0u);
}

}  // namespace
}  // namespace corvane
