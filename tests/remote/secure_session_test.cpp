/*
 * Checks the encrypted remote session byte by byte against reference vectors, then checks what it
 * refuses. FixedHandshake turns fixed keys, nonces and names into a client and a server session
 * that share one transcript, and the vector tests compare each stage with the reference. The
 * refusal cases damage one sealed frame at a time and need the receiver to name the right reason
 * without moving its sequence. Sealing and opening both count frames, so the order of the calls
 * inside a test is part of what it checks. The last tests cover the message and byte encodings on
 * their own.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/remote/remote_crypto.h"
#include "app/remote/remote_message.h"
#include "app/remote/secure_session.h"
#include "remote_vectors.h"

namespace corvane {
namespace {

namespace V = vectors;
using RemoteCrypto::base64UrlEncode;
using RemoteCrypto::hexEncode;

// Reads two digits at a time, so "4a" gives the byte 74; a last digit without a partner is
// dropped.
Bytes hex(std::string_view text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return out;
}

// The end is left out: range(32, 64) gives the 32 bytes 32 to 63, and range(0xa0, 0xb0) gives 16
// bytes.
Bytes range(int from, int to) {
  Bytes out;
  for (int i = from; i < to; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

// The handshake of the vectors, computed by our code from the same fixed inputs.
struct FixedHandshake {
  X25519KeyPair client = X25519KeyPair::fromPrivateKey(hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
  X25519KeyPair server = X25519KeyPair::fromPrivateKey(hex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
  Bytes clientNonce = range(0, 32);
  Bytes serverNonce = range(32, 64);
  Bytes sessionId = range(0xa0, 0xb0);
  std::string token = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  std::string clientId = "8f14e45f-ceea-467f-a0e6-72f2b1f0c0a1";
  std::string deviceId = "3d6f0b8e-5c2a-4e71-9b1d-2a7c4f6e8d90";
  // Five characters but six bytes in UTF-8, so code that measured the name in characters would not
  // reproduce the reference bytes.
  std::string deviceName = "Régie";
  Bytes psk = RemoteCrypto::sha256OfText(token);
  // Members are initialised in the order they are declared, so this must stay below the keys,
  // nonces, session id and names it reads.
  Bytes transcript = RemoteCrypto::buildTranscript("pair", clientId, deviceId, deviceName, clientNonce,
                                                   client.publicKey(), serverNonce, server.publicKey(), sessionId);
  // Each side combines its own private key with the other's public key, which gives both the same
  // shared secret. The first argument to derive is true for the client and decides which of the
  // two keys it sends with.
  SecureSession clientSession() const {
    return SecureSession::derive(true, psk, sessionId, client.sharedSecret(server.publicKey()), transcript);
  }
  SecureSession serverSession() const {
    return SecureSession::derive(false, psk, sessionId, server.sharedSecret(client.publicKey()), transcript);
  }
};

// Goes from the inputs towards the session keys, so the first line to fail points at the step that
// went wrong; later values depend on earlier ones.
TEST(RemoteVectors, HandshakeBytesMatchTheIndependentReference) {
  FixedHandshake h;
  EXPECT_EQ(hexEncode(h.client.publicKey()), V::k_client_public);
  EXPECT_EQ(hexEncode(h.server.publicKey()), V::k_server_public);
  EXPECT_EQ(hexEncode(h.client.sharedSecret(h.server.publicKey())), V::k_shared);
  EXPECT_EQ(hexEncode(h.psk), V::k_psk);
  EXPECT_EQ(hexEncode(h.transcript), V::k_transcript);
  EXPECT_EQ(hexEncode(RemoteCrypto::computeProof(h.psk, serverProofLabel, h.transcript)), V::k_server_proof);
  EXPECT_EQ(hexEncode(RemoteCrypto::computeProof(h.psk, clientProofLabel, h.transcript)), V::k_client_proof);
  SecureSession c = h.clientSession();
  SecureSession s = h.serverSession();
  EXPECT_EQ(hexEncode(c.sendKey()), V::k_c2s);
  EXPECT_EQ(hexEncode(c.receiveKey()), V::k_s2c);
  // The keys are mirrored: what one side seals with, the other opens with. Deriving both sides
  // with the same role would break this pair of checks.
  EXPECT_EQ(s.sendKey(), c.receiveKey());
  EXPECT_EQ(s.receiveKey(), c.sendKey());
  // The 16 bytes a0 to af as 24 characters of base64, with the padding kept.
  EXPECT_EQ(s.sessionIdText(), "oKGio6SlpqeoqaqrrK2urw==");
}

TEST(RemoteVectors, ClearHandshakeFramesMatchTheReference) {
  FixedHandshake h;
  Json hello = Json::object();
  hello["version"] = 3;
  hello["mode"] = "pair";
  hello["clientId"] = h.clientId;
  hello["deviceName"] = h.deviceName;
  hello["clientNonce"] = base64UrlEncode(h.clientNonce);
  hello["clientPublicKey"] = base64UrlEncode(h.client.publicKey());
  // The whole frame text is compared, so a renamed field or a value encoded in another form fails
  // here even if a reader would accept it.
  EXPECT_EQ(encodeClearFrame("authHello", hello), V::k_hello);
  Json challenge = Json::object();
  challenge["version"] = 3;
  challenge["sessionId"] = base64UrlEncode(h.sessionId);
  challenge["deviceId"] = h.deviceId;
  challenge["deviceName"] = h.deviceName;
  challenge["serverNonce"] = base64UrlEncode(h.serverNonce);
  challenge["serverPublicKey"] = base64UrlEncode(h.server.publicKey());
  // Both proofs come from the same key and transcript and differ by their label alone, so the
  // server's proof cannot serve as the client's.
  challenge["serverProof"] = base64UrlEncode(RemoteCrypto::computeProof(h.psk, serverProofLabel, h.transcript));
  EXPECT_EQ(encodeClearFrame("authChallenge", challenge), V::k_challenge);
  Json proof = Json::object();
  proof["sessionId"] = base64UrlEncode(h.sessionId);
  proof["clientProof"] = base64UrlEncode(RemoteCrypto::computeProof(h.psk, clientProofLabel, h.transcript));
  EXPECT_EQ(encodeClearFrame("authProof", proof), V::k_proof);
}

TEST(RemoteVectors, SealedFramesMatchTheReferenceAndOpenOnTheOtherSide) {
  FixedHandshake h;
  SecureSession c = h.clientSession();
  SecureSession s = h.serverSession();
  Json ackPayload = Json::object();
  ackPayload["deviceId"] = h.deviceId;
  ackPayload["deviceName"] = h.deviceName;

  // These take the sequence as an argument, so they can be checked before the sessions have sealed
  // anything.
  EXPECT_EQ(hexEncode(s.nonceFor(1)), V::k_ack_nonce);
  EXPECT_EQ(hexEncode(s.associatedData(SecureDirection::serverToClient, 1)), V::k_ack_aad);
  EXPECT_EQ(hexEncode(c.associatedData(SecureDirection::clientToServer, 2)), V::k_triggerGo_aad);
  EXPECT_EQ(hexEncode(c.nonceFor(2)), V::k_triggerGo_nonce);

  // Each session numbers what it sends, starting at 1. The ack and the commandAck are the server's
  // 1 and 2, the heartbeat and triggerGo the client's 1 and 2, so changing the order within one
  // side changes the bytes.
  EXPECT_EQ(s.encrypt(makeRemoteMessage("ack", ackPayload)), V::k_ack_frame);
  EXPECT_EQ(c.encrypt(makeRemoteMessage("heartbeat")), V::k_heartbeat_frame);
  EXPECT_EQ(c.encrypt(makeRemoteMessage("triggerGo", Json::object(), std::nullopt, "go-1")), V::k_triggerGo_frame);
  EXPECT_EQ(s.encrypt(makeRemoteMessage("commandAck", Json::object(), 4, "go-1")), V::k_commandAck_frame);

  auto ack = c.decrypt(V::k_ack_frame);
  ASSERT_TRUE(ack.message) << ack.reason;
  EXPECT_EQ(ack.message->type, "ack");
  EXPECT_EQ(ack.message->payload, ackPayload);
  // The heartbeat has to be opened before triggerGo, because a receiver takes only the sequence
  // that comes next.
  auto go = s.decrypt(V::k_heartbeat_frame);
  ASSERT_TRUE(go.message) << go.reason;
  go = s.decrypt(V::k_triggerGo_frame);
  ASSERT_TRUE(go.message) << go.reason;
  EXPECT_EQ(go.message->commandId, "go-1");
  auto commandAck = c.decrypt(V::k_commandAck_frame);
  ASSERT_TRUE(commandAck.message);
  EXPECT_EQ(commandAck.message->revision, 4);
  // The client has opened two frames, the ack and the commandAck; what it sent itself is counted
  // apart.
  EXPECT_EQ(c.receiveSequence(), 2u);
}

// Rewrites one field of a sealed frame.
std::string withField(const std::string& frame, const char* key, Json value) {
  // The parse result is used unchecked, so the frame passed in must be valid JSON.
  Json parsed = *json::parse(frame);
  // A null takes the field out altogether instead of writing null, which is how the NoTag case is
  // made.
  if (value.is_null())
    parsed.erase(key);
  else
    parsed[key] = std::move(value);
  return json::dump(parsed);
}

struct RefusalCase {
  const char* name;
  // Gets the honest frame and also the session that sealed it, so that a case can seal further
  // frames instead of altering this one.
  std::function<std::string(const std::string& frame, SecureSession& sender)> make;
  std::string_view reason;
};

class EnvelopeRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The first heartbeat brings the receiver to sequence 1 and the second frame is sealed as 2. The
// case then builds its bad frame from that one, which leaves the honest frame next in line
// throughout.
TEST_P(EnvelopeRefusal, IsRefusedWithItsReasonAndLeavesTheSequence) {
  FixedHandshake h;
  SecureSession c = h.clientSession();
  SecureSession s = h.serverSession();
  std::string first = c.encrypt(makeRemoteMessage("heartbeat"));
  ASSERT_TRUE(s.decrypt(first).message);
  std::string second = c.encrypt(makeRemoteMessage("triggerGo", Json::object(), std::nullopt, "a"));
  std::string hostile = GetParam().make(second, c);
  auto result = s.decrypt(hostile);
  EXPECT_FALSE(result.message);
  EXPECT_EQ(result.reason, GetParam().reason);
  EXPECT_EQ(s.receiveSequence(), 1u);
  // The honest frame still opens afterwards: a refusal moves nothing.
  EXPECT_TRUE(s.decrypt(second).message);
}

// The length and the encoding stay valid, so the frame passes the checks on its form and fails
// only when the tag is verified.
std::string flipCiphertextBit(const std::string& frame, SecureSession&) {
  Json parsed = *json::parse(frame);
  Bytes ct = *RemoteCrypto::base64UrlDecode(parsed["ciphertext"].get<std::string>());
  ct[0] ^= 1;
  parsed["ciphertext"] = base64UrlEncode(ct);
  return json::dump(parsed);
}

std::string tagOf(const std::string& frame, std::size_t n) {
  Json parsed = *json::parse(frame);
  Bytes tag = *RemoteCrypto::base64UrlDecode(parsed["tag"].get<std::string>());
  // Shortens or lengthens the tag: 15 drops its last byte, 17 adds a zero byte after it.
  tag.resize(n, 0);
  parsed["tag"] = base64UrlEncode(tag);
  return json::dump(parsed);
}

// The reason depends on how far a frame gets. Wrong envelope fields give kInvalidSecureFrame, a
// valid sequence out of turn gives kInvalidSecureSequence, and an undecodable, missing or wrongly
// sized part gives kInvalidSecurePayload. The replay case keeps the tag of sequence 2 while
// claiming 1, so its expected reason also shows that the sequence is judged before the tag.
INSTANTIATE_TEST_SUITE_P(
    Hostile, EnvelopeRefusal,
    ::testing::Values(
        RefusalCase{"NotJson", [](auto&, auto&) { return std::string("{not json"); }, kInvalidSecureFrame},
        RefusalCase{"WrongType", [](auto& f, auto&) { return withField(f, "type", "clear"); }, kInvalidSecureFrame},
        RefusalCase{"WrongVersion", [](auto& f, auto&) { return withField(f, "version", 2); }, kInvalidSecureFrame},
        RefusalCase{"OtherSession",
                    [](auto& f, auto&) { return withField(f, "sessionId", "AAAAAAAAAAAAAAAAAAAAAA=="); },
                    kInvalidSecureFrame},
        RefusalCase{"WrongDirection", [](auto& f, auto&) { return withField(f, "direction", "s2c"); },
                    kInvalidSecureFrame},
        RefusalCase{"SequenceZero", [](auto& f, auto&) { return withField(f, "sequence", 0); }, kInvalidSecureFrame},
        RefusalCase{"SequenceNegative", [](auto& f, auto&) { return withField(f, "sequence", -2); },
                    kInvalidSecureFrame},
        RefusalCase{"SequenceText", [](auto& f, auto&) { return withField(f, "sequence", "2"); }, kInvalidSecureFrame},
        RefusalCase{"ReplayOfTheLastOne",
                    [](auto& f, auto&) { return withField(f, "sequence", 1); }, kInvalidSecureSequence},
        RefusalCase{"SkipsOne",
                    [](auto&, SecureSession& c) {
                      (void)c.encrypt(makeRemoteMessage("heartbeat"));
                      // The test's own frame took sequence 2 and the discarded heartbeat takes 3,
                      // so this one is 4 while the receiver still waits for 2.
                      return c.encrypt(makeRemoteMessage("heartbeat"));
                    },
                    kInvalidSecureSequence},
        RefusalCase{"Tag15", [](auto& f, auto&) { return tagOf(f, 15); }, kInvalidSecurePayload},
        RefusalCase{"Tag17", [](auto& f, auto&) { return tagOf(f, 17); }, kInvalidSecurePayload},
        RefusalCase{"CiphertextNotBase64", [](auto& f, auto&) { return withField(f, "ciphertext", "a*b"); },
                    kInvalidSecurePayload},
        RefusalCase{"NoTag", [](auto& f, auto&) { return withField(f, "tag", nullptr); }, kInvalidSecurePayload},
        RefusalCase{"FlippedBit", flipCiphertextBit, kSecureAuthenticationFailed}),
    [](const auto& test) { return std::string(test.param.name); });

// An optional field of the wrong type is dropped and the message kept, and a missing payload
// becomes an empty object. The type must be text and the whole must be an object, otherwise there
// is no message.
TEST(RemoteMessage, InnerMessagesAreReadLeniently) {
  EXPECT_EQ(RemoteMessage::tryParse(R"({"type":"x"})")->payload, Json::object());
  EXPECT_FALSE(RemoteMessage::tryParse(R"({"type":"x","revision":"7"})")->revision);
  EXPECT_FALSE(RemoteMessage::tryParse(R"({"type":"x","commandId":5})")->commandId);
  EXPECT_FALSE(RemoteMessage::tryParse(R"({"type":5})"));
  EXPECT_FALSE(RemoteMessage::tryParse(R"([1])"));
}

// A revision is a 64-bit integer: the largest is read as it is, anything past the range (as
// an unsigned integer, or so large the reader keeps it as floating point) refuses the
// message rather than wrapping negative.
TEST(RemoteMessage, ARevisionPastSixtyFourBitsRefusesTheMessage) {
  EXPECT_EQ(RemoteMessage::tryParse(R"({"type":"x","revision":9223372036854775807})")->revision, INT64_MAX);
  EXPECT_EQ(RemoteMessage::tryParse(R"({"type":"x","revision":-9223372036854775808})")->revision, INT64_MIN);
  // The first value is one past the signed maximum and the second is the largest unsigned one. The
  // third no longer fits an unsigned integer, the fourth is one below the signed minimum, and the
  // last is written as floating point.
  for (const char* text : {R"({"type":"x","revision":9223372036854775808})", R"({"type":"x","revision":18446744073709551615})",
                           R"({"type":"x","revision":18446744073709551616})", R"({"type":"x","revision":-9223372036854775809})",
                           R"({"type":"x","revision":1e30})"}) {
    EXPECT_FALSE(RemoteMessage::tryParse(text)) << text;
  }
  // A fraction within the range is merely not a revision: the message is still read, with the
  // field left empty.
  EXPECT_FALSE(RemoteMessage::tryParse(R"({"type":"x","revision":7.5})")->revision);
}

TEST(RemoteCrypto, EdgesOfTheByteForms) {
  // 32 bytes are ten groups of three, giving 40 characters, and two bytes over, giving three
  // characters and one padding sign: 44.
  EXPECT_EQ(base64UrlEncode(Bytes(32, 0xff)).size(), 44u);
  // Three bytes of 0xfb split into the six-bit values 62, 63, 47 and 59, so the text holds both
  // characters in which the URL alphabet differs from the standard one.
  EXPECT_EQ(base64UrlEncode(Bytes(16, 0xfb)), "-_v7-_v7-_v7-_v7-_v7-w==");
  EXPECT_EQ(RemoteCrypto::base64UrlDecode("-_v7-_v7-_v7-_v7-_v7-w"), Bytes(16, 0xfb));  // padding optional
  EXPECT_FALSE(RemoteCrypto::base64UrlDecode("+/v7"));  // the standard alphabet is not ours
  EXPECT_FALSE(RemoteCrypto::decodeBytes(Json(5)));
  // With a wanted length given, valid base64 of 33 bytes is still refused where 32 are asked for.
  EXPECT_FALSE(RemoteCrypto::decodeBytes(Json(base64UrlEncode(Bytes(33, 1))), 32));
  EXPECT_TRUE(RemoteCrypto::decodeBytes(Json(base64UrlEncode(Bytes(32, 1))), 32));

  // A key is 64 hex digits, and capitals are accepted. One digit short, a letter past f or an
  // empty text gives no key.
  std::string good(64, 'A');
  EXPECT_TRUE(RemoteCrypto::hexDecodeKey(good));
  EXPECT_FALSE(RemoteCrypto::hexDecodeKey(good.substr(1)));
  EXPECT_FALSE(RemoteCrypto::hexDecodeKey(std::string(63, 'a') + "g"));
  EXPECT_FALSE(RemoteCrypto::hexDecodeKey(""));

  EXPECT_TRUE(RemoteCrypto::constantTimeEquals(Bytes{1, 2}, Bytes{1, 2}));
  // A difference in length alone makes them unequal, even when the extra byte is zero.
  EXPECT_FALSE(RemoteCrypto::constantTimeEquals(Bytes{1, 2}, Bytes{1, 2, 0}));
  EXPECT_FALSE(RemoteCrypto::constantTimeEquals(Bytes{1, 2}, Bytes{1, 3}));
  // Each part follows its length in four bytes, highest byte first. An empty part still writes its
  // zero length, so moving bytes from one part to the next always changes the result.
  EXPECT_EQ(RemoteCrypto::lengthPrefixed({Bytes{7}, Bytes{}}), (Bytes{0, 0, 0, 1, 7, 0, 0, 0, 0}));

  X25519KeyPair pair = X25519KeyPair::generate();
  // A wiped pair must throw rather than go on to compute a secret from a private key that is gone.
  pair.wipe();
  EXPECT_THROW((void)pair.sharedSecret(Bytes(32, 9)), std::runtime_error);
  X25519KeyPair other = X25519KeyPair::generate();
  EXPECT_THROW((void)other.sharedSecret(Bytes(32, 0)), std::runtime_error);  // low-order point
}

TEST(RemoteMessage, KeysInTheirOrderAndOnlyWhenSet) {
  // Unset optional fields are left out rather than written as null, while the payload is written
  // even when empty.
  EXPECT_EQ(makeRemoteMessage("commandNack", Json{{"reason", "duplicate"}}, 3, "c1").toJson(),
            R"({"type":"commandNack","payload":{"reason":"duplicate"},"revision":3,"commandId":"c1"})");
  EXPECT_EQ(makeRemoteMessage("heartbeat").toJson(), R"({"type":"heartbeat","payload":{}})");
  // Handshake frames are read more strictly than inner messages: the payload must be an object and
  // the type must be the one the caller waits for.
  EXPECT_FALSE(parseClearFrame(R"({"type":"authHello","payload":[]})", "authHello"));
  EXPECT_FALSE(parseClearFrame(R"({"type":"authProof","payload":{}})", "authHello"));
  EXPECT_TRUE(parseClearFrame(R"({"type":"authHello","payload":{}})", "authHello"));
}

}  // namespace
}  // namespace corvane
