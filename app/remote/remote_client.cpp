/*
 * Runs the client end of an encrypted WebSocket session and restores it after a lost connection.
 * connect() opens an Attempt: authHello goes out, the host's authChallenge is answered with
 * authProof, and the host's encrypted ack makes the state connected and starts the heartbeat.
 * Received text passes through a queue in the attempt that drain() empties one frame at a time.
 * Trouble ends in failAttempt(), which stops until the next connect(), or in dropAttempt(), which
 * schedules a reconnect. Callbacks and resumed coroutines check _generation, _attempt and _alive
 * first, because a newer connection or the destructor may have overtaken them.
 */
#include "app/remote/remote_client.h"

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "app/remote/remote_text.h"
#include "base/async.h"

namespace corvane {

namespace {

// Reasons from the host that end the remote instead of leading to a retry. Membership is not the
// last word: handleClearError retries duplicate_client_id before it asks here, while handleMessage
// treats the same reason inside the session as fatal. The local handshake timer does not consult
// this set.
bool isFatalReason(const std::string& reason) {
  static const std::set<std::string> fatal = {"auth_required",   "incompatible_version", "invalid_client_id",
                                              "duplicate_client_id", "invalid_pairing",  "pairing_expired",
                                              "device_revoked",  "invalid_credential",   "pairing_failed",
                                              "security_error",  "handshake_timeout"};
  return fatal.count(reason) > 0;
}

}  // namespace

std::string remoteConnectionStateText(RemoteConnectionState state) {
  // The order must match the enum, because the value is used as the index: connected is 3 and
  // picks the fourth name. A new state needs its name at the same position here.
  static const char* names[] = {"idle", "connecting", "authenticating", "connected", "reconnecting", "failed"};
  return std::string("RemoteConnectionState.") + names[static_cast<int>(state)];
}

// Leaves deviceId empty, so the hello of a pairing carries none; the host names the device in its
// challenge and its ack.
RemoteAuth RemoteAuth::pair(std::string deviceName, std::string pairingToken) {
  RemoteAuth auth;
  auth.mode = "pair";
  auth.deviceName = std::move(deviceName);
  auth.pairingToken = std::move(pairingToken);
  return auth;
}

// After a pairing, handleAck passes the pairing token in as deviceSecret, so both modes derive
// their key from the same text.
RemoteAuth RemoteAuth::resume(std::string deviceId, std::string deviceName, std::string deviceSecret) {
  RemoteAuth auth;
  auth.mode = "resume";
  auth.deviceId = std::move(deviceId);
  auth.deviceName = std::move(deviceName);
  auth.deviceSecret = std::move(deviceSecret);
  return auth;
}

// The counter is raised before use: prefix "cmd" at time 5000 gives "cmd-5000-1", and a second
// call in the same tick gives "cmd-5000-2". The counter starts over with the process, so across
// runs only the time part tells ids apart.
std::string makeRemoteCommandId(const std::string& prefix, Millis wallNow) {
  static std::atomic<std::uint64_t> counter{0};
  return prefix + "-" + std::to_string(wallNow) + "-" + std::to_string(++counter);
}

// Everything that belongs to a single connection try. A reconnect builds a new one, so keys,
// nonce, queue and revision never carry over from the old connection.
struct RemoteClient::Attempt {
  std::uint64_t generation = 0;
  std::string host;
  RemoteAuth auth;
  std::shared_ptr<WebSocketConnection> channel;
  X25519KeyPair keyPair;
  Bytes clientNonce;
  Timer handshakeTimer;
  std::optional<SecureSession> session;
  // Received frames in order; an empty entry is the end of the stream.
  std::deque<std::optional<std::string>> inbox;
  // Kept apart from the inbox entry that marks the end; drain() reads it when it reaches that
  // entry. An empty text means the stream ended without an error to report.
  std::string endError;
  // True while a drain() coroutine owns the inbox, so that a second one is not started.
  bool draining = false;
  // Highest revision accepted on this connection; handleMessage drops anything not above it.
  std::int64_t lastRevision = 0;
  bool ackInProgress = false;
  // Set once the host has proved that it knows the shared secret. failAttempt uses it to tell a
  // wrong machine at a resolved address from a real failure of the host.
  bool serverVerified = false;
  bool closed = false;
  // Loop time of the last frame that decrypted properly; the heartbeat and onAppResumed measure
  // silence from it.
  Millis lastSeen = 0;
};

// The client id is drawn once per object and stays the same over reconnects, and it is part of the
// transcript both proofs cover.
RemoteClient::RemoteClient(Loop& loop, std::shared_ptr<WebSocketFactory> sockets, RemoteClientOptions options)
    : _loop(loop), _sockets(std::move(sockets)), _options(options), _clientId(RemoteCrypto::randomUuid4()) {}

// Timers, socket handlers and coroutines hold only a weak_ptr to _alive. Once that member is
// destroyed their lock() comes back empty and they return without touching the client.
RemoteClient::~RemoteClient() {
  *_alive = false;
  teardown();
}

void RemoteClient::setState(RemoteConnectionState state) {
  _state = state;
  _listeners.notify();
}

// The test to repeat after each wait and in each callback. An attempt counts only while it is the
// one in _attempt, no newer generation has begun and it has not been closed.
bool RemoteClient::isCurrent(const std::shared_ptr<Attempt>& attempt) const {
  return attempt && attempt == _attempt && attempt->generation == _generation && !attempt->closed;
}

void RemoteClient::teardown() {
  _reconnectTimer.cancel();
  stopHeartbeat();
  // _attempt is emptied before the close, so anything that runs during the close already finds no
  // current attempt.
  if (auto attempt = std::exchange(_attempt, nullptr)) closeAttempt(*attempt);
}

Task<void> RemoteClient::connect(RemoteAuth auth, std::string host, std::uint16_t port) {
  // Raised before teardown, so that callbacks and coroutines of the previous connection are stale
  // from here on, including a reconnect() still waiting for its resolver.
  ++_generation;
  std::uint64_t generation = _generation;
  _host = host;
  _port = port;
  _auth = std::move(auth);
  _lastError.reset();
  _stopped = false;
  _fatal = false;
  _wasConnected = false;
  _retries = 0;
  teardown();
  // Skipped if another connect, disconnect or dispose took over during the teardown.
  if (generation == _generation) openAttempt(generation, std::move(host));
  co_return;
}

// The new generation and _stopped are set before listeners hear of idle, so work still pending for
// the old connection cannot start a reconnect.
Task<void> RemoteClient::disconnect() {
  ++_generation;
  _stopped = true;
  setState(RemoteConnectionState::idle);
  teardown();
  co_return;
}

void RemoteClient::dispose() {
  ++_generation;
  _stopped = true;
  // Written directly rather than through setState, so listeners are not notified during disposal.
  _state = RemoteConnectionState::idle;
  teardown();
  _disposed = true;
  _messages.clear();
  _listeners.clear();
}

// Expects _auth and _port to be set: connect() fills them and reconnect() checks them. An
// exception during the setup counts as a lost connection and is retried, not as a fatal one.
void RemoteClient::openAttempt(std::uint64_t generation, std::string host) {
  setState(RemoteConnectionState::connecting);
  auto attempt = std::make_shared<Attempt>();
  try {
    attempt->generation = generation;
    attempt->host = host;
    attempt->auth = *_auth;
    attempt->keyPair = X25519KeyPair::generate();
    attempt->clientNonce = RemoteCrypto::randomBytes(32);
    attempt->lastSeen = _loop.now();
    std::string uri = "ws://" + host + ":" + std::to_string(*_port);
    WebSocketLimits limits;
    attempt->channel = _sockets->connect(uri, _options.connectTimeoutMs, limits);
    if (!attempt->channel) throw std::runtime_error("connection could not be made");
    // Must be in place before the handlers are set, since each of them returns at once unless
    // isCurrent() holds.
    _attempt = attempt;
    setState(RemoteConnectionState::authenticating);
    // The channel keeps the handlers and the attempt keeps the channel, so a shared_ptr captured
    // here would form a cycle and the attempt would never be freed.
    std::weak_ptr<Attempt> weak = attempt;
    std::weak_ptr<bool> alive = _alive;
    WebSocketConnection::Handlers handlers;
    // First step of the handshake. The nonce and public key sent here go into the transcript again
    // in handleChallenge, so they must stay unchanged until then.
    handlers.opened = [this, weak, alive] {
      auto a = weak.lock();
      if (!alive.lock() || !a || !isCurrent(a)) return;
      Json hello = Json::object();
      hello["version"] = kRemoteProtocolVersion;
      hello["mode"] = a->auth.mode;
      hello["clientId"] = _clientId;
      hello["deviceName"] = a->auth.deviceName;
      if (a->auth.deviceId) hello["deviceId"] = *a->auth.deviceId;
      hello["clientNonce"] = RemoteCrypto::base64UrlEncode(a->clientNonce);
      hello["clientPublicKey"] = RemoteCrypto::base64UrlEncode(a->keyPair.publicKey());
      a->channel->sendText(encodeClearFrame("authHello", hello));
    };
    handlers.text = [this, weak, alive](std::string text) {
      auto a = weak.lock();
      if (alive.lock() && a && isCurrent(a)) enqueueFrame(a, std::move(text));
    };
    // The protocol is text only, so a binary frame ends the attempt at once without waiting in the
    // queue.
    handlers.binary = [this, weak, alive] {
      auto a = weak.lock();
      if (alive.lock() && a && isCurrent(a)) failAttempt(a, "security_error");
    };
    handlers.closed = [this, weak, alive](std::string error) {
      auto a = weak.lock();
      if (!alive.lock() || !a || !isCurrent(a)) return;
      // The end of the stream waits behind the frames already received.
      a->endError = error;
      a->inbox.push_back(std::nullopt);
      // The empty entry has just been queued by hand; this call with no text adds nothing and only
      // starts drain() if it is not running.
      enqueueFrame(a, std::nullopt);
    };
    attempt->channel->setHandlers(std::move(handlers));
    // Covers opening the socket as well as the handshake, because the state is already
    // authenticating. A resume is retried after the timeout, while a pairing fails and waits for a
    // new connect().
    attempt->handshakeTimer = _loop.after(_options.handshakeTimeoutMs, [this, weak, alive] {
      auto a = weak.lock();
      if (!alive.lock() || !a || !isCurrent(a) || _state != RemoteConnectionState::authenticating) return;
      if (a->auth.mode == "resume")
        dropAttempt(a, std::string("handshake_timeout"));
      else
        failAttempt(a, "handshake_timeout");
    });
  } catch (const std::exception& e) {
    if (_attempt == attempt) _attempt.reset();
    closeAttempt(*attempt);
    // A newer generation has its own attempt and state, so an error from this one must not
    // overwrite them.
    if (generation == _generation) {
      _lastError = e.what();
      setState(RemoteConnectionState::reconnecting);
      scheduleReconnect(generation);
    }
  }
}

// Queues a frame and makes sure exactly one drain() is running. While handleAck waits for storage,
// later frames only pile up in the inbox and keep their order.
void RemoteClient::enqueueFrame(const std::shared_ptr<Attempt>& attempt, std::optional<std::string> text) {
  if (text) attempt->inbox.push_back(std::move(text));
  if (!attempt->draining) {
    attempt->draining = true;
    spawn(drain(attempt));
  }
}

Task<void> RemoteClient::drain(std::shared_ptr<Attempt> attempt) {
  std::weak_ptr<bool> alive = _alive;
  // Checked anew for each frame, because handling one may close the attempt or wait long enough
  // for the client to be destroyed. _alive comes first, since isCurrent() reads members.
  while (alive.lock() && isCurrent(attempt) && !attempt->inbox.empty()) {
    std::optional<std::string> text = std::move(attempt->inbox.front());
    attempt->inbox.pop_front();
    if (!text) {
      std::optional<std::string> error;
      if (!attempt->endError.empty()) error = attempt->endError;
      dropAttempt(attempt, error);
      break;
    }
    Task<void> handling = handleFrame(attempt, std::move(*text));
    co_await std::move(handling);
  }
  attempt->draining = false;
}

// The session decides how a frame is read: without one it must be a clear error or the challenge,
// with one it must decrypt. The size limit comes before any parsing; with the default of 65536, a
// text of 65537 units ends the attempt.
Task<void> RemoteClient::handleFrame(std::shared_ptr<Attempt> attempt, std::string text) {
  if (utf16Units(text) > _options.maxFrameUnits) co_return failAttempt(attempt, "security_error");
  if (attempt->session) {
    SecureOpenResult opened = attempt->session->decrypt(text);
    if (!opened.message) {
      // Until the host's acknowledgement the host may still refuse the proof in clear
      // (a used token, a failed store); that reason is what the user needs to see.
      auto clear = _state == RemoteConnectionState::authenticating ? RemoteMessage::tryParse(text) : std::nullopt;
      if (clear && clear->type == "error") co_return handleClearError(attempt, *clear);
      co_return failAttempt(attempt, "security_error");
    }
    // Moved forward only after a successful decrypt, so clear or forged text does not count as a
    // sign of life.
    attempt->lastSeen = _loop.now();
    if (opened.message->type == "ack" && _state == RemoteConnectionState::authenticating) {
      if (attempt->ackInProgress) co_return;
      Task<void> acking = handleAck(attempt, std::move(*opened.message));
      co_await std::move(acking);
      // Nothing of the client is used after the wait, because it may be gone by then.
      co_return;
    }
    handleMessage(attempt, std::move(*opened.message));
    co_return;
  }
  auto parsed = RemoteMessage::tryParse(text);
  if (parsed && parsed->type == "error") co_return handleClearError(attempt, *parsed);
  handleChallenge(attempt, text);
}

void RemoteClient::handleClearError(const std::shared_ptr<Attempt>& attempt, const RemoteMessage& message) {
  // A missing reason becomes "erro", which is not in the fatal set: it is recorded as the last
  // error and the attempt goes on.
  std::string reason = textField(message.payload, "reason").value_or("erro");
  _lastError = reason;
  // Before a session the error is unauthenticated: anyone on the network could have sent
  // it. It never deletes the credential, and a clash of client ids (which a spoofed hello
  // can cause) is retried instead of ending the remote.
  if (reason == "duplicate_client_id") return dropAttempt(attempt, reason);
  if (isFatalReason(reason)) failAttempt(attempt, reason);
}

// Checks the host's proof, derives the session and answers with the client's own proof. Any
// missing or wrongly sized field ends the attempt before a key is used.
void RemoteClient::handleChallenge(const std::shared_ptr<Attempt>& attempt, const std::string& text) {
  auto payload = parseClearFrame(text, "authChallenge");
  if (!payload || !payload->contains("version") || (*payload)["version"] != kRemoteProtocolVersion)
    return failAttempt(attempt, "security_error");
  auto field = [&](const char* key) { return payload->contains(key) ? (*payload)[key] : Json(); };
  auto sessionId = RemoteCrypto::decodeBytes(field("sessionId"), 16);
  auto serverNonce = RemoteCrypto::decodeBytes(field("serverNonce"), 32);
  auto serverPublicKey = RemoteCrypto::decodeBytes(field("serverPublicKey"), 32);
  auto serverProof = RemoteCrypto::decodeBytes(field("serverProof"), 32);
  auto deviceId = textField(*payload, "deviceId");
  auto deviceName = textField(*payload, "deviceName");
  if (!sessionId || !serverNonce || !serverPublicKey || !serverProof || !deviceId || deviceId->empty() || !deviceName)
    return failAttempt(attempt, "security_error");
  const RemoteAuth& auth = attempt->auth;
  // A resume must be answered for the very device it named. An empty auth.deviceId also compares
  // as unequal and is refused.
  if (auth.mode == "resume" && auth.deviceId != *deviceId) return failAttempt(attempt, "security_error");
  const auto& secret = auth.mode == "pair" ? auth.pairingToken : auth.deviceSecret;
  if (!secret || secret->empty()) return failAttempt(attempt, "invalid_credential");
  try {
    Bytes psk = RemoteCrypto::sha256OfText(*secret);
    Bytes transcript = RemoteCrypto::buildTranscript(auth.mode, _clientId, *deviceId, *deviceName, attempt->clientNonce,
                                                     attempt->keyPair.publicKey(), *serverNonce, *serverPublicKey,
                                                     *sessionId);
    // The host has to prove itself first: until this holds, no shared secret is computed and no
    // client proof is sent. The transcript covers both nonces, both public keys and the names, so
    // a change to any of them on the way makes the proofs differ.
    if (!RemoteCrypto::constantTimeEquals(RemoteCrypto::computeProof(psk, serverProofLabel, transcript), *serverProof)) {
      attempt->keyPair.wipe();
      return failAttempt(attempt, "security_error");
    }
    attempt->serverVerified = true;
    Bytes shared = attempt->keyPair.sharedSecret(*serverPublicKey);
    // The private key has done its work once the shared secret exists, so it is erased now and not
    // when the attempt closes.
    attempt->keyPair.wipe();
    attempt->session.emplace(SecureSession::derive(true, psk, *sessionId, shared, transcript));
    RemoteCrypto::wipe(shared);
    Json proof = Json::object();
    proof["sessionId"] = RemoteCrypto::base64UrlEncode(*sessionId);
    proof["clientProof"] = RemoteCrypto::base64UrlEncode(RemoteCrypto::computeProof(psk, clientProofLabel, transcript));
    RemoteCrypto::wipe(psk);
    // The session already exists at this point, so the host's next frame is read as an encrypted
    // one.
    attempt->channel->sendText(encodeClearFrame("authProof", proof));
  } catch (...) {
    attempt->keyPair.wipe();
    failAttempt(attempt, "security_error");
  }
}

// Finishes the handshake: stores the pairing, then the host, and only then reports connected. Both
// hooks may suspend, so after each one _alive and isCurrent() are checked before any member is
// changed. The handshake timer keeps running meanwhile and may end the attempt during a slow
// store.
Task<void> RemoteClient::handleAck(std::shared_ptr<Attempt> attempt, RemoteMessage message) {
  std::weak_ptr<bool> alive = _alive;
  attempt->ackInProgress = true;
  auto deviceId = textField(message.payload, "deviceId");
  if (!deviceId || deviceId->empty()) {
    attempt->ackInProgress = false;
    co_return failAttempt(attempt, "security_error");
  }
  std::string deviceName = textField(message.payload, "deviceName").value_or(attempt->auth.deviceName);
  if (attempt->auth.mode == "pair") {
    if (!attempt->auth.pairingToken || attempt->auth.pairingToken->empty()) {
      attempt->ackInProgress = false;
      co_return failAttempt(attempt, "security_error");
    }
    std::string token = *attempt->auth.pairingToken;
    bool persisted = true;
    if (persistPairing) {
      try {
        Task<void> persisting = persistPairing(*deviceId, token, deviceName);
        co_await std::move(persisting);
      } catch (...) {
        persisted = false;
      }
    }
    if (!alive.lock()) co_return;
    attempt->ackInProgress = false;
    if (!isCurrent(attempt)) co_return;
    // Without a stored credential the device could not resume later, so the pairing ends as failed
    // even though the host accepted it.
    if (!persisted) {
      _lastError = "pairing_persist_failed";
      _fatal = true;
      retire(attempt);
      setState(RemoteConnectionState::failed);
      co_return;
    }
    // From here on reconnects resume instead of pairing, with the token as the device secret.
    // attempt->auth stays in pair mode for the rest of this connection.
    _auth = RemoteAuth::resume(*deviceId, deviceName, token);
    attempt->ackInProgress = true;
  }
  bool saved = true;
  if (saveHost) {
    try {
      Task<void> saving = saveHost(attempt->host, *_port);
      co_await std::move(saving);
    } catch (...) {
      saved = false;
    }
  }
  if (!alive.lock()) co_return;
  attempt->ackInProgress = false;
  if (!isCurrent(attempt)) co_return;
  if (!saved) co_return failAttempt(attempt, "host_persist_failed");
  // An address from hostResolver replaces the saved host only now, after the machine behind it has
  // completed the handshake.
  _host = attempt->host;
  _lastError.reset();
  attempt->handshakeTimer.cancel();
  _wasConnected = true;
  _retries = 0;
  attempt->lastSeen = _loop.now();
  setState(RemoteConnectionState::connected);
  startHeartbeat();
  sendOn(attempt, makeRemoteMessage("requestSnapshot"));
}

void RemoteClient::handleMessage(const std::shared_ptr<Attempt>& attempt, RemoteMessage message) {
  // Replies to commands pass whatever their revision. Others that carry one must rise: after 7,
  // another 7 or a 5 is dropped and 8 is accepted. The count starts at 0 for each attempt, so
  // revision 0 is dropped too.
  if (message.type != "commandAck" && message.type != "commandNack" && message.revision) {
    if (*message.revision <= attempt->lastRevision) return;
    attempt->lastRevision = *message.revision;
  }
  if (message.type == "error") {
    std::string reason = textField(message.payload, "reason").value_or("erro");
    _lastError = reason;
    if (isFatalReason(reason)) {
      // The attempt is not closed here. When its channel ends, dropAttempt sees _fatal, keeps the
      // failed state and schedules nothing.
      _fatal = true;
      // Inside the session the host is authenticated: a revocation is real.
      if ((reason == "device_revoked" || reason == "invalid_credential") && clearCredential) {
        auto clearing = clearCredential;
        // The hook is passed as a parameter because a coroutine keeps its parameters in its own
        // frame. A capture would live in this temporary lambda, which is gone before the coroutine
        // finishes.
        spawn([](std::function<Task<void>()> clear) -> Task<void> {
          Task<void> running = clear();
          co_await std::move(running);
        }(clearing));
      }
      setState(RemoteConnectionState::failed);
    }
    return;
  }
  if (message.type == "heartbeat") {
    _listeners.notify();
    return;
  }
  _messages.notify(message);
}

void RemoteClient::failAttempt(const std::shared_ptr<Attempt>& attempt, const std::string& reason) {
  if (!isCurrent(attempt)) return;
  // A resolved address that differs from the saved host may belong to some other machine. As long
  // as it has not proved itself, its failure only costs this try, and the next reconnect starts
  // from the saved host again.
  if (attempt->auth.mode == "resume" && _host && attempt->host != *_host && !attempt->serverVerified)
    return dropAttempt(attempt, reason);
  _lastError = reason;
  _fatal = true;
  retire(attempt);
  setState(RemoteConnectionState::failed);
}

void RemoteClient::dropAttempt(const std::shared_ptr<Attempt>& attempt, std::optional<std::string> error) {
  if (!isCurrent(attempt)) return;
  // The caller may hand in _attempt itself, which the reset below empties.
  std::shared_ptr<Attempt> dropped = attempt;
  if (error) _lastError = *error;
  _attempt.reset();
  stopHeartbeat();
  closeAttempt(*dropped);
  // After a stop or a fatal error the attempt is still closed, but no reconnect follows.
  if (_stopped || _fatal) {
    if (_fatal && _state != RemoteConnectionState::failed) setState(RemoteConnectionState::failed);
    return;
  }
  setState(RemoteConnectionState::reconnecting);
  scheduleReconnect(_generation);
}

// Closes the attempt without touching the state or scheduling anything; the caller sets both.
void RemoteClient::retire(const std::shared_ptr<Attempt>& attempt) {
  if (_attempt == attempt) {
    _attempt.reset();
    stopHeartbeat();
  }
  closeAttempt(*attempt);
}

void RemoteClient::closeAttempt(Attempt& attempt) {
  // Makes a second close harmless. The flag is set before the cleanup, so isCurrent() is already
  // false for anything the cleanup sets off.
  if (attempt.closed) return;
  attempt.closed = true;
  attempt.handshakeTimer.cancel();
  attempt.keyPair.wipe();
  attempt.session.reset();
  attempt.inbox.clear();
  if (attempt.channel) {
    WebSocketConnection::Handlers none;
    // The handlers are replaced before close(), so the closing of our own side is not reported
    // back as a lost connection.
    attempt.channel->setHandlers(std::move(none));
    attempt.channel->close();
  }
}

void RemoteClient::startHeartbeat() {
  stopHeartbeat();
  std::weak_ptr<bool> alive = _alive;
  _heartbeatTimer = _loop.every(_options.heartbeatIntervalMs, [this, alive] {
    if (!alive.lock() || !_attempt) return;
    auto attempt = _attempt;
    // With the defaults, a silence of 3999 ms still sends a heartbeat and 4000 ms drops the
    // attempt. Any decrypted frame resets the silence, not just a heartbeat.
    if (_loop.now() - attempt->lastSeen < _options.silenceLimitMs)
      sendOn(attempt, makeRemoteMessage("heartbeat"));
    else
      dropAttempt(attempt, std::string("peer_timeout"));
  });
}

void RemoteClient::stopHeartbeat() { _heartbeatTimer.cancel(); }

void RemoteClient::scheduleReconnect(std::uint64_t generation) {
  _reconnectTimer.cancel();
  int n = std::clamp(_retries, 0, 10);
  ++_retries;
  // The delay doubles from one second up to a cap of five: 1000, 2000, 4000, then 5000 ms for each
  // further try. Limiting n to 10 keeps the shift in range however high _retries climbs.
  Millis delay = std::clamp<Millis>(Millis(1000) << n, 1000, 5000);
  std::weak_ptr<bool> alive = _alive;
  _reconnectTimer = _loop.after(delay, [this, alive, generation] {
    if (!alive.lock() || _stopped || _fatal || _attempt || _generation != generation) return;
    spawn(reconnect());
  });
}

Task<void> RemoteClient::reconnect() {
  if (_stopped || _fatal || !_host || !_port || !_auth) co_return;
  std::weak_ptr<bool> alive = _alive;
  // A new generation makes an earlier reconnect() that still waits for its resolver give up when
  // it wakes.
  std::uint64_t generation = ++_generation;
  std::string host = *_host;
  if (_auth->mode == "resume" && hostResolver) {
    try {
      Task<std::optional<std::string>> resolving = hostResolver(host);
      Task<std::optional<std::optional<std::string>>> bounded =
          withTimeout(_loop, _options.hostResolverTimeoutMs, std::move(resolving));
      std::optional<std::optional<std::string>> answer = co_await std::move(bounded);
      // The resolver only helps: an empty answer at either level, like an exception, leaves the
      // saved host in use.
      if (answer && *answer) host = **answer;
    } catch (...) {
    }
    if (!alive.lock()) co_return;
  }
  if (_stopped || _fatal || _generation != generation) co_return;
  openAttempt(generation, host);
}

void RemoteClient::onAppResumed() {
  if (_stopped || _fatal) return;
  // A resume can be repeated at no loss, so its attempt is dropped without asking how long it was
  // silent. A pairing under way is left alone.
  if (_attempt && ((_auth && _auth->mode == "resume") ||
                   (_state == RemoteConnectionState::connected && _loop.now() - _attempt->lastSeen >= _options.staleOnResumeMs))) {
    // A copy: dropAttempt resets _attempt, which a reference to it would follow.
    std::shared_ptr<Attempt> current = _attempt;
    dropAttempt(current, std::string("peer_timeout"));
  }
  // Also reached right after the drop above, which has just set this state; the back-off timer is
  // replaced by an immediate try.
  if (_state == RemoteConnectionState::reconnecting) {
    _reconnectTimer.cancel();
    spawn(reconnect());
  }
}

void RemoteClient::send(RemoteMessage message) {
  // Messages without a current session are discarded, not queued for the next connection.
  if (!_attempt || !_attempt->session || !isCurrent(_attempt)) return;
  sendOn(_attempt, message);
}

void RemoteClient::sendOn(const std::shared_ptr<Attempt>& attempt, const RemoteMessage& message) {
  if (!isCurrent(attempt) || !attempt->session || !attempt->channel) return;
  try {
    attempt->channel->sendText(attempt->session->encrypt(message));
  } catch (...) {
    failAttempt(attempt, "security_error");
  }
}

}  // namespace corvane
