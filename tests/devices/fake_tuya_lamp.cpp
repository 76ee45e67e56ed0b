/*
 * Plays a lamp in memory: FakeTuyaLamp decodes client frames and returns reply chunks, and a
 * connection carries those chunks to the reader through the loop. A client opens a session with
 * command 3, proves itself with command 5, then sends controls with 13 and queries with 16. A
 * control is only stored; a later query moves it into the status. Link holds the receiving side in
 * shared ownership, because posted answers and suspended reads can outlast the connection object.
 */
#include "tests/devices/fake_tuya_lamp.h"

#include "app/devices/tuya_crypto.h"
#include "app/devices/tuya_packet.h"
#include "base/async.h"

namespace corvane {

// The nonce needs at least 16 bytes, since the session key mixes that many.
FakeTuyaLamp::FakeTuyaLamp(std::string localKey, std::vector<std::uint8_t> lampNonce)
    : _localKey(localKey.begin(), localKey.end()), _lampNonce(std::move(lampNonce)) {}

std::vector<std::uint8_t> FakeTuyaLamp::frame(std::uint32_t command, std::vector<std::uint8_t> plaintext,
                                              const std::vector<std::uint8_t>& key) {
  // With a fixed nonce a frame depends only on its sequence, command, text and key. The sequence
  // rises with each frame and is not reset by a new session.
  const std::vector<std::uint8_t> nonce(12, 0x5A);
  return encodeTuyaFrame(_sequence++, command, plaintext, key, nonce);
}

// Works on a byte stream: one write may hold several frames or part of one. An incomplete frame
// stays in _buffer until a later write completes it.
std::vector<std::vector<std::uint8_t>> FakeTuyaLamp::receive(const std::vector<std::uint8_t>& bytes) {
  rawReceived.push_back(bytes);
  _buffer.insert(_buffer.end(), bytes.begin(), bytes.end());
  std::vector<std::vector<std::uint8_t>> out;
  while (true) {
    // Chosen again on each pass, because handling command 3 clears the session key and command 5
    // sets it, and the next frame may already be in the buffer.
    const auto& key = _sessionKey.empty() ? _localKey : _sessionKey;
    TuyaFrameParse parsed = parseTuyaFrame(_buffer, key, 28);
    if (parsed.status == TuyaFrameParse::Status::error && !_sessionKey.empty()) {
      parsed = parseTuyaFrame(_buffer, _localKey, 28);  // a new session starts under the local key
    }
    if (parsed.status != TuyaFrameParse::Status::frame) break;
    _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<std::ptrdiff_t>(parsed.consumed));
    // Noted before handling, so commands that a silent lamp ignores are listed too.
    receivedCommands.push_back(parsed.command);
    for (auto& chunk : handle(parsed.command, parsed.plaintext)) out.push_back(std::move(chunk));
  }
  return out;
}

std::vector<std::vector<std::uint8_t>> FakeTuyaLamp::handle(std::uint32_t command,
                                                            const std::vector<std::uint8_t>& payload) {
  using M = Misbehaviour;
  if (misbehaviour == M::silent) return {};
  if (misbehaviour == M::garbage) return {std::vector<std::uint8_t>(40, 0xEE)};
  // The four-byte return code that leads a reply, where zero means success.
  std::vector<std::uint8_t> ok = {0, 0, 0, 0};
  if (command == 3) {
    _clientNonce = payload;
    // From here until the proof arrives, frames are read under the local key again.
    _sessionKey.clear();
    // Proves knowledge of the local key by signing the client's nonce. With a 16-byte lamp nonce
    // the reply is 4 + 16 + 32 = 52 bytes.
    const auto proof = hmacSha256(_localKey, _clientNonce);
    std::vector<std::uint8_t> reply = ok;
    reply.insert(reply.end(), _lampNonce.begin(), _lampNonce.end());
    reply.insert(reply.end(), proof.begin(), proof.end());
    // These three change the plaintext before it is sealed, so the frame still decodes and only
    // its content is wrong. The two cases further down damage the finished frame instead.
    if (misbehaviour == M::badProof) reply.back() ^= 1;
    if (misbehaviour == M::shortReply) reply.pop_back();
    if (misbehaviour == M::longReply) reply.push_back(0);
    std::vector<std::uint8_t> f = frame(4, reply, _localKey);
    if (misbehaviour == M::closeMidFrame) {
      f.resize(f.size() / 2);
      hangUp = true;
    }
    if (misbehaviour == M::hugeLength) {
      // Overwrites the length field. Read big-endian, 00 01 00 00 is 65536.
      f[14] = 0x00;
      f[15] = 0x01;
      f[16] = 0x00;
      f[17] = 0x00;
    }
    return {f};
  }
  if (command == 5) {
    const auto expected = hmacSha256(_localKey, _lampNonce);
    // A wrong proof gets no reply: the lamp only asks for the connection to be closed.
    if (!constantTimeEqual(expected, payload)) {
      hangUp = true;
      return {};
    }
    std::vector<std::uint8_t> mixed(16);
    // The client must derive the same key: XOR both nonces, then encrypt the 16 bytes under the
    // local key with the first 12 bytes of the client nonce. Only the ciphertext is kept, not the
    // tag.
    for (int i = 0; i < 16; ++i) mixed[i] = _clientNonce[i] ^ _lampNonce[i];
    const std::vector<std::uint8_t> nonce(_clientNonce.begin(), _clientNonce.begin() + 12);
    _sessionKey = aesGcmEncrypt(_localKey, nonce, mixed, {}).ciphertext;
    ++sessions;
    return {};
  }
  if (command == 13) {
    // The JSON starts after a 15-byte header, so the payload must be at least that long.
    const std::string text(payload.begin() + 15, payload.end());
    controlMessages.push_back(text);
    // The text is already recorded, but nothing becomes pending, so the status stays as it was.
    if (misbehaviour == M::rejectControl) return {frame(13, {0, 0, 0, 1}, _sessionKey)};
    // Replaces values that no query has applied yet; they are not merged.
    _pending = nlohmann::ordered_json::parse(text)["data"]["dps"];
    controlDps.push_back(_pending);
    controlTimes.push_back(clock());
    _queriesSinceControl = 0;
    return {};
  }
  if (command == 16) {
    // Counts only while a control is pending. With queriesBeforeApplied at 2, the first two
    // queries see counts 0 and 1 and report the old status, and the third sees 2 and applies the
    // new values.
    if (!_pending.is_null() && _queriesSinceControl++ >= queriesBeforeApplied) {
      for (const auto& [k, v] : _pending.items()) status[k] = v;
      _pending = nullptr;
    }
    nlohmann::ordered_json body = wrapStatusInData ? nlohmann::ordered_json{{"data", {{"dps", status}}}}
                                                   : nlohmann::ordered_json{{"dps", status}};
    std::vector<std::uint8_t> reply = ok;
    if (statusWithVersionHeader) {
      const auto header = tuyaVersionHeader();
      reply.insert(reply.end(), header.begin(), header.end());
    }
    const std::string text = body.dump();
    reply.insert(reply.end(), text.begin(), text.end());
    return {frame(16, reply, _sessionKey)};
  }
  return {};
}

namespace {

// At most one read waits at a time, in `waiting`, with its time-out in `timer`.
struct Link {
  explicit Link(Loop& l) : loop(l) {}
  Loop& loop;
  std::deque<std::vector<std::uint8_t>> inbound;
  bool ended = false;
  std::shared_ptr<OneShot<TcpReadResult>> waiting;
  Timer timer;

  void wake() {
    // Does nothing unless a read waits and there is a chunk or an end to give it.
    if (!waiting || (inbound.empty() && !ended)) return;
    auto w = std::exchange(waiting, nullptr);
    timer.cancel();
    // Queued data goes out before the end of the stream, so a client still receives the half frame
    // sent ahead of a hang-up.
    if (!inbound.empty()) {
      TcpReadResult r{TcpReadResult::Kind::data, std::move(inbound.front()), {}};
      inbound.pop_front();
      w->settle(std::move(r));
    } else {
      w->settle(TcpReadResult{TcpReadResult::Kind::endOfStream, {}, {}});
    }
  }
};

class FakeLampConnection final : public TcpConnection {
 public:
  FakeLampConnection(Loop& loop, std::shared_ptr<FakeTuyaLamp> lamp, std::shared_ptr<int> open)
      : _link(std::make_shared<Link>(loop)), _lamp(std::move(lamp)), _open(std::move(open)) {
    ++*_open;
  }
  ~FakeLampConnection() override { close(); }

  Task<TcpReadResult> read(Millis timeout) override {
    // The local copy keeps the Link alive across the suspension, even if the connection is
    // destroyed meanwhile.
    std::shared_ptr<Link> link = _link;
    if (!link->inbound.empty()) {
      TcpReadResult r{TcpReadResult::Kind::data, std::move(link->inbound.front()), {}};
      link->inbound.pop_front();
      co_return r;
    }
    if (link->ended) co_return TcpReadResult{TcpReadResult::Kind::endOfStream, {}, {}};
    auto waiting = std::make_shared<OneShot<TcpReadResult>>(link->loop);
    link->waiting = waiting;
    // The timer is stored in the Link, so its callback holds only a weak reference and does not
    // keep the Link alive.
    std::weak_ptr<Link> weak = link;
    link->timer = link->loop.after(timeout, [weak] {
      auto l = weak.lock();
      if (!l || !l->waiting) return;
      std::exchange(l->waiting, nullptr)->settle(TcpReadResult{TcpReadResult::Kind::timedOut, {}, {}});
    });
    Task<TcpReadResult> result = waiting->take();
    TcpReadResult r = co_await std::move(result);
    co_return r;
  }

  Task<bool> write(std::vector<std::uint8_t> bytes, Millis) override {
    if (_link->ended) co_return false;
    // The lamp acts on the bytes at once, so tests see its records before the answer is delivered.
    auto chunks = _lamp->receive(bytes);
    std::shared_ptr<Link> link = _link;
    std::shared_ptr<FakeTuyaLamp> lamp = _lamp;
    // The answer arrives on a later loop step, as it would over a wire.
    link->loop.post([link, lamp, chunks = std::move(chunks)]() mutable {
      for (auto& c : chunks) link->inbound.push_back(std::move(c));
      // Checked after the chunks are queued, so they are read first. The flag is reset because
      // later connections share the same lamp.
      if (lamp->hangUp) {
        link->ended = true;
        lamp->hangUp = false;
      }
      link->wake();
    });
    co_return true;
  }

  void close() override {
    _link->ended = true;
    // The exchange makes the count drop once, even when close() is called and the destructor then
    // calls it again.
    if (std::exchange(_counted, false)) --*_open;
    _link->inbound.clear();
    _link->wake();
  }

 private:
  std::shared_ptr<Link> _link;
  std::shared_ptr<FakeTuyaLamp> _lamp;
  std::shared_ptr<int> _open;
  bool _counted = true;
};

}  // namespace

Task<TcpConnectResult> FakeLampConnector::connect(std::string host, std::uint16_t, Millis timeout) {
  // Noted before the outcome is chosen, so refused and timed-out attempts count too. neverAnswer
  // wins over refuse and uses up the whole timeout on the loop.
  hosts.push_back(host);
  if (neverAnswer) {
    SleepAwaiter waiting = sleepFor(_loop, timeout);
    co_await waiting;
    co_return TcpConnectResult{nullptr, true, "connect timed out"};
  }
  if (refuse) co_return TcpConnectResult{nullptr, false, "connection refused"};
  co_return TcpConnectResult{std::make_unique<FakeLampConnection>(_loop, _lamp, _open), false, {}};
}

}  // namespace corvane
