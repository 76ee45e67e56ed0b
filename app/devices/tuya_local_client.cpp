/*
 * Drives one lamp over TCP. setDataPoints and queryStatus wait for a turn in a queue, make sure a
 * session exists, then exchange encrypted frames. ensureSession connects and runs a three-message
 * handshake that leaves a session key; sendFrame and readPacket carry frames under the key they
 * are given, and readStatus builds a status query on both. One absolute deadline, fixed when the
 * operation starts its work, is passed down through the steps. When an operation fails, socket,
 * session key and buffered bytes are dropped together, so the next one starts with a new
 * handshake. close() is final, and the steps check _closed again after their waits.
 */
#include "app/devices/tuya_local_client.h"

#include <algorithm>
#include <array>
#include <regex>

#include "app/devices/device_error.h"
#include "app/devices/tuya_crypto.h"
#include "app/devices/tuya_packet.h"
#include "base/async.h"
#include "base/utf8.h"

namespace corvane {

namespace {

constexpr const char* kClosed = "Conexão Tuya encerrada.";
constexpr const char* kPeerClosed = "A lâmpada encerrou a conexão.";
// Shared by the timeouts here, so it also appears when connecting or writing ran out of time, not
// only when a status failed to match.
constexpr const char* kNotConfirmed = "A lâmpada não confirmou o estado.";

[[noreturn]] void fail(DeviceErrorKind kind, const char* text) { throw DeviceError(kind, text); }

// Parses a dotted-quad literal strictly: four decimal parts of 0..255, no leading zeros.
std::optional<std::array<int, 4>> parseIpv4(const std::string& text) {
  std::array<int, 4> parts{};
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::size_t start = pos;
    int value = 0;
    // Reads at most three digits, so value stays at 999 or less. A fourth digit is left at pos and
    // fails the next dot check or the end check.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    // Refuses an empty part, a part above 255 and a leading zero: "0" passes, "01" and "256" do
    // not.
    if (pos == start || value > 255 || (pos - start > 1 && text[start] == '0')) return std::nullopt;
    parts[i] = value;
  }
  // Catches trailing text, such as a port or a fifth part after a valid address.
  if (pos != text.size()) return std::nullopt;
  return parts;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

void TuyaLocalClient::validateLampHost(const std::string& host) {
  // Only literals are parsed and nothing is resolved, so a host name ends in the first error.
  const auto ip = parseIpv4(host);
  if (!ip) fail(DeviceErrorKind::argument, "Informe o IPv4 local da lâmpada.");
  const auto& b = *ip;
  const bool local = b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168) ||
                     b[0] == 127;
  if (!local) fail(DeviceErrorKind::argument, "Use um endereço da rede local.");
}

// Accepts booleans, integers and strings of up to 1024 UTF-16 units. Fractions, null, arrays and
// objects are refused, as is a string for which utf16Length gives no result.
bool TuyaLocalClient::isValidDataPoint(const std::string& key, const DataPoints& value) {
  static const std::regex pattern("^[1-9][0-9]{0,2}$");
  // The pattern must be tested first: it guarantees one to three digits, so stoi can neither throw
  // nor overflow. It still lets "256" to "999" through, which the second test refuses.
  if (!std::regex_match(key, pattern) || std::stoi(key) > 255) return false;
  if (value.is_boolean() || value.is_number_integer()) return true;
  if (value.is_string()) {
    const auto units = utf8::utf16Length(value.get_ref<const std::string&>());
    return units && *units <= 1024;
  }
  return false;
}

std::shared_ptr<TuyaLocalClient> TuyaLocalClient::create(Loop& loop, std::shared_ptr<TcpConnector> connector,
                                                         std::string host, const std::string& localKey,
                                                         Options options) {
  validateLampHost(host);
  std::vector<std::uint8_t> key = bytesOf(localKey);
  if (key.size() != 16) {
    wipe(key);
    fail(DeviceErrorKind::argument, "A chave Tuya precisa ter 16 bytes.");
  }
  // The constructor is private, so make_shared cannot reach it. The object has to be owned by a
  // shared_ptr because the operations call shared_from_this().
  return std::shared_ptr<TuyaLocalClient>(
      new TuyaLocalClient(loop, std::move(connector), std::move(host), std::move(key), std::move(options)));
}

TuyaLocalClient::TuyaLocalClient(Loop& loop, std::shared_ptr<TcpConnector> connector, std::string host,
                                 std::vector<std::uint8_t> key, Options options)
    : _loop(loop),
      _connector(std::move(connector)),
      _host(std::move(host)),
      _localKey(std::move(key)),
      _options(std::move(options)),
      _operationChain(loop) {}

TuyaLocalClient::~TuyaLocalClient() {
  if (_socket) _socket->close();
  wipe(_localKey);
  wipe(_sessionKey);
}

std::vector<std::uint8_t> TuyaLocalClient::random(std::size_t count) const {
  return _options.random ? _options.random(count) : secureRandomBytes(count);
}

void TuyaLocalClient::log(const std::string& line) const {
  if (_options.log) _options.log(line);
}

void TuyaLocalClient::close() {
  if (_closed) return;
  // Set before the socket is closed and the connection attempt settled, so that an operation woken
  // by either finds the client closed.
  _closed = true;
  // The socket object stays until the waiting operation has seen its end of stream.
  if (_socket) _socket->close();
  // Settling with an empty result wakes ensureSession, which tests _closed before it looks at the
  // result. A connection that arrives later finds the outcome settled and is closed by the
  // callback there.
  if (auto connecting = std::exchange(_connecting, nullptr)) {
    connecting->settle(TcpConnectResult{nullptr, false, "closed"});
  }
}

// Unlike close(), this leaves the client usable: without a socket and session key, ensureSession
// connects again. The buffer goes too, because bytes from the old stream would be parsed under the
// new key.
void TuyaLocalClient::dropConnection() {
  if (_socket) _socket->close();
  _socket.reset();
  wipe(_sessionKey);
  _sessionKey.clear();
  _receiveBuffer.clear();
}

// Returns at least 1 or throws, with closing taking precedence over the timeout. With a deadline
// of 5000, a clock at 4200 gives 800 and a clock at 5000 throws. Some callers ignore the result
// and use it only as a check.
Millis TuyaLocalClient::remainingUntil(Millis deadline) const {
  if (_closed) fail(DeviceErrorKind::socket, kClosed);
  const Millis left = deadline - _loop.now();
  if (left <= 0) fail(DeviceErrorKind::timeout, kNotConfirmed);
  return left;
}

Task<DataPoints> TuyaLocalClient::setDataPoints(DataPoints dps) {
  // Bad arguments are refused before a turn is taken and outside the try block, so they do not
  // cost a working connection.
  if (!dps.is_object() || dps.empty()) fail(DeviceErrorKind::argument, "Datapoints Tuya inválidos.");
  for (const auto& [key, value] : dps.items()) {
    if (!isValidDataPoint(key, value)) fail(DeviceErrorKind::argument, "Datapoints Tuya inválidos.");
  }
  std::shared_ptr<TuyaLocalClient> self = shared_from_this();
  Task<TurnQueue::Turn> taking = _operationChain.take();
  TurnQueue::Turn turn = co_await std::move(taking);
  // close() may have run while this operation was queued.
  if (_closed) fail(DeviceErrorKind::state, kClosed);
  try {
    Task<DataPoints> op = runSetDataPoints(std::move(dps));
    DataPoints status = co_await std::move(op);
    co_return status;
  } catch (const std::exception& error) {
    log(std::string("lamp ") + _host + ": " + error.what());
    // A failure can leave half a reply in the buffer or a handshake unfinished, and neither can be
    // resumed. The turn is still in scope here, so the connection is dropped before the next
    // operation gets to run.
    dropConnection();
    throw;
  }
}

// Follows the same turn and failure pattern as setDataPoints, but returns the first status read
// without comparing it with anything.
Task<DataPoints> TuyaLocalClient::queryStatus() {
  std::shared_ptr<TuyaLocalClient> self = shared_from_this();
  Task<TurnQueue::Turn> taking = _operationChain.take();
  TurnQueue::Turn turn = co_await std::move(taking);
  if (_closed) fail(DeviceErrorKind::state, kClosed);
  try {
    Task<DataPoints> op = runQueryStatus();
    DataPoints status = co_await std::move(op);
    co_return status;
  } catch (const std::exception& error) {
    log(std::string("lamp ") + _host + ": " + error.what());
    dropConnection();
    throw;
  }
}

Task<DataPoints> TuyaLocalClient::runSetDataPoints(DataPoints dps) {
  // Computed once the turn is held, so time spent in the queue does not count against the limit.
  const Millis deadline = _loop.now() + kTimeoutMs;
  Task<void> session = ensureSession(deadline);
  co_await std::move(session);
  if (_closed || _sessionKey.empty()) fail(DeviceErrorKind::socket, kClosed);
  DataPoints message = DataPoints::object();
  message["protocol"] = 5;
  message["t"] = _loop.wallNow() / 1000;
  message["data"] = DataPoints{{"dps", dps}};
  // The version header is part of the plaintext: it precedes the JSON inside the payload that
  // sendFrame encrypts.
  std::vector<std::uint8_t> payload = tuyaVersionHeader();
  const std::string text = message.dump();
  payload.insert(payload.end(), text.begin(), text.end());
  std::vector<std::uint8_t> key = _sessionKey;
  Task<void> sending = sendFrame(13, std::move(payload), std::move(key), deadline);
  co_await std::move(sending);
  // The write is sent once; each round then queries the status until it matches. Statuses are not
  // merged between rounds: if 20 and 22 were written and a status holds only 20, the round fails
  // and another query follows after kPollMs.
  while (true) {
    Task<DataPoints> reading = readStatus(deadline);
    DataPoints status = co_await std::move(reading);
    bool all = true;
    for (const auto& [dp, value] : dps.items()) {
      // contains() comes first because operator[] on a non-const object would insert a null for a
      // missing key. The comparison is by JSON type and value, so 1 does not match true or "1".
      if (!status.contains(dp) || status[dp] != value) {
        all = false;
        break;
      }
    }
    if (all) co_return status;
    if (_closed) fail(DeviceErrorKind::socket, kClosed);
    if (_loop.now() >= deadline) fail(DeviceErrorKind::timeout, kNotConfirmed);
    SleepAwaiter pause = sleepFor(_loop, kPollMs);
    co_await pause;
  }
}

Task<DataPoints> TuyaLocalClient::runQueryStatus() {
  const Millis deadline = _loop.now() + kTimeoutMs;
  Task<void> session = ensureSession(deadline);
  co_await std::move(session);
  Task<DataPoints> reading = readStatus(deadline);
  DataPoints status = co_await std::move(reading);
  co_return status;
}

Task<void> TuyaLocalClient::ensureSession(Millis deadline) {
  // Both are required: a socket without a session key means that the handshake did not finish.
  if (_socket && !_sessionKey.empty()) co_return;
  const Millis left = remainingUntil(deadline);
  // The attempt runs on its own so that close() can end the wait for it; a connection that
  // arrives after that is closed at once.
  auto outcome = std::make_shared<OneShot<TcpConnectResult>>(_loop);
  _connecting = outcome;
  std::shared_ptr<TcpConnector> connector = _connector;
  detail::runDetached(connector->connect(_host, _options.port, left),
                      [outcome, connector](std::optional<TcpConnectResult> result, std::exception_ptr error) {
                        // An exception becomes a result without a connection, so the waiting code
                        // has a single failure path.
                        TcpConnectResult value = result ? std::move(*result) : TcpConnectResult{};
                        if (error) value.error = describeException(error);
                        if (outcome->isSettled()) {
                          if (value.connection) value.connection->close();
                          return;
                        }
                        outcome->settle(std::move(value));
                      });
  Task<TcpConnectResult> waiting = outcome->take();
  TcpConnectResult connected = co_await std::move(waiting);
  if (_connecting == outcome) _connecting.reset();
  // close() can also run after the attempt has settled but before this coroutine resumes. The
  // connection then belongs to nobody else and must be closed here.
  if (_closed) {
    if (connected.connection) connected.connection->close();
    fail(DeviceErrorKind::state, kClosed);
  }
  if (!connected.connection) {
    log("lamp " + _host + " unreachable: " + connected.error);
    if (connected.timedOut) fail(DeviceErrorKind::timeout, kNotConfirmed);
    fail(DeviceErrorKind::socket, kPeerClosed);
  }
  _socket = std::move(connected.connection);
  _receiveBuffer.clear();
  _sequence = 1;

  // The handshake runs under the local key. Command 3 carries our nonce, command 4 brings the
  // lamp's nonce and proof, and command 5 returns our proof.
  std::vector<std::uint8_t> localNonce = random(16);
  std::vector<std::uint8_t> key = _localKey;
  std::vector<std::uint8_t> start = localNonce;
  Task<void> sending = sendFrame(3, std::move(start), std::move(key), deadline);
  co_await std::move(sending);
  std::vector<std::uint8_t> readKey = _localKey;
  Task<Packet> reading = readPacket(std::move(readKey), deadline);
  Packet reply = co_await std::move(reading);
  // The 48 bytes are a 16-byte nonce followed by a 32-byte HMAC-SHA256. Checking the size first
  // keeps the two spans below within the payload.
  if (reply.command != 4 || reply.payload.size() != 48) {
    fail(DeviceErrorKind::format, "Resposta de autenticação Tuya inválida.");
  }
  const std::span<const std::uint8_t> lampNonce(reply.payload.data(), 16);
  const std::span<const std::uint8_t> lampProof(reply.payload.data() + 16, 32);
  // The lamp shows that it holds the local key by returning the HMAC of our nonce. The comparison
  // takes constant time so that its duration does not reveal how many bytes matched.
  const auto expected = hmacSha256(_localKey, localNonce);
  if (!constantTimeEqual(expected, lampProof)) fail(DeviceErrorKind::format, "A autenticação da lâmpada foi rejeitada.");

  const auto proof = hmacSha256(_localKey, lampNonce);
  std::vector<std::uint8_t> finish(proof.begin(), proof.end());
  std::vector<std::uint8_t> finishKey = _localKey;
  Task<void> finishing = sendFrame(5, std::move(finish), std::move(finishKey), deadline);
  co_await std::move(finishing);

  // The session key is the XOR of both nonces, encrypted with AES-GCM under the local key, with
  // the first 12 bytes of our nonce as the IV. For one byte, 0x5A and 0x0F mix to 0x55. Only the
  // 16-byte ciphertext is kept.
  std::vector<std::uint8_t> mixed(16);
  for (std::size_t i = 0; i < 16; ++i) mixed[i] = static_cast<std::uint8_t>(localNonce[i] ^ lampNonce[i]);
  const std::span<const std::uint8_t> sessionNonce(localNonce.data(), 12);
  GcmSealed sealed = aesGcmEncrypt(_localKey, sessionNonce, mixed, {});
  wipe(mixed);
  wipe(localNonce);
  // Throws if the client was closed or time ran out. It stands before the assignment because a
  // non-empty _sessionKey is what marks the session as ready.
  remainingUntil(deadline);
  _sessionKey = std::move(sealed.ciphertext);
  log("lamp " + _host + ": session negotiated");
}

Task<void> TuyaLocalClient::sendFrame(std::uint32_t command, std::vector<std::uint8_t> payload,
                                      std::vector<std::uint8_t> key, Millis deadline) {
  // The number is used up even if the send fails later; ensureSession restarts it at 1 for each
  // new connection.
  const std::uint32_t sequence = _sequence++;
  // A new nonce for every frame, because AES-GCM loses its protection when a nonce repeats under
  // the same key.
  const std::vector<std::uint8_t> nonce = random(12);
  std::vector<std::uint8_t> frame = encodeTuyaFrame(sequence, command, payload, key, nonce);
  wipe(key);
  if (!_socket || _closed) fail(DeviceErrorKind::state, kClosed);
  const Millis left = remainingUntil(deadline);
  Task<bool> writing = _socket->write(std::move(frame), left);
  const bool written = co_await std::move(writing);
  if (_closed) fail(DeviceErrorKind::socket, kClosed);
  if (!written) {
    // write() reports only success or failure, so the clock decides whether this counts as a
    // timeout or as a connection closed by the lamp.
    if (_loop.now() >= deadline) fail(DeviceErrorKind::timeout, kNotConfirmed);
    fail(DeviceErrorKind::socket, kPeerClosed);
  }
}

Task<TuyaLocalClient::Packet> TuyaLocalClient::readPacket(std::vector<std::uint8_t> key, Millis deadline) {
  while (!_closed) {
    if (_loop.now() >= deadline) fail(DeviceErrorKind::timeout, kNotConfirmed);
    // The buffer is tried before the socket because one read can bring several frames or just part
    // of one. If no complete frame is there yet, the loop goes on to read more.
    TuyaFrameParse parsed = parseTuyaFrame(_receiveBuffer, key);
    if (parsed.status == TuyaFrameParse::Status::error) {
      wipe(key);
      throw DeviceError(DeviceErrorKind::format, parsed.error);
    }
    if (parsed.status == TuyaFrameParse::Status::frame) {
      wipe(key);
      // Removes only the frame just parsed. If 100 bytes are buffered and the frame took 60, the
      // other 40 stay for the next call.
      _receiveBuffer.erase(_receiveBuffer.begin(), _receiveBuffer.begin() + static_cast<std::ptrdiff_t>(parsed.consumed));
      remainingUntil(deadline);
      const auto& plain = parsed.plaintext;
      // The plaintext starts with four bytes that must all be zero. Any other value, or a shorter
      // plaintext, counts as a refusal; the caller receives only what follows them.
      if (plain.size() < 4 || plain[0] != 0 || plain[1] != 0 || plain[2] != 0 || plain[3] != 0) {
        fail(DeviceErrorKind::format, "A lâmpada rejeitou o comando Tuya.");
      }
      co_return Packet{parsed.command, std::vector<std::uint8_t>(plain.begin() + 4, plain.end())};
    }
    if (!_socket) fail(DeviceErrorKind::socket, kPeerClosed);
    const Millis left = remainingUntil(deadline);
    Task<TcpReadResult> reading = _socket->read(left);
    TcpReadResult chunk = co_await std::move(reading);
    if (_closed) fail(DeviceErrorKind::socket, kClosed);
    if (chunk.kind == TcpReadResult::Kind::timedOut || _loop.now() >= deadline) {
      fail(DeviceErrorKind::timeout, kNotConfirmed);
    }
    if (chunk.kind != TcpReadResult::Kind::data) fail(DeviceErrorKind::socket, kPeerClosed);
    // Tested before appending, so the buffer never grows beyond kTuyaMaxBuffered while a frame
    // stays incomplete.
    if (_receiveBuffer.size() + chunk.bytes.size() > kTuyaMaxBuffered) {
      fail(DeviceErrorKind::format, "Resposta Tuya excedeu o limite.");
    }
    _receiveBuffer.insert(_receiveBuffer.end(), chunk.bytes.begin(), chunk.bytes.end());
  }
  wipe(key);
  fail(DeviceErrorKind::socket, kClosed);
}

Task<DataPoints> TuyaLocalClient::readStatus(Millis deadline) {
  if (_closed || _sessionKey.empty()) fail(DeviceErrorKind::socket, kClosed);
  std::vector<std::uint8_t> key = _sessionKey;
  std::vector<std::uint8_t> query = {'{', '}'};
  // key is passed as a copy, which sendFrame wipes; the local one is still needed for the reads
  // below.
  Task<void> sending = sendFrame(16, std::move(query), key, deadline);
  co_await std::move(sending);
  while (!_closed) {
    if (_loop.now() >= deadline) fail(DeviceErrorKind::timeout, kNotConfirmed);
    std::vector<std::uint8_t> readKey = _sessionKey.empty() ? key : _sessionKey;
    Task<Packet> reading = readPacket(std::move(readKey), deadline);
    Packet packet = co_await std::move(reading);
    // Other packets, such as an answer to an earlier write, may arrive first and are skipped. The
    // deadline bounds how long this can go on.
    if ((packet.command != 8 && packet.command != 16) || packet.payload.empty()) continue;
    std::span<const std::uint8_t> body(packet.payload);
    // A body may start with a 15-byte version prefix, recognised by "3.5", which has to go before
    // the JSON is parsed.
    if (body.size() >= 15 && body[0] == '3' && body[1] == '.' && body[2] == '5') body = body.subspan(15);
    const std::string text(body.begin(), body.end());
    DataPoints parsed;
    if (!utf8::isValid(text)) fail(DeviceErrorKind::format, "Estado Tuya inválido.");
    // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
    // and so ends in the same format error.
    parsed = DataPoints::parse(text, nullptr, false);
    if (!parsed.is_object()) fail(DeviceErrorKind::format, "Estado Tuya inválido.");
    const DataPoints* dps = nullptr;
    // The data points may be at the top level or nested under "data". An object with neither is
    // not an error: the loop waits for the next packet.
    if (parsed.contains("dps")) {
      dps = &parsed["dps"];
    } else if (parsed.contains("data") && parsed["data"].is_object() && parsed["data"].contains("dps")) {
      dps = &parsed["data"]["dps"];
    }
    if (dps && dps->is_object()) {
      wipe(key);
      co_return *dps;
    }
  }
  wipe(key);
  fail(DeviceErrorKind::socket, kClosed);
}

}  // namespace corvane
