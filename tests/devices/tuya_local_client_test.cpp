/*
 * Checks the Tuya 3.5 client from its argument rules and frame codec up to whole sessions with a
 * fake lamp. The codec tests compare a frame with fixed bytes and feed the parser cut or damaged
 * input. The client tests run operations over a fake connector in virtual time: an operation
 * connects, agrees on a session key, and then queries or writes. Failures arrive as the probe's
 * error text, and the tests compare that text, the time it took and whether the connection was
 * dropped.
 */
#include "app/devices/tuya_local_client.h"

#include <gtest/gtest.h>

#include "app/devices/device_error.h"
#include "app/devices/tuya_packet.h"
#include "tests/devices/fake_tuya_lamp.h"
#include "tests/devices/task_probe.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;
using B = std::vector<std::uint8_t>;

// Sixteen ASCII characters and therefore sixteen bytes, the only key length the client accepts.
const std::string kKey = "0123456789abcdef";

// Reads two digits per byte, so "0dcf" gives 0x0d, 0xcf. A lone last digit is ignored, and stoi
// throws when a pair does not start with a hex digit.
B fromHex(const std::string& hex) {
  B out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Counts upwards and would wrap after 0xff; range(0xf0, 16) ends exactly there.
B range(int from, int count) {
  B out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(from + i));
  return out;
}

// Returns the text create() throws, or an empty string when it accepts the arguments. A null
// connector is enough because no operation is started on the client.
std::string argumentError(const std::string& host, const std::string& key) {
  ManualLoop loop;
  try {
    (void)TuyaLocalClient::create(loop, nullptr, host, key, {});
  } catch (const DeviceError& error) {
    EXPECT_EQ(error.kind(), DeviceErrorKind::argument);
    return error.what();
  }
  return {};
}

TEST(TuyaLocalClientSetup, AcceptsOnlyLocalIpv4LiteralsAndSixteenByteKeys) {
  const std::string notIpv4 = "Informe o IPv4 local da lâmpada.";
  const std::string notLocal = "Use um endereço da rede local.";
  const std::vector<std::pair<std::string, std::string>> hosts = {
      {"10.0.0.7", ""},          {"172.16.0.0", ""},         {"172.31.255.255", ""}, {"192.168.1.20", ""},
      {"127.0.0.1", ""},         {"172.15.0.1", notLocal},   {"172.32.0.1", notLocal}, {"8.8.8.8", notLocal},
      {"192.169.0.1", notLocal}, {"lamp.local", notIpv4},    {"localhost", notIpv4}, {"::1", notIpv4},
      {"10.0.0", notIpv4},       {"10.0.0.256", notIpv4},    {"010.0.0.1", notIpv4}, {" 10.0.0.1", notIpv4},
      {"", notIpv4}};
  for (const auto& [host, expected] : hosts) EXPECT_EQ(argumentError(host, kKey), expected) << host;
  const std::string badKey = "A chave Tuya precisa ter 16 bytes.";
  EXPECT_EQ(argumentError("10.0.0.1", "0123456789abcde"), badKey);
  EXPECT_EQ(argumentError("10.0.0.1", "0123456789abcdeé"), badKey);  // 16 characters, 17 bytes
}

TEST(TuyaLocalClientSetup, DataPointKeysAndValues) {
  // Keys are decimal numbers from 1 to 255 without leading zeros. The checks after the loop cover
  // the values: booleans, integers and strings of up to 1024 characters pass, while fractions,
  // null and arrays do not.
  const std::vector<std::pair<std::string, bool>> keys = {{"1", true}, {"255", true}, {"20", true},
                                                          {"0", false}, {"01", false}, {"256", false},
                                                          {"1000", false}, {"a", false}, {"", false}};
  for (const auto& [key, ok] : keys) EXPECT_EQ(TuyaLocalClient::isValidDataPoint(key, true), ok) << key;
  EXPECT_TRUE(TuyaLocalClient::isValidDataPoint("22", 500));
  EXPECT_TRUE(TuyaLocalClient::isValidDataPoint("24", std::string(1024, 'a')));
  EXPECT_FALSE(TuyaLocalClient::isValidDataPoint("24", std::string(1025, 'a')));
  EXPECT_FALSE(TuyaLocalClient::isValidDataPoint("22", 0.5));
  EXPECT_FALSE(TuyaLocalClient::isValidDataPoint("22", nullptr));
  EXPECT_FALSE(TuyaLocalClient::isValidDataPoint("22", Json::array()));
}

TEST(TuyaPacket, FrameBytesForAFixedNonceAndKey) {
  const B key(kKey.begin(), kKey.end());
  // Fixing the 12-byte nonce makes the encrypted output repeatable. The length field reads 0x2c =
  // 44, which is 12 bytes of nonce, 16 of payload and 16 of tag; with 18 header bytes before it
  // and 4 suffix bytes after it the frame has 66 bytes.
  const B frame = encodeTuyaFrame(1, 3, range(0, 16), key, B(12, 0x11));
  EXPECT_EQ(frame, fromHex("00006699000000000001000000030000002c111111111111111111111111ce1cc157bc6287fd73a1b4f8e7eea0"
                           "8f813a345d0dfb0c3259b62fcd98fa0fd800009966"));
  // Cut from a buffer holding more: the rest stays.
  B two = frame;
  two.insert(two.end(), frame.begin(), frame.end());
  const TuyaFrameParse parsed = parseTuyaFrame(two, key);
  ASSERT_EQ(parsed.status, TuyaFrameParse::Status::frame);
  EXPECT_EQ(parsed.consumed, frame.size());
  EXPECT_EQ(parsed.command, 3u);
  EXPECT_EQ(parsed.plaintext, range(0, 16));
  // Any prefix is "need more", never a read past the buffer.
  for (std::size_t n = 0; n < frame.size(); ++n) {
    EXPECT_EQ(parseTuyaFrame(std::span(frame).first(n), key).status, TuyaFrameParse::Status::needMore) << n;
  }
}

TEST(TuyaPacket, LengthBoundsHeaderSuffixAndTag) {
  const B key(kKey.begin(), kKey.end());
  // Builds only the 18 header bytes, with the length in big-endian order. The parser must
  // therefore reject a bad length from the header alone, while an allowed one gives needMore
  // because no body follows.
  auto withLength = [](std::uint32_t length) {
    B header = {0, 0, 0x66, 0x99, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8};
    header.push_back(static_cast<std::uint8_t>(length >> 24));
    header.push_back(static_cast<std::uint8_t>(length >> 16));
    header.push_back(static_cast<std::uint8_t>(length >> 8));
    header.push_back(static_cast<std::uint8_t>(length));
    return header;
  };
  const std::string badLength = "Tamanho de pacote Tuya inválido.";
  EXPECT_EQ(parseTuyaFrame(withLength(31), key).error, badLength);
  EXPECT_EQ(parseTuyaFrame(withLength(65515), key).error, badLength);
  // The largest 32-bit value would wrap if the parser added the header size to it in 32 bits
  // before checking the bound.
  EXPECT_EQ(parseTuyaFrame(withLength(0xFFFFFFFF), key).error, badLength);
  // 65514 and 32 are the largest and smallest lengths let through; one more or one less is refused
  // above.
  EXPECT_EQ(parseTuyaFrame(withLength(65514), key).status, TuyaFrameParse::Status::needMore);
  EXPECT_EQ(parseTuyaFrame(withLength(32), key).status, TuyaFrameParse::Status::needMore);

  // The cases below each damage one byte of a copy of this valid frame, so only the named check
  // can be what fails.
  const B good = encodeTuyaFrame(7, 16, B{0, 0, 0, 0}, key, B(12, 1));
  B prefix = good;
  prefix[2] = 0x67;
  EXPECT_EQ(parseTuyaFrame(prefix, key).error, "Cabeçalho Tuya 3.5 inválido.");
  B reserved = good;
  // Byte 5 is the second of the two bytes after the four-byte prefix, and both have to be zero.
  reserved[5] = 1;
  EXPECT_EQ(parseTuyaFrame(reserved, key).error, "Cabeçalho Tuya 3.5 inválido.");
  B suffix = good;
  suffix.back() = 0;
  EXPECT_EQ(parseTuyaFrame(suffix, key).error, "Final de pacote Tuya inválido.");
  B tampered = good;
  // The ciphertext starts at 18 + 12 = 30, so this flips one bit in its second byte. Header and
  // suffix are still right and only the authentication can notice.
  tampered[31] ^= 1;
  EXPECT_EQ(parseTuyaFrame(tampered, key).status, TuyaFrameParse::Status::error);
  const B otherKey(16, 'x');
  EXPECT_EQ(parseTuyaFrame(good, otherKey).status, TuyaFrameParse::Status::error);
}

class TuyaClientTest : public ::testing::Test {
 protected:
  ManualLoop loop;
  std::shared_ptr<FakeTuyaLamp> lamp = std::make_shared<FakeTuyaLamp>(kKey, range(0xf0, 16));
  std::shared_ptr<FakeLampConnector> connector = std::make_shared<FakeLampConnector>(loop, lamp);
  std::vector<std::string> logs;
  // Must stay last: makeClient reads connector while the fixture is being built, and members are
  // initialised in the order they are declared.
  std::shared_ptr<TuyaLocalClient> client = makeClient(false);

  std::shared_ptr<TuyaLocalClient> makeClient(bool fixedNonces) {
    TuyaLocalClient::Options options;
    options.log = [this](const std::string& line) { logs.push_back(line); };
    if (fixedNonces) {
      // The client asks for 16 bytes for its session nonce and gets 0 to 15; other sizes, such as
      // the 12-byte frame nonce, are filled with 0x11.
      options.random = [](std::size_t n) { return n == 16 ? range(0, 16) : B(n, 0x11); };
    }
    return TuyaLocalClient::create(loop, connector, "192.168.1.20", kKey, options);
  }

  // Steps the loop until the operation ends. The 10 s limit lies well above the client's own
  // timeout, so reaching it means the operation hangs.
  template <typename T>
  std::string errorOf(Probe<T>& p, Millis limit = 10'000) {
    for (Millis t = 0; !p.done() && t < limit; t += 10) loop.advance(10);
    EXPECT_TRUE(p.done());
    return p.error();
  }
};

TEST_F(TuyaClientTest, NegotiatesTheSessionKeyFromFixedNonces) {
  client = makeClient(true);
  lamp->status = {{"20", false}};
  auto status = probe(client->queryStatus());
  EXPECT_EQ(errorOf(status), "");
  EXPECT_EQ(status.value(), (Json{{"20", false}}));
  // The key depends on both nonces and the local key, so it matches only because the lamp's nonce
  // is fixed as well, at 0xf0 to 0xff.
  EXPECT_EQ(lamp->sessionKey(), fromHex("0dcf34edee84cbc618d6f7ea306b40dd"));
  ASSERT_GE(lamp->rawReceived.size(), 3u);
  EXPECT_EQ(lamp->rawReceived[0],
            fromHex("00006699000000000001000000030000002c111111111111111111111111ce1cc157bc6287fd73a1b4f8e7eea08f813a3"
                    "45d0dfb0c3259b62fcd98fa0fd800009966"));
  // Commands 3 and 5 are the client's part of the key exchange; 16 is the status query, sent once
  // a session key exists.
  EXPECT_EQ(lamp->receivedCommands, (std::vector<std::uint32_t>{3, 5, 16}));
  // Sequence numbers run 1, 2, 3 within the session.
  EXPECT_EQ(lamp->rawReceived[1][9], 2);
  // Byte 9 is the low byte of the sequence number, which fills bytes 6 to 9 in big-endian order.
  EXPECT_EQ(lamp->rawReceived[2][9], 3);
}

TEST_F(TuyaClientTest, WritesAreConfirmedByPollingTheStatus) {
  // The message carries seconds, so 1700000123456 ms must appear as 1700000123, cut and not
  // rounded. Timeouts are measured with loop.now() instead.
  loop.setWallNow(1'700'000'123'456);
  // Three queries still show the old state and the fourth confirms the write, which explains the
  // four queries and three waits counted below.
  lamp->queriesBeforeApplied = 3;
  const Millis start = loop.now();
  auto written = probe(client->setDataPoints(Json{{"20", true}, {"22", 500}}));
  EXPECT_EQ(errorOf(written), "");
  EXPECT_EQ(written.value()["22"], 500);
  ASSERT_EQ(lamp->controlMessages.size(), 1u);
  EXPECT_EQ(lamp->controlMessages[0], R"({"protocol":5,"t":1700000123,"data":{"dps":{"20":true,"22":500}}})");
  EXPECT_EQ(std::count(lamp->receivedCommands.begin(), lamp->receivedCommands.end(), 16u), 4);
  EXPECT_GE(loop.now() - start, 300);  // three waits of 100 ms
  EXPECT_LT(loop.now() - start, 400);
}

TEST_F(TuyaClientTest, StatusWrappedInDataOrBehindAVersionHeaderIsRead) {
  lamp->status = {{"20", true}};
  // Both variations are switched on together, so the client has to strip the version header first
  // and then look inside "data".
  lamp->wrapStatusInData = true;
  lamp->statusWithVersionHeader = true;
  auto status = probe(client->queryStatus());
  EXPECT_EQ(errorOf(status), "");
  EXPECT_EQ(status.value(), (Json{{"20", true}}));
}

TEST_F(TuyaClientTest, EveryLampFaultEndsWithItsText) {
  using M = FakeTuyaLamp::Misbehaviour;
  const std::vector<std::pair<M, std::string>> cases = {
      {M::silent, "A lâmpada não confirmou o estado."},
      {M::garbage, "Cabeçalho Tuya 3.5 inválido."},
      {M::closeMidFrame, "A lâmpada encerrou a conexão."},
      {M::badProof, "A autenticação da lâmpada foi rejeitada."},
      {M::shortReply, "Resposta de autenticação Tuya inválida."},
      {M::longReply, "Resposta de autenticação Tuya inválida."},
      {M::rejectControl, "A lâmpada rejeitou o comando Tuya."},
      {M::hugeLength, "Tamanho de pacote Tuya inválido."},
  };
  // One client goes through all the faults in turn, so a fault that left half-read bytes or an old
  // session behind would change the text of the next case.
  for (const auto& [misbehaviour, text] : cases) {
    lamp->misbehaviour = misbehaviour;
    const Millis start = loop.now();
    auto written = probe(client->setDataPoints(Json{{"20", true}}));
    EXPECT_EQ(errorOf(written), text) << static_cast<int>(misbehaviour);
    // A fault may be noticed at once or only by the timeout, but none may take longer than the
    // timeout plus one loop step.
    EXPECT_LE(loop.now() - start, TuyaLocalClient::kTimeoutMs + 10);
    EXPECT_EQ(connector->openConnections(), 0) << "a failed operation drops its connection";
  }
  // The client stays usable: the next operation opens a new session.
  lamp->misbehaviour = M::none;
  auto recovered = probe(client->setDataPoints(Json{{"20", true}}));
  EXPECT_EQ(errorOf(recovered), "");
}

TEST_F(TuyaClientTest, ALampThatNeverAppliesTheWriteTimesOutAfterFourSeconds) {
  lamp->queriesBeforeApplied = 1000;
  const Millis start = loop.now();
  auto written = probe(client->setDataPoints(Json{{"20", true}}));
  EXPECT_EQ(errorOf(written), "A lâmpada não confirmou o estado.");
  EXPECT_GE(loop.now() - start, TuyaLocalClient::kTimeoutMs);
  // The allowance is one polling wait of 100 ms plus one loop step of 10 ms.
  EXPECT_LE(loop.now() - start, TuyaLocalClient::kTimeoutMs + 110);
}

TEST_F(TuyaClientTest, UnreachableLamps) {
  // A refused connection gives the same text as one the lamp closes, and a lamp that does not
  // answer the same text as a silent one.
  connector->refuse = true;
  auto refused = probe(client->queryStatus());
  EXPECT_EQ(errorOf(refused), "A lâmpada encerrou a conexão.");
  connector->refuse = false;
  connector->neverAnswer = true;
  const Millis start = loop.now();
  auto silent = probe(client->queryStatus());
  EXPECT_EQ(errorOf(silent), "A lâmpada não confirmou o estado.");
  // Exact equality works because the timeout is a multiple of the 10 ms step used by errorOf.
  EXPECT_EQ(loop.now() - start, TuyaLocalClient::kTimeoutMs);
}

TEST_F(TuyaClientTest, CloseEndsTheWaitingOperationAndEveryLaterOne) {
  lamp->misbehaviour = FakeTuyaLamp::Misbehaviour::silent;
  auto waiting = probe(client->queryStatus());
  // Waits behind the first query on the same client, so close() has to end an operation that has
  // not begun as well as the one in progress.
  auto queued = probe(client->queryStatus());
  loop.advance(500);
  ASSERT_FALSE(waiting.done());
  client->close();
  EXPECT_EQ(errorOf(waiting), "Conexão Tuya encerrada.");
  EXPECT_EQ(errorOf(queued), "Conexão Tuya encerrada.");
  // About 500 ms have gone by, so the close ended both operations and not the timeout. A closed
  // client does not reconnect, as the later write shows.
  EXPECT_LT(loop.now(), 1000);
  auto later = probe(client->setDataPoints(Json{{"20", true}}));
  EXPECT_EQ(errorOf(later), "Conexão Tuya encerrada.");
}

TEST_F(TuyaClientTest, RefusesBadDataPointMapsBeforeConnecting) {
  // An empty map, a key out of range, a fractional value and an array in place of an object: one
  // bad entry is enough to refuse the whole map.
  for (const Json& dps : {Json::object(), Json{{"0", true}}, Json{{"20", 1.5}}, Json::array()}) {
    auto written = probe(client->setDataPoints(dps));
    EXPECT_EQ(errorOf(written), "Datapoints Tuya inválidos.");
  }
  // The connector was never asked for a host, so the maps were refused before any network work.
  EXPECT_TRUE(connector->hosts.empty());
}

TEST_F(TuyaClientTest, NoLogLineHoldsTheLocalKeyOrTheSessionKey) {
  lamp->misbehaviour = FakeTuyaLamp::Misbehaviour::badProof;
  auto failed = probe(client->queryStatus());
  (void)errorOf(failed);
  lamp->misbehaviour = FakeTuyaLamp::Misbehaviour::none;
  auto ok = probe(client->setDataPoints(Json{{"20", true}}));
  EXPECT_EQ(errorOf(ok), "");
  ASSERT_FALSE(logs.empty());
  std::string hexSession;
  for (std::uint8_t b : lamp->sessionKey()) {
    // Two digits and the terminator, which snprintf always writes within the given size.
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", b);
    hexSession += buf;
  }
  const std::string rawSession(lamp->sessionKey().begin(), lamp->sessionKey().end());
  for (const auto& line : logs) {
    EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    EXPECT_EQ(line.find(hexSession), std::string::npos) << line;
    EXPECT_EQ(line.find(rawSession), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace corvane
