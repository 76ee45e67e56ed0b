/*
 * Sets peers that break the remote protocol against a host controller on an in-memory socket hub,
 * and checks the error reason each one gets and whether its socket is closed. start() has to come
 * first, since it builds the host and leaves the pairing token that pairRemote() uses. What the
 * host sends back lands in a RawPeer's received and closed, which the tests read after advancing
 * the manual loop. Several tests also keep an honest RemoteClient connected, to show that the
 * abuse costs it nothing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/remote/remote_client.h"
#include "app/remote/remote_host_controller.h"
#include "base/async.h"
#include "fake_show_control.h"
#include "fake_web_socket.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"
#include "tests/support/memory_secret_store.h"

namespace corvane {
namespace {

// A peer that speaks the protocol by hand, to say what an honest client never would.
struct RawPeer {
  RawPeer(FakeSocketHub& hub, std::uint16_t port, const std::string& from = "127.0.0.1") {
    socket = hub.connectFrom("ws://127.0.0.1:" + std::to_string(port), from);
    WebSocketConnection::Handlers handlers;
    // The handlers capture this, so a peer must stay where it was built while its socket can still
    // call back; don't move or copy one.
    handlers.text = [this](std::string text) { received.push_back(std::move(text)); };
    handlers.closed = [this](std::string) { closed = true; };
    socket->setHandlers(std::move(handlers));
  }
  void hello(const std::string& clientId, const std::string& mode = "pair", Bytes publicKey = {}) {
    // An empty key stands for the peer's own, so this helper can't send an empty one. Other bytes
    // go out unchecked, which is how a 33-byte key reaches the host.
    if (publicKey.empty()) publicKey = keys.publicKey();
    Json payload = Json::object();
    payload["version"] = 3;
    payload["mode"] = mode;
    payload["clientId"] = clientId;
    payload["deviceName"] = "peer";
    payload["clientNonce"] = RemoteCrypto::base64UrlEncode(nonce);
    payload["clientPublicKey"] = RemoteCrypto::base64UrlEncode(publicKey);
    socket->sendText(encodeClearFrame("authHello", payload));
  }
  std::optional<std::string> errorReason() const {
    for (const auto& text : received)
      if (auto payload = parseClearFrame(text, "error")) return textField(*payload, "reason");
    return std::nullopt;
  }
  // Completes a pairing with the token; true when the host acknowledged.
  bool finishPairing(const std::string& clientId, const std::string& token) {
    // The challenge must be the newest frame and must already have arrived, so callers advance the
    // loop between hello() and this call.
    auto challenge = parseClearFrame(received.back(), "authChallenge");
    if (!challenge) return false;
    auto b = [&](const char* k) { return *RemoteCrypto::decodeBytes((*challenge)[k]); };
    Bytes psk = RemoteCrypto::sha256OfText(token);
    // Both sides have to build the same transcript, so these values must match the hello: the same
    // clientId, mode "pair" and the peer's own key and nonce. A hello sent with another mode or
    // key can't be finished here.
    Bytes transcript = RemoteCrypto::buildTranscript(
        "pair", clientId, (*challenge)["deviceId"].get<std::string>(), (*challenge)["deviceName"].get<std::string>(),
        nonce, keys.publicKey(), b("serverNonce"), b("serverPublicKey"), b("sessionId"));
    session.emplace(SecureSession::derive(true, psk, b("sessionId"), keys.sharedSecret(b("serverPublicKey")), transcript));
    Json proof = Json::object();
    proof["sessionId"] = (*challenge)["sessionId"];
    proof["clientProof"] = RemoteCrypto::base64UrlEncode(RemoteCrypto::computeProof(psk, clientProofLabel, transcript));
    socket->sendText(encodeClearFrame("authProof", proof));
    // Says only that the proof went out. The host's verdict comes once the loop runs: with a wrong
    // token this still returns true, and errorReason() then gives "invalid_credential".
    return true;
  }
  std::shared_ptr<FakeSocketHub::Connection> socket;
  X25519KeyPair keys = X25519KeyPair::generate();
  Bytes nonce = RemoteCrypto::randomBytes(32);
  std::optional<SecureSession> session;
  std::vector<std::string> received;
  bool closed = false;
};

// Reports no addresses, so the tests don't depend on the network of the machine.
class NoNetwork : public NetworkInfo {
 public:
  std::optional<std::string> wifiIPv4() override { return std::nullopt; }
  std::vector<InterfaceAddress> interfaceAddresses() override { return {}; }
};

struct Hostile : ::testing::Test {
  ManualLoop loop;
  std::shared_ptr<FakeSocketHub> hub = std::make_shared<FakeSocketHub>(loop);
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<FakeShowControl> show = std::make_shared<FakeShowControl>();
  std::unique_ptr<RemoteHostController> host;
  std::unique_ptr<RemoteClient> remote;
  std::string token;

  // Opens pairing again on a running host and returns the token. The coroutine writes to this
  // function's locals by reference, so it has to finish within the 2 ms advance.
  std::string openWindow() {
    bool done = false;
    std::string t;
    // State is passed as parameters because a coroutine lambda's captures would live in the
    // temporary closure, which is gone after this statement; parameters are kept in the coroutine
    // frame.
    spawn([](RemoteHostController& h, std::string& out, bool& d) -> Task<void> {
      Task<std::string> opening = h.openPairing();
      out = co_await std::move(opening);
      d = true;
    }(*host, t, done));
    loop.advance(2);
    return t;
  }
  void start(RemoteServerOptions options = {}) {
    host = std::make_unique<RemoteHostController>(loop, hub, secrets, std::make_shared<NoNetwork>(), prefs, options);
    host->installShowControl(show);
    bool done = false;
    spawn([](RemoteHostController& h, std::string& t, bool& d) -> Task<void> {
      Task<std::string> opening = h.openPairing();
      t = co_await std::move(opening);
      d = true;
    }(*host, token, done));
    loop.advance(10);
    // A stalled openPairing() fails here rather than as a puzzling refusal later. ASSERT macros
    // need a void function, so the token goes out through the member.
    ASSERT_TRUE(done);
  }
  // The honest remote the tests keep an eye on.
  void pairRemote() {
    remote = std::make_unique<RemoteClient>(loop, hub);
    spawn([](RemoteClient& c, std::string t, std::uint16_t port) -> Task<void> {
      Task<void> connecting = c.connect(RemoteAuth::pair("honest", t), "127.0.0.1", port);
      co_await std::move(connecting);
    }(*remote, token, host->port()));
    loop.advance(50);
    ASSERT_EQ(remote->state(), RemoteConnectionState::connected);
  }
  void expectRemoteStillServed() {
    // Three seconds more, so that a connection dropped with some delay is noticed too.
    loop.advance(3000);
    EXPECT_EQ(remote->state(), RemoteConnectionState::connected);
  }
};

// Eight unauthenticated connections in all, from one address or from many; the ninth is
// closed without a word, and a freed slot takes a new one.
TEST_F(Hostile, NinePendingSocketsTheNinthIsClosed) {
  start();
  // An authenticated remote takes none of the eight places: with it connected, peers 0 to 7 all
  // stay open.
  pairRemote();
  for (const bool oneAddress : {true, false}) {
    SCOPED_TRACE(oneAddress);
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 9; ++i)
      peers.push_back(std::make_unique<RawPeer>(*hub, host->port(), oneAddress ? "10.0.0.9" : "10.0.0." + std::to_string(i + 1)));
    loop.advance(5);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(peers[i]->closed) << i;
    EXPECT_TRUE(peers[8]->closed);
    EXPECT_FALSE(peers[8]->errorReason());
    peers[0]->socket->close();
    loop.advance(5);
    // Seven are pending by now, so this one becomes the eighth. In the second round its address is
    // that of the refused ninth peer, so a refusal doesn't bar an address.
    RawPeer next(*hub, host->port(), "10.0.0.9");
    loop.advance(5);
    EXPECT_FALSE(next.closed);
    for (auto& peer : peers) peer->socket->close();
    next.socket->close();
    loop.advance(5);
  }
  expectRemoteStillServed();
}

// Every connection that has not authenticated within 60 s is told "handshake_timeout",
// whether it said nothing at all or stalled after its hello; none goes before.
TEST_F(Hostile, SlowLorisIsToldTheHandshakeTimedOutAfterSixtySeconds) {
  start();
  pairRemote();
  openWindow();
  RawPeer silent(*hub, host->port());
  RawPeer stalls(*hub, host->port());
  loop.advance(5);
  stalls.hello("stalling-client");
  // Takes silent to 59,905 ms after connecting and stalls to 59,900 ms after its hello. The next
  // 200 ms carry both past 60,000, so the result is the same whether the clock starts at the
  // connection or at the hello.
  loop.advance(59'900);
  EXPECT_FALSE(silent.closed);
  EXPECT_FALSE(stalls.closed);
  loop.advance(200);
  EXPECT_TRUE(silent.closed);
  EXPECT_TRUE(stalls.closed);
  EXPECT_EQ(silent.errorReason(), "handshake_timeout");
  EXPECT_EQ(stalls.errorReason(), "handshake_timeout");
  EXPECT_EQ(remote->state(), RemoteConnectionState::connected);
}

TEST_F(Hostile, MalformedHellosAreRefusedWithTheirReason) {
  start();
  struct Case {
    std::function<void(RawPeer&)> send;
    const char* reason;
  };
  // The version is judged before the other fields: the version 2 hello has no clientId either, yet
  // is told "incompatible_version". A blank id, an unknown mode and a 33-byte key, where X25519
  // keys have 32, share "invalid_client_id".
  std::vector<Case> cases = {
      {[](RawPeer& p) { p.socket->sendText("not json"); }, "incompatible_version"},
      {[](RawPeer& p) { p.socket->sendText(R"({"type":"authHello","payload":{"version":2}})"); }, "incompatible_version"},
      {[](RawPeer& p) { p.hello("  "); }, "invalid_client_id"},
      {[](RawPeer& p) { p.hello("x", "other"); }, "invalid_client_id"},
      {[](RawPeer& p) { p.hello("x", "pair", Bytes(33, 9)); }, "invalid_client_id"},
      {[](RawPeer& p) { p.hello("x", "resume"); }, "device_revoked"},
  };
  for (auto& c : cases) {
    RawPeer peer(*hub, host->port());
    loop.advance(2);
    c.send(peer);
    loop.advance(2);
    EXPECT_EQ(peer.errorReason(), c.reason);
    EXPECT_TRUE(peer.closed);
  }
}

TEST_F(Hostile, AWrongProofIsRefusedAndTheWindowStaysOpen) {
  start();
  RawPeer peer(*hub, host->port());
  loop.advance(2);
  peer.hello("guess");
  loop.advance(2);
  // finishPairing() hashes whatever token it is given, so the proof is well formed and only its
  // value is wrong.
  ASSERT_TRUE(peer.finishPairing("guess", std::string(64, '0')));
  loop.advance(2);
  EXPECT_EQ(peer.errorReason(), "invalid_credential");
  EXPECT_TRUE(host->server().isPairingOpen());
}

// A second hello with the clientId of a connection still in its handshake is refused; the
// first goes on and pairs.
TEST_F(Hostile, ASecondPendingHelloOfOneClientIdIsADuplicate) {
  start();
  RawPeer first(*hub, host->port());
  RawPeer second(*hub, host->port());
  loop.advance(2);
  first.hello("same-client");
  // Lets the first hello reach the host before the second is sent; the order decides which one is
  // the duplicate.
  loop.advance(2);
  second.hello("same-client");
  loop.advance(2);
  EXPECT_EQ(second.errorReason(), "duplicate_client_id");
  EXPECT_TRUE(second.closed);
  EXPECT_FALSE(first.closed);
  EXPECT_FALSE(first.errorReason());
  ASSERT_TRUE(first.finishPairing("same-client", token));
  loop.advance(5);
  EXPECT_FALSE(first.closed);
  EXPECT_EQ(host->server().authenticatedClientIds(), std::vector<std::string>{"same-client"});
}

TEST_F(Hostile, AHelloFloodOnOneSocketEndsIt) {
  start();
  pairRemote();
  RawPeer flood(*hub, host->port());
  loop.advance(2);
  // All fifty go out before the loop moves again; the check is only that the socket ends closed,
  // whatever reason the host gives.
  for (int i = 0; i < 50; ++i) flood.hello("flood");
  loop.advance(5);
  EXPECT_TRUE(flood.closed);
  expectRemoteStillServed();
}

TEST_F(Hostile, EnvelopeAbuseClosesTheSessionWithoutAWord) {
  start();
  pairRemote();
  struct Case {
    const char* name;
    std::function<void(RawPeer&)> abuse;
  };
  std::vector<Case> cases = {
      {"replay",
       [](RawPeer& p) {
         // Encrypted once and sent twice: the first copy is a genuine heartbeat, so only the
         // second breaks the rules.
         std::string frame = p.session->encrypt(makeRemoteMessage("heartbeat"));
         p.socket->sendText(frame);
         p.socket->sendText(frame);
       }},
      {"wrong direction",
       [](RawPeer& p) {
         Json f = *json::parse(p.session->encrypt(makeRemoteMessage("heartbeat")));
         f["direction"] = "s2c";
         p.socket->sendText(json::dump(f));
       }},
      {"short tag",
       [](RawPeer& p) {
         Json f = *json::parse(p.session->encrypt(makeRemoteMessage("heartbeat")));
         f["tag"] = RemoteCrypto::base64UrlEncode(Bytes(15, 1));
         p.socket->sendText(json::dump(f));
       }},
      {"out of order",
       [](RawPeer& p) {
         (void)p.session->encrypt(makeRemoteMessage("heartbeat"));
         // The frame encrypted just before is thrown away, so this one arrives as the second
         // without a first.
         p.socket->sendText(p.session->encrypt(makeRemoteMessage("heartbeat")));
       }},
      {"oversized", [](RawPeer& p) { p.socket->sendText(std::string(65'537, 'x')); }},
      {"binary", [](RawPeer& p) { p.socket->sendBinary(); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case pairs afresh under a random id, so that it doesn't trip over what an earlier one
    // left behind.
    std::string fresh = openWindow();
    RawPeer peer(*hub, host->port());
    loop.advance(2);
    std::string id = RemoteCrypto::randomUuid4();
    peer.hello(id);
    loop.advance(2);
    ASSERT_TRUE(peer.finishPairing(id, fresh));
    loop.advance(5);
    ASSERT_FALSE(peer.closed);
    std::size_t before = peer.received.size();
    c.abuse(peer);
    loop.advance(5);
    EXPECT_TRUE(peer.closed);
    // Only what an honest heartbeat earns (the replay's first frame), never an error.
    for (std::size_t i = before; i < peer.received.size(); ++i) EXPECT_EQ(peer.received[i].find("\"error\""), std::string::npos);
  }
  expectRemoteStillServed();
}

TEST_F(Hostile, AFrameOfExactlyTheLimitIsRead) {
  start();
  RawPeer peer(*hub, host->port());
  loop.advance(2);
  std::string text = R"({"type":"authHello","payload":{"version":3,"pad":")";
  // The 3 leaves room for the closing quote and two braces, which brings the text to 65,536 bytes
  // exactly; the oversized case above is one byte longer. There is no clientId, so
  // "invalid_client_id" proves that the frame was parsed.
  text += std::string(65'536 - text.size() - 3, 'p') + "\"}}";
  ASSERT_EQ(text.size(), 65'536u);
  peer.socket->sendText(text);
  loop.advance(2);
  EXPECT_EQ(peer.errorReason(), "invalid_client_id");  // read, then refused on its merits
}

TEST_F(Hostile, AnUnknownTypeKeepsTheSessionOpen) {
  start();
  pairRemote();
  // Sent through the remote's own session, so the envelope is valid and only the type is wrong.
  // That earns an error, where a broken envelope closes the connection.
  remote->send(makeRemoteMessage("launchMissiles", Json::object(), std::nullopt, "x"));
  loop.advance(5);
  EXPECT_EQ(remote->lastError(), "invalid_message");
  EXPECT_EQ(remote->state(), RemoteConnectionState::connected);
}

}  // namespace
}  // namespace corvane
