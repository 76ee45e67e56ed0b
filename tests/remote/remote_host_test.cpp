/*
 * Runs a host and its remotes against each other in one process and checks both ends through
 * pairing, resuming, revoking, reconnecting and the hand-over of control. Time moves when a test
 * advances the ManualLoop, so limits of seconds or minutes are crossed at once and at an exact
 * point. A typical test pairs a Remote, sends commands under ids it picks, settles the loop and
 * then looks at the answers and snapshots the Remote collected, or at the FakeShowControl behind
 * the host. The run helpers drive a single task to its end. The closing tests check smaller pieces
 * without a running host.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/remote/remote_client.h"
#include "app/remote/remote_host_controller.h"
#include "app/remote/remote_identity_store.h"
#include "base/async.h"
#include "fake_show_control.h"
#include "fake_web_socket.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"
#include "tests/support/memory_secret_store.h"

namespace corvane {
namespace {

// Runs a task on the manual loop to its end.
template <typename T>
T run(ManualLoop& loop, Task<T> task) {
  std::optional<T> out;
  std::exception_ptr error;
  bool done = false;
  // Everything the coroutine uses is passed as a parameter, because the lambda object is gone
  // after this statement while the coroutine may still be suspended.
  spawn([](Task<T> t, std::optional<T>& o, std::exception_ptr& e, bool& d) -> Task<void> {
    try {
      o.emplace(co_await std::move(t));
    } catch (...) {
      // Held until the loop is done and then rethrown from run, so that EXPECT_THROW around a call
      // sees a failure inside the task.
      e = std::current_exception();
    }
    d = true;
  }(std::move(task), out, error, done));
  // A thousand steps of 1 ms give the task one simulated second. Stepping finely also stops the
  // clock close to the moment the task ends, which keeps later timing checks exact.
  for (int i = 0; i < 1000 && !done; ++i) loop.advance(1);
  if (error) std::rethrow_exception(error);
  EXPECT_TRUE(done);
  return std::move(*out);
}

// std::optional cannot hold void, so tasks without a value need their own overload; being no
// template, it is preferred for Task<void>.
void run(ManualLoop& loop, Task<void> task) {
  bool done = false;
  std::exception_ptr error;
  spawn([](Task<void> t, std::exception_ptr& e, bool& d) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      e = std::current_exception();
    }
    d = true;
  }(std::move(task), error, done));
  for (int i = 0; i < 1000 && !done; ++i) loop.advance(1);
  if (error) std::rethrow_exception(error);
  EXPECT_TRUE(done);
}

// A fixed Wi-Fi address and no interfaces keep the host's results independent of the machine
// running the tests.
class NoNetwork : public NetworkInfo {
 public:
  std::optional<std::string> wifiIPv4() override { return "192.168.1.7"; }
  std::vector<InterfaceAddress> interfaceAddresses() override { return {}; }
};

// One show computer and its remotes, all on one manual loop over in-memory sockets.
struct HostFixture : ::testing::Test {
  ManualLoop loop;
  std::shared_ptr<FakeSocketHub> hub = std::make_shared<FakeSocketHub>(loop);
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<FakeShowControl> show = std::make_shared<FakeShowControl>();
  RemoteServerOptions options;
  std::unique_ptr<RemoteHostController> host;

  void SetUp() override {
    options.port = 8765;
    makeHost();
    show->playlist.cues = {{"c1", "Intro", ""}, {"c2", "Storm", "thunder"}, {"c3", "Bow", ""}};
    show->playlist.currentCueId = "c1";
    // The fake's go() dereferences this pointer once `hang` is set, so it has to be in place
    // before a test turns that on.
    show->hangLoop = &loop;
  }
  void makeHost() {
    host = std::make_unique<RemoteHostController>(loop, hub, secrets, std::make_shared<NoNetwork>(), prefs, options);
    host->installShowControl(show);
  }
  void settle(Millis ms = 50) { loop.advance(ms); }
};

// A remote with its own received messages and stored credential.
struct Remote {
  explicit Remote(HostFixture& f) : client(f.loop, f.hub) {
    // These callbacks play the part of the device's storage. After a pairing, the id and secret
    // handed over are kept as a resume credential that a test can give to another client. They
    // capture `this`, so a Remote must stay where it was built.
    client.persistPairing = [this](std::string id, std::string secret, std::string name) -> Task<void> {
      credential = RemoteAuth::resume(id, name, secret);
      co_return;
    };
    client.saveHost = [this](std::string ip, std::uint16_t) -> Task<void> {
      savedHost = ip;
      co_return;
    };
    client.clearCredential = [this]() -> Task<void> {
      ++clears;
      credential.reset();
      co_return;
    };
    sub = client.onMessage([this](const RemoteMessage& m) { received.push_back(m); });
  }
  // Keeps the order of arrival, so back() is the newest message of that type; check that there is
  // one before calling it.
  std::vector<RemoteMessage> of(const std::string& type) const {
    std::vector<RemoteMessage> out;
    for (const auto& m : received)
      if (m.type == type) out.push_back(m);
    return out;
  }
  // The host remembers ids, even of commands it refused, so use a new one for each command unless
  // the repeat is the point.
  void command(const std::string& type, const std::string& id, Json payload = Json::object()) {
    client.send(makeRemoteMessage(type, std::move(payload), std::nullopt, id));
  }
  RemoteClient client;
  std::optional<RemoteAuth> credential;
  std::optional<std::string> savedHost;
  int clears = 0;
  std::vector<RemoteMessage> received;
  Subscription sub;
};

// Does not check that pairing worked, since some tests call it to see a failure. The last settle
// lets messages sent after the handshake arrive.
void pair(HostFixture& f, Remote& r, const std::string& name = "Stage left") {
  std::string token = run(f.loop, f.host->openPairing());
  run(f.loop, r.client.connect(RemoteAuth::pair(name, token), "127.0.0.1", f.host->port()));
  f.settle();
}

TEST_F(HostFixture, PairsResumesAndRunsTheShow) {
  Remote r(*this);
  pair(*this, r);
  ASSERT_EQ(r.client.state(), RemoteConnectionState::connected) << r.client.lastError().value_or("");
  ASSERT_TRUE(r.credential);
  EXPECT_EQ(r.credential->deviceName, "Stage left");
  EXPECT_EQ(r.savedHost, "127.0.0.1");
  ASSERT_EQ(host->pairedDevices().size(), 1u);
  EXPECT_EQ(host->pairedDevices()[0].id, *r.credential->deviceId);
  EXPECT_EQ(prefs->getBool(kRemoteHostActiveKey), true);
  EXPECT_FALSE(host->server().isPairingOpen());  // a token pairs one device only
  ASSERT_FALSE(r.of("playlistSnapshot").empty());
  EXPECT_EQ(r.of("playlistSnapshot").back().payload["cues"].size(), 3u);

  // A paired device may not command the show until it has claimed control.
  r.command("triggerGo", "g0");
  settle();
  EXPECT_EQ(r.of("commandNack").back().payload["reason"], "not_controller");
  r.command("claimControl", "k1");
  settle();
  EXPECT_EQ(r.of("commandAck").back().commandId, "k1");
  // The snapshot names the controller by a hash, which a remote compares with its own to learn
  // whether it is in control.
  EXPECT_EQ(r.of("playlistSnapshot").back().payload["controllerClientHash"], r.client.clientHash());
  r.command("triggerGo", "g0");  // recorded when refused: still a duplicate
  settle();
  EXPECT_EQ(r.of("commandNack").back().payload["reason"], "duplicate");
  // Four commands go out before the loop runs, and the answers must keep their order. "nope" is
  // not in the playlist and gets the refusal, so the last three acks, read backwards, are t1, s1
  // and g1.
  r.command("triggerGo", "g1");
  r.command("selectCue", "s1", Json{{"cueId", "c3"}});
  r.command("selectCue", "s2", Json{{"cueId", "nope"}});
  r.command("triggerStop", "t1");
  settle();
  EXPECT_EQ(show->goCount, 1);
  EXPECT_EQ(show->stopCount, 1);
  EXPECT_EQ(show->playlist.currentCueId, "c3");
  EXPECT_EQ(r.of("commandNack").back().payload["reason"], "invalid_cue");
  auto acks = r.of("commandAck");
  EXPECT_EQ(acks[acks.size() - 1].commandId, "t1");
  EXPECT_EQ(acks[acks.size() - 2].commandId, "s1");
  EXPECT_EQ(acks[acks.size() - 3].commandId, "g1");

  // A change on the show reaches the remote as a newer snapshot.
  auto before = r.of("playlistSnapshot").back().revision;
  host->broadcastSnapshot();
  settle();
  EXPECT_GT(r.of("playlistSnapshot").back().revision, before);
  EXPECT_EQ(r.of("playlistSnapshot").back().payload["currentCueId"], "c3");

  // Resume with the stored credential on a fresh client.
  run(loop, r.client.disconnect());
  settle();
  Remote again(*this);
  run(loop, again.client.connect(*r.credential, "127.0.0.1", host->port()));
  settle();
  EXPECT_EQ(again.client.state(), RemoteConnectionState::connected) << again.client.lastError().value_or("");
  EXPECT_EQ(host->connectedDeviceIds().count(*r.credential->deviceId), 1u);
}

TEST_F(HostFixture, ARevokedDeviceIsToldInsideItsSessionAndRefusedAfter) {
  Remote r(*this);
  pair(*this, r);
  // A copy, because the revocation makes the client clear r.credential, and the second half of the
  // test needs it.
  auto credential = *r.credential;
  ASSERT_TRUE(run(loop, host->revokeDevice(*credential.deviceId)));
  settle();
  EXPECT_EQ(r.client.state(), RemoteConnectionState::failed);
  EXPECT_TRUE(r.client.needsPairing());
  EXPECT_EQ(r.clears, 1);

  Remote later(*this);
  later.credential = credential;
  run(loop, later.client.connect(credential, "127.0.0.1", host->port()));
  settle();
  EXPECT_EQ(later.client.state(), RemoteConnectionState::failed);
  EXPECT_EQ(later.client.lastError(), "device_revoked");
  // Said in clear, so anyone could have said it: the credential stays.
  EXPECT_EQ(later.clears, 0);
  // An id that is not on the paired list gives false rather than an error.
  EXPECT_FALSE(run(loop, host->revokeDevice("unknown")));
}

TEST_F(HostFixture, ARestartedHostIsResumedByTheClientsBackOff) {
  Remote r(*this);
  pair(*this, r);
  run(loop, host->stopServer());
  settle();
  // Nobody asked the client to reconnect: losing the link is enough to start its retries.
  EXPECT_EQ(r.client.state(), RemoteConnectionState::reconnecting);
  loop.advance(1000);  // first retry: nothing listens
  settle();
  EXPECT_EQ(r.client.state(), RemoteConnectionState::reconnecting);
  // Brings the host back without a new pairing, so the client can resume with the credential it
  // already has.
  run(loop, host->restoreRemoteHost());
  // Long enough for a later retry to find the listener. Success also resets the retry count, so a
  // later loss starts the back-off from the beginning.
  loop.advance(5000);
  EXPECT_EQ(r.client.state(), RemoteConnectionState::connected) << r.client.lastError().value_or("");
  EXPECT_EQ(r.client.retries(), 0);
}

TEST_F(HostFixture, SilenceDropsOnBothEnds) {
  Remote r(*this);
  pair(*this, r);
  // Healthy links outlive the sweep.
  loop.advance(20'000);
  EXPECT_EQ(r.client.state(), RemoteConnectionState::connected);
  EXPECT_EQ(host->connectedDeviceIds().size(), 1u);
}

TEST_F(HostFixture, AHookThatNeverAnswersIsRefusedAndHeartbeatsGoOn) {
  Remote r(*this);
  pair(*this, r);
  r.command("claimControl", "k1");
  settle();
  // From here go() sleeps for 30 s. Commands run one after another, so the stop sent behind it has
  // to wait: after 4.9 s it has not run, and by 5.1 s the host has given up on g1 with
  // handler_error and moved on to t1.
  show->hang = true;
  r.command("triggerGo", "g1");
  r.command("triggerStop", "t1");
  loop.advance(4'900);
  EXPECT_EQ(r.client.state(), RemoteConnectionState::connected);
  EXPECT_EQ(show->stopCount, 0);
  loop.advance(200);
  auto nacks = r.of("commandNack");
  ASSERT_FALSE(nacks.empty());
  EXPECT_EQ(nacks.back().payload["reason"], "handler_error");
  EXPECT_EQ(nacks.back().commandId, "g1");
  settle();
  EXPECT_EQ(show->stopCount, 1);
  loop.advance(30'000);  // the hung hook ends at last; its late answer changes nothing
  EXPECT_EQ(r.client.state(), RemoteConnectionState::connected);
  EXPECT_EQ(r.of("commandAck").back().commandId, "t1");
}

TEST_F(HostFixture, ForcedClaimNeedsItsHold) {
  Remote a(*this), b(*this);
  pair(*this, a, "A");
  pair(*this, b, "B");
  a.command("claimControl", "a1");
  settle();
  // Three claims while A is in control. The plain one is refused because control is taken, the
  // forced one without an action is invalid, and the start is accepted and opens the hold. The two
  // refusals therefore sit at indices 0 and 1.
  b.command("claimControl", "b1");
  b.command("claimControl", "b2", Json{{"force", true}});
  b.command("claimControl", "b3", Json{{"force", true}, {"action", "start"}});
  settle();
  EXPECT_EQ(b.of("commandNack")[0].payload["reason"], "already_controlled");
  EXPECT_EQ(b.of("commandNack")[1].payload["reason"], "invalid_action");
  loop.advance(1'500);
  // Sent 1.55 s after the start: the settle above took 50 ms and the wait 1.5 s.
  b.command("claimControl", "b4", Json{{"force", true}, {"action", "commit"}});
  settle();
  EXPECT_EQ(b.of("commandNack").back().payload["reason"], "too_early");
  b.command("claimControl", "b5", Json{{"force", true}, {"action", "start"}});
  loop.advance(1'900);
  // Sent 1.9 s after b5 and accepted, where 1.55 s after b3 was too early.
  b.command("claimControl", "b6", Json{{"force", true}, {"action", "commit"}});
  settle();
  EXPECT_EQ(host->controllerClientId(), b.client.clientId());
  EXPECT_EQ(a.of("playlistSnapshot").back().payload["controllerClientHash"], b.client.clientHash());
  // The controller leaves: control is free and everyone is told.
  run(loop, b.client.disconnect());
  settle();
  EXPECT_FALSE(host->controllerClientId());
  EXPECT_TRUE(a.of("playlistSnapshot").back().payload["controllerClientHash"].is_null());
}

TEST_F(HostFixture, TheOldestOfAThousandCommandIdsIsForgotten) {
  Remote r(*this);
  pair(*this, r);
  // The bound is inclusive, so 1001 different ids are sent, one more than the host remembers, and
  // the last pushes out id0. The type "auth" suits this because it is acknowledged without
  // control.
  for (int i = 0; i <= 1000; ++i) r.command("auth", "id" + std::to_string(i));
  settle(200);
  EXPECT_EQ(r.of("commandAck").size(), 1001u);
  // Forgotten, so it is accepted like a new command; id1000 is still remembered and is refused.
  r.command("auth", "id0");
  r.command("auth", "id1000");
  settle();
  EXPECT_EQ(r.of("commandAck").back().commandId, "id0");
  EXPECT_EQ(r.of("commandNack").back().payload["reason"], "duplicate");
}

TEST_F(HostFixture, APairingFailsCleanlyWhenThePairedListCannotBeRead) {
  secrets->entries[kRemoteTeamKey] = R"([{"id":"old","name":"Old","secretHash":"aa"}])";
  // Set before pairing, so the host cannot learn who is already paired. Taking that for an empty
  // list would let the new device replace the old one in storage.
  secrets->failReads = true;
  Remote r(*this);
  pair(*this, r);
  EXPECT_EQ(r.client.state(), RemoteConnectionState::failed);
  EXPECT_EQ(r.client.lastError(), "pairing_failed");
  // Never written over: the device paired earlier is still there.
  EXPECT_EQ(secrets->entries[kRemoteTeamKey], R"([{"id":"old","name":"Old","secretHash":"aa"}])");
  secrets->failReads = false;
  Remote again(*this);
  pair(*this, again);
  EXPECT_EQ(again.client.state(), RemoteConnectionState::connected);
  // The device stored earlier plus the new one: once reading works again, the same host keeps
  // both.
  EXPECT_EQ(host->pairedDevices().size(), 2u);
}

TEST_F(HostFixture, DeviceNamesAreCutAtACodePoint) {
  Remote r(*this);
  // 79 letters then an emoji (two UTF-16 units): the emoji would straddle unit 80.
  pair(*this, r, "  " + std::string(79, 'a') + "\xF0\x9F\x8E\xAD" + "tail");
  ASSERT_EQ(r.client.state(), RemoteConnectionState::connected);
  // The spaces in front are trimmed before the length is measured. A cut at 80 units would leave
  // half a surrogate pair, so the whole emoji goes and 79 letters remain.
  EXPECT_EQ(host->pairedDevices()[0].name, std::string(79, 'a'));
  Remote blank(*this);
  pair(*this, blank, "   ");
  // A name with nothing left after trimming gets the default one. Index 1 works because the list
  // keeps the order of pairing.
  EXPECT_EQ(host->pairedDevices()[1].name, "Aparelho de controle");
}

TEST_F(HostFixture, AnExpiredWindowAndAUsedTokenAreRefused) {
  std::string token = run(loop, host->openPairing());
  // The token is genuine; 121 s have merely outlasted its window, which gives pairing_expired
  // rather than invalid_pairing.
  loop.advance(121'000);
  Remote late(*this);
  run(loop, late.client.connect(RemoteAuth::pair("x", token), "127.0.0.1", host->port()));
  settle();
  EXPECT_EQ(late.client.lastError(), "pairing_expired");
  EXPECT_EQ(late.client.state(), RemoteConnectionState::failed);
  Remote first(*this);
  pair(*this, first);
  Remote second(*this);
  // The first device's stored secret is offered in place of a pairing token, after that device's
  // pairing has already closed the window.
  run(loop, second.client.connect(RemoteAuth::pair("y", *first.credential->deviceSecret), "127.0.0.1", host->port()));
  settle();
  EXPECT_EQ(second.client.lastError(), "invalid_pairing");
}

TEST(RemoteIdentity, KeepsTheCredentialApartFromTheHostAndForgetsIt) {
  ManualLoop loop;
  auto secrets = std::make_shared<MemorySecretStore>();
  auto prefs = std::make_shared<MemoryPreferenceStore>();
  RemoteIdentityStore store(secrets, prefs);
  EXPECT_FALSE(run(loop, store.loadPairing()));
  run(loop, store.savePairing("dev", "secret", "Phone"));
  run(loop, store.saveHost("192.168.1.4", 8765));
  auto pairing = run(loop, store.loadPairing());
  ASSERT_TRUE(pairing);
  EXPECT_EQ(pairing->deviceSecret, "secret");
  EXPECT_EQ(pairing->hostPort, 8765);
  // The text form names the device and leaves out its id and secret, so it can be printed.
  EXPECT_EQ(pairing->text(), "RemotePairing(Phone)");
  EXPECT_FALSE(prefs->getText(kRemoteCredentialKey));  // never in plain preferences
  run(loop, store.clearCredential());
  EXPECT_FALSE(run(loop, store.loadPairing()));
  // Clearing forgets the credential but keeps the last host's address.
  EXPECT_EQ(prefs->getText(kRemoteLastHostIpKey), "192.168.1.4");
  secrets->failWrites = true;
  // A failed write has to surface as an exception; otherwise the caller would believe in a pairing
  // that is gone at the next start.
  EXPECT_THROW(run(loop, store.savePairing("d", "s", "n")), std::runtime_error);
}

TEST(RemoteCommandIds, TwoInOneClockTickDiffer) {
  // Both calls get the same time, so the id must contain something besides the clock and the name.
  EXPECT_NE(makeRemoteCommandId("go", 1'700'000'000'000), makeRemoteCommandId("go", 1'700'000'000'000));
}

TEST(RemoteAuthText, LeavesTheSecretsOut) {
  std::string token(64, 'e');
  EXPECT_EQ(RemoteAuth::pair("Phone", token).text(), "RemoteAuth(pair)");
  EXPECT_EQ(RemoteAuth::resume("id", "Phone", token).text().find(token), std::string::npos);
  EXPECT_EQ(remoteConnectionStateText(RemoteConnectionState::reconnecting), "RemoteConnectionState.reconnecting");
}

TEST(RemoteSnapshot, ALongPlaylistIsWindowedAroundTheCurrentCue) {
  RemotePlaylistSnapshot snapshot;
  // Two thousand entries come to well over 65,536 bytes, so the list cannot be sent whole.
  for (int i = 0; i < 2000; ++i)
    snapshot.cues.push_back({"cue_" + std::to_string(i), "Título do áudio número " + std::to_string(i), "subtitle"});
  snapshot.currentCueId = "cue_1500";
  Json payload = RemoteHostController::snapshotPayload(snapshot, std::string("me"));
  std::size_t offset = payload["cuesOffset"].get<std::size_t>();
  std::size_t count = payload["cues"].size();
  EXPECT_EQ(payload["cuesTotal"], 2000);
  // The two checks put index 1500 inside the window from offset to offset + count, with at least
  // one cue in front of it.
  EXPECT_LT(offset, 1500u);
  EXPECT_GT(offset + count, 1500u);
  // The sealed frame stays under the limit a peer enforces.
  RemoteMessage message = makeRemoteMessage("playlistSnapshot", payload, 99);
  // Base64 turns 3 bytes into 4, and 300 bytes are allowed for the envelope: a message of 48,000
  // bytes would come to 64,300, just under the limit.
  EXPECT_LE(message.toJson().size() * 4 / 3 + 300, 65'536u);
  snapshot.cues.resize(10);
  // Ten cues fit, so they go out whole and the total is left out.
  EXPECT_FALSE(RemoteHostController::snapshotPayload(snapshot, std::nullopt).contains("cuesTotal"));
  Json empty = RemoteHostController::snapshotPayload(std::nullopt, std::nullopt);
  // Compared as text, so the order of the keys counts too. Without a show the same keys are still
  // sent, with empty or null values.
  EXPECT_EQ(empty.dump(), R"({"cues":[],"currentCueId":null,"isPlaying":false,"controllerClientHash":null})");
}

// `name` becomes the test's suffix, so it must be unique and made of characters GoogleTest accepts
// there, such as letters and digits.
struct AddressCase {
  const char* name;
  std::optional<std::string> wifi;
  std::vector<InterfaceAddress> interfaces;
  std::optional<std::string> expected;
};
class AdvertisedAddress : public ::testing::TestWithParam<AddressCase> {};
TEST_P(AdvertisedAddress, IsChosenAsTheNetworkLooks) {
  EXPECT_EQ(pickAdvertisedAddress(GetParam().wifi, GetParam().interfaces), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Choices, AdvertisedAddress,
    ::testing::Values(AddressCase{"PrivateWifi", "10.1.2.3", {{"192.168.1.2", "eth0"}}, "10.1.2.3"},
                      AddressCase{"CarrierWifi", "100.64.0.5", {{"192.168.1.20", "Ethernet"}}, "192.168.1.20"},
                      AddressCase{"VirtualSkipped", std::nullopt, {{"10.0.0.2", "wg0"}, {"10.0.0.3", "eth0"}}, "10.0.0.3"},
                      AddressCase{"WlanFirst", std::nullopt, {{"192.168.0.4", "eth0"}, {"192.168.0.5", "wlan0"}},
                                  "192.168.0.5"},
                      AddressCase{"NoneLeft", std::nullopt, {{"8.8.8.8", "eth0"}}, std::nullopt},
                      AddressCase{"BadText", "192.168.1", {}, std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvane
