/*
 * Runs the host side of a WebSocket remote control, from a handshake in clear text to sealed
 * messages and queued commands. onFrame steers a connection: its first frame goes to handleHello,
 * which leaves a Pending and answers with a challenge, the second to handleProof, which derives
 * the session, and later ones to onAuthenticatedFrame. Commands from all connections share one
 * queue, which runCommands works off one at a time through the onCommand hook. State stays on the
 * loop thread; only the sealing done for sendSealedAside runs on a worker. A coroutine must check
 * after a wait that server and client still exist, since either can go meanwhile.
 */
#include "app/remote/remote_server.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/remote/remote_text.h"
#include "base/async.h"
#include "base/background.h"

namespace corvane {

namespace {

// Counted in UTF-16 units, not bytes or characters, so a character outside the basic plane takes
// two of the 80.
constexpr std::size_t kMaxDeviceNameUnits = 80;

// The sixteen types a client may send once authenticated.
bool isAcceptedClientType(const std::string& type) {
  static const std::set<std::string> accepted = {
      "auth",          "triggerGo",     "triggerStop",    "selectCue",     "requestSnapshot", "claimControl",
      "releaseControl", "heartbeat",    "companionReady", "audioSyncRequest", "audioChunkAck", "audioCommit",
      "audioSyncAbort", "soundState",   "soundPlayFailed", "soundPlayback"};
  return accepted.count(type) > 0;
}

Json reasonPayload(const std::string& reason) {
  Json payload = Json::object();
  payload["reason"] = reason;
  return payload;
}

}  // namespace

// What one handshake needs between the hello and the proof. The destructor wipes the key and the
// transcript, so they are cleared however the handshake ends, as closeClient and handleProof both
// reset the pointer that owns this.
struct RemoteServer::Pending {
  std::string mode;
  std::string clientId;
  // A fresh UUID when pairing, the stored device's id when resuming.
  std::string deviceId;
  std::string deviceName;
  Bytes preSharedKey;
  std::string pairingToken;
  X25519KeyPair keyPair;
  Bytes clientPublicKey;
  Bytes transcript;
  Bytes sessionId;
  ~Pending() {
    RemoteCrypto::wipe(preSharedKey);
    RemoteCrypto::wipe(transcript);
  }
};

// One connection. It is shared because a coroutine or a copied list may still hold it after it has
// left `_clients`; such holders go by `closed`, which is never set back.
struct RemoteServer::Client {
  std::shared_ptr<WebSocketConnection> socket;
  bool authenticated = false;
  bool closed = false;
  bool proofInProgress = false;
  std::string clientId;
  std::string deviceId;
  // Set on connecting, on authentication and by heartbeats. Other messages do not renew it, so a
  // remote that sends commands but no heartbeats is still swept.
  Millis lastSeen = 0;
  Timer handshakeTimer;
  std::unique_ptr<Pending> pending;
  std::optional<SecureSession> session;
  // Envelopes in sequence order while one of them is still being sealed on a worker; empty
  // otherwise, and a send goes straight out.
  std::deque<std::shared_ptr<std::optional<std::string>>> outbox;
};

RemoteServer::RemoteServer(Loop& loop, std::shared_ptr<WebSocketFactory> sockets, std::shared_ptr<SecretStore> secrets,
                           std::shared_ptr<NetworkInfo> network, RemoteServerOptions options)
    : _loop(loop),
      _sockets(std::move(sockets)),
      _network(std::move(network)),
      _options(std::move(options)),
      _store(loop, std::move(secrets)) {}

// Closing the clients here also takes their handlers off the sockets before the members go.
// Suspended coroutines and callbacks hold a weak reference to `_alive`, whose lock() fails once
// that member is destroyed. Listeners are not notified.
RemoteServer::~RemoteServer() {
  *_alive = false;
  _sweepTimer.cancel();
  for (auto& client : _clients) closeClient(*client);
  _clients.clear();
  if (_listener) _listener->close();
}

std::uint16_t RemoteServer::port() const { return _listener ? _listener->port() : _options.port; }

// Loads the device store before it listens, so a resuming device can be looked up from the first
// connection on. A second call while the server runs returns at once; one made during a start
// polls every 10 ms until that start ends and throws if it failed.
Task<void> RemoteServer::start() {
  if (_listener) co_return;
  if (_starting) {
    // A start is under way: wait for its end (bounded by the store's read).
    while (_starting) {
      SleepAwaiter pause = sleepFor(_loop, 10);
      co_await pause;
    }
    if (!_listener) throw std::runtime_error("remote server did not start");
    co_return;
  }
  _starting = true;
  std::weak_ptr<bool> alive = _alive;
  try {
    Task<void> loading = _store.load();
    co_await std::move(loading);
    // The server may have been destroyed during the load; from here on members are used, so this
    // must stay directly after the wait.
    if (!alive.lock()) co_return;
    auto address = pickAddress();
    auto listener = _sockets->makeListener();
    WebSocketListenOptions listen;
    listen.address = _options.bindAddress;
    listen.port = _options.port;
    std::string error = listener->listen(listen, [this, alive](std::shared_ptr<WebSocketConnection> socket) {
      if (alive.lock()) onConnection(std::move(socket));
    });
    if (!error.empty()) throw std::runtime_error("remote server could not listen: " + error);
    // Set only after a successful bind, because isRunning and the early return above take a
    // non-null listener to mean a running server.
    _listener = std::move(listener);
    _advertisedAddress = address;
    _sweepTimer = _loop.every(_options.sweepIntervalMs, [this, alive] {
      if (alive.lock()) sweep();
    });
  } catch (...) {
    if (alive.lock()) _starting = false;
    throw;
  }
  _starting = false;
  notify();
}

// Waits for a start under way first, as that start would otherwise set the listener and the timer
// after they had been cleared here. Queued commands are dropped; one already handed to the hook
// runs on, but its replies end in send, which ignores a closed client.
Task<void> RemoteServer::stop() {
  std::weak_ptr<bool> alive = _alive;
  while (_starting) {
    SleepAwaiter pause = sleepFor(_loop, 10);
    co_await pause;
    if (!alive.lock()) co_return;
  }
  // The list is taken out before the closing, so code that looks at `_clients` meanwhile finds it
  // empty.
  auto clients = std::move(_clients);
  _clients.clear();
  for (auto& client : clients) closeClient(*client);
  _commands.clear();
  _sweepTimer.cancel();
  if (_listener) _listener->close();
  _listener.reset();
  _advertisedAddress.reset();
  closePairingWindow();
  Task<void> flushing = _store.flush();
  co_await std::move(flushing);
  if (alive.lock()) notify();
}

// Makes a new token of 32 random bytes, 64 hex digits, and replaces any earlier one. A handshake
// begun with the earlier token then fails in handleProof, which compares the two.
std::string RemoteServer::openPairingWindow() {
  _pairingToken = RemoteCrypto::hexEncode(RemoteCrypto::randomBytes(32));
  _pairingExpiresAt = _loop.now() + _options.pairingWindowMs;
  notify();
  return *_pairingToken;
}

// Does nothing, and notifies nobody, when no token is set. Token and expiry are set and cleared
// together, so code that has found a token may read the expiry.
void RemoteServer::closePairingWindow() {
  if (!_pairingToken) return;
  _pairingToken.reset();
  _pairingExpiresAt.reset();
  notify();
}

// The expiry moment itself counts as closed. Passing it does not clear the token; that is left to
// handleHello or closePairingWindow.
bool RemoteServer::isPairingOpen() const { return _pairingToken && _loop.now() < *_pairingExpiresAt; }

std::size_t RemoteServer::pendingCount() const {
  return static_cast<std::size_t>(
      std::count_if(_clients.begin(), _clients.end(), [](const auto& c) { return !c->authenticated; }));
}

std::vector<std::string> RemoteServer::authenticatedClientIds() const {
  std::vector<std::string> ids;
  for (const auto& c : _clients)
    if (c->authenticated) ids.push_back(c->clientId);
  return ids;
}

std::set<std::string> RemoteServer::connectedDeviceIds() const {
  std::set<std::string> ids;
  for (const auto& c : _clients)
    if (c->authenticated) ids.insert(c->deviceId);
  return ids;
}

// The first match is enough, as handleProof removes a device's older session when a new one is
// authenticated.
std::optional<Millis> RemoteServer::lastSeenOf(const std::string& deviceId) const {
  for (const auto& c : _clients)
    if (c->authenticated && c->deviceId == deviceId) return c->lastSeen;
  return std::nullopt;
}

// Works on a copy of the list and asks for `closed` again after each delivery, since a failed send
// closes the client. For sendSealedAside a true result means queued, not yet sealed or sent.
template <typename Deliver>
bool RemoteServer::deliverTo(const std::string& deviceId, Deliver deliver) {
  bool sent = false;
  auto clients = _clients;  // a failed send removes its client
  for (auto& c : clients)
    if (c->authenticated && !c->closed && c->deviceId == deviceId) {
      deliver(c);
      sent = sent || !c->closed;
    }
  return sent;
}

bool RemoteServer::sendTo(const std::string& deviceId, const RemoteMessage& message) {
  return deliverTo(deviceId, [&](const std::shared_ptr<Client>& c) { send(c, message); });
}

void RemoteServer::broadcast(const RemoteMessage& message) {
  auto clients = _clients;
  for (auto& c : clients)
    if (c->authenticated) send(c, message);
}

void RemoteServer::onConnection(std::shared_ptr<WebSocketConnection> socket) {
  // Only connections that are not authenticated count, so paired remotes do not use up the places.
  // With the default of 8, a ninth connection is closed while eight are still in their handshake.
  if (pendingCount() >= _options.maxPendingConnections) {
    socket->close();
    return;
  }
  auto client = std::make_shared<Client>();
  client->socket = socket;
  client->lastSeen = _loop.now();
  _clients.push_back(client);
  // The handlers hold the client weakly: it owns the socket and the socket keeps the handlers, so
  // a strong reference would form a cycle that keeps both alive.
  std::weak_ptr<Client> weak = client;
  std::weak_ptr<bool> alive = _alive;
  // Covers the whole handshake from the connection to the accepted proof, and is not restarted by
  // the hello.
  client->handshakeTimer = _loop.after(_options.handshakeTimeoutMs, [this, weak, alive] {
    auto c = weak.lock();
    if (!alive.lock() || !c || c->authenticated || c->closed) return;
    failHandshake(c, "handshake_timeout");
  });
  WebSocketConnection::Handlers handlers;
  handlers.text = [this, weak, alive](std::string text) {
    auto c = weak.lock();
    if (alive.lock() && c) onFrame(c, text);
  };
  handlers.binary = [this, weak, alive] {
    auto c = weak.lock();
    if (alive.lock() && c && !c->closed) removeAndClose(c);
  };
  handlers.closed = [this, weak, alive](std::string) {
    auto c = weak.lock();
    if (!alive.lock() || !c) return;
    bool inList = std::find(_clients.begin(), _clients.end(), c) != _clients.end();
    removeAndClose(c, inList);
  };
  socket->setHandlers(std::move(handlers));
  notify();
}

// `client` must not refer to an element of `_clients`: the erase shifts the elements, and the
// reference would then name another client or none. Callers therefore loop over a copy. Callers
// that remove several pass false and notify once themselves.
void RemoteServer::removeAndClose(const std::shared_ptr<Client>& client, bool notifyListeners) {
  auto it = std::find(_clients.begin(), _clients.end(), client);
  bool wasInList = it != _clients.end();
  if (wasInList) _clients.erase(it);
  closeClient(*client);
  if (wasInList && notifyListeners) notify();
}

// Safe to repeat. `closed` is set first, so a call made during the teardown returns at once, and
// the handlers are replaced before the socket closes so that closing does not lead back into
// removeAndClose.
void RemoteServer::closeClient(Client& client) {
  if (client.closed) return;
  client.closed = true;
  client.handshakeTimer.cancel();
  client.pending.reset();
  client.session.reset();
  WebSocketConnection::Handlers none;
  client.socket->setHandlers(std::move(none));
  client.socket->close();
}

void RemoteServer::send(const std::shared_ptr<Client>& client, const RemoteMessage& message) {
  if (client->closed || !client->session) return;
  std::string envelope;
  try {
    // Sealed at once even if it then has to wait, so its place in the sequence follows the order
    // of the calls. A failure here ends the connection.
    envelope = client->session->encrypt(message);
  } catch (...) {
    removeAndClose(client);
    return;
  }
  if (client->outbox.empty()) {
    client->socket->sendText(envelope);
    return;
  }
  client->outbox.push_back(std::make_shared<std::optional<std::string>>(std::move(envelope)));
}

bool RemoteServer::sendSealedAside(const std::string& deviceId, RemoteMessage message) {
  return deliverTo(deviceId, [&](const std::shared_ptr<Client>& c) { sendAside(c, message); });
}

// Reserves the place in the sequence and an empty slot in the outbox before the worker starts.
// Example: a chunk A goes aside and a reply B follows; the outbox is A (empty), B (sealed), and B
// stays until sealAside fills A, after which flushOutbox sends A, then B.
void RemoteServer::sendAside(const std::shared_ptr<Client>& client, RemoteMessage message) {
  if (client->closed || !client->session) return;
  SecureSession::Sealing sealing = client->session->reserve();
  auto slot = std::make_shared<std::optional<std::string>>();
  client->outbox.push_back(slot);
  // The worker gets its own sealing and message and touches neither the client nor the server,
  // which belong to the loop thread. An exception is turned into an empty result for sealAside.
  Task<std::optional<std::string>> sealed = runInBackground(
      _loop, [sealing = std::move(sealing), message = std::move(message)]() -> std::optional<std::string> {
        try {
          return SecureSession::seal(sealing, message);
        } catch (...) {
          return std::nullopt;
        }
      });
  spawn(sealAside(client, std::move(slot), std::move(sealed)));
}

Task<void> RemoteServer::sealAside(std::weak_ptr<Client> client, std::shared_ptr<std::optional<std::string>> slot,
                                   Task<std::optional<std::string>> sealing) {
  std::weak_ptr<bool> alive = _alive;
  std::optional<std::string> envelope = co_await std::move(sealing);
  if (!alive.lock()) co_return;
  auto c = client.lock();
  if (!c || c->closed) co_return;
  // The reserved slot can no longer be filled and would hold back all that is queued behind it, so
  // the connection ends.
  if (!envelope) {
    removeAndClose(c);
    co_return;
  }
  *slot = std::move(*envelope);
  flushOutbox(c);
}

// Stops at the first slot still being sealed, even if later ones are ready. With slots 1 and 2
// aside and 2 finished first, nothing leaves until 1 is filled, then both do.
void RemoteServer::flushOutbox(const std::shared_ptr<Client>& client) {
  while (!client->outbox.empty() && !client->closed && client->outbox.front()->has_value()) {
    const std::shared_ptr<std::optional<std::string>> head = std::move(client->outbox.front());
    client->outbox.pop_front();
    client->socket->sendText(**head);
  }
}

// Goes out in clear text, as there is no session to seal it with before the handshake is done.
void RemoteServer::failHandshake(const std::shared_ptr<Client>& client, const std::string& reason) {
  if (!client->closed) client->socket->sendText(encodeClearFrame("error", reasonPayload(reason)));
  removeAndClose(client);
}

void RemoteServer::onFrame(const std::shared_ptr<Client>& client, const std::string& text) {
  if (client->closed) return;
  // Measured before any parsing: the socket already refused anything far larger.
  if (utf16Units(text) > _options.maxFrameUnits) {
    removeAndClose(client);
    return;
  }
  if (client->authenticated) {
    onAuthenticatedFrame(client, text);
  } else if (client->proofInProgress) {
    // Nothing may arrive between the proof and the acknowledgement.
    removeAndClose(client);
  } else if (!client->pending) {
    handleHello(client, text);
  } else {
    // Set before the coroutine starts, as handleProof may wait for the store while further frames
    // arrive.
    client->proofInProgress = true;
    spawn(handleProof(client, text));
  }
}

void RemoteServer::onAuthenticatedFrame(const std::shared_ptr<Client>& client, const std::string& text) {
  // A frame that does not open ends the connection without an answer, while an unknown type inside
  // a frame that does open only gets an error and the connection stays.
  SecureOpenResult opened = client->session->decrypt(text);
  if (!opened.message) {
    removeAndClose(client);
    return;
  }
  RemoteMessage& message = *opened.message;
  // Liveness is kept here, never behind the command queue: a slow GO elsewhere must not get
  // a healthy remote swept.
  if (message.type == "heartbeat") {
    client->lastSeen = _loop.now();
    send(client, makeRemoteMessage("heartbeat"));
    return;
  }
  if (!isAcceptedClientType(message.type)) {
    send(client, makeRemoteMessage("error", reasonPayload("invalid_message")));
    return;
  }
  enqueueCommand(client, std::move(message));
}

// Checks the hello, settles which key and device the handshake is about, and sends the challenge.
// Each refusal names a reason and closes the connection, and nothing is stored yet: a new device
// is added only after its proof.
void RemoteServer::handleHello(const std::shared_ptr<Client>& client, const std::string& text) {
  auto payload = parseClearFrame(text, "authHello");
  if (!payload) return failHandshake(client, "incompatible_version");
  auto version = payload->find("version");
  if (version == payload->end() || !version->is_number_integer() || *version != kRemoteProtocolVersion)
    return failHandshake(client, "incompatible_version");
  auto mode = textField(*payload, "mode");
  auto clientId = textField(*payload, "clientId");
  // Asks for the key first, because operator[] on a JSON object that is not const would insert a
  // missing one.
  auto field = [&](const char* key) { return payload->contains(key) ? (*payload)[key] : Json(); };
  auto clientNonce = RemoteCrypto::decodeBytes(field("clientNonce"), 32);
  auto clientPublicKey = RemoteCrypto::decodeBytes(field("clientPublicKey"), 32);
  if (!mode || (*mode != "pair" && *mode != "resume") || !clientId || trimmedText(*clientId).empty() ||
      !clientNonce || !clientPublicKey)
    return failHandshake(client, "invalid_client_id");
  for (const auto& other : _clients)
    if (other != client && !other->authenticated && other->pending && other->pending->clientId == *clientId)
      return failHandshake(client, "duplicate_client_id");
  auto helloDeviceId = textField(*payload, "deviceId").value_or("");
  // A resume may share its client id with a live session of the same device, which handleProof
  // then replaces. A pairing may not, because it gets a new device id and so could never match.
  for (const auto& other : _clients)
    if (other != client && other->authenticated && other->clientId == *clientId &&
        (*mode == "pair" || other->deviceId != helloDeviceId))
      return failHandshake(client, "duplicate_client_id");

  auto pending = std::make_unique<Pending>();
  pending->mode = *mode;
  pending->clientId = *clientId;
  pending->clientPublicKey = *clientPublicKey;
  if (*mode == "pair") {
    if (!_pairingToken) return failHandshake(client, "invalid_pairing");
    if (_loop.now() >= *_pairingExpiresAt) {
      closePairingWindow();
      return failHandshake(client, "pairing_expired");
    }
    pending->pairingToken = *_pairingToken;
    // The hash of the token becomes the device's lasting key. handleProof gives its hex form to
    // the store, and a later resume decodes the stored hex in the branch below, without needing
    // the token again.
    pending->preSharedKey = RemoteCrypto::sha256OfText(*_pairingToken);
    pending->deviceId = RemoteCrypto::randomUuid4();
    // Trimmed, then cut, and replaced by the default name if nothing is left. A resume ignores the
    // name in the hello and takes the stored one.
    std::string name = cutToUtf16Units(trimmedText(textField(*payload, "deviceName").value_or("")), kMaxDeviceNameUnits);
    pending->deviceName = name.empty() ? kDefaultRemoteDeviceName : name;
  } else {
    auto device = _store.lookup(helloDeviceId);
    if (!device) return failHandshake(client, "device_revoked");
    auto key = RemoteCrypto::hexDecodeKey(device->secretHash);
    if (!key) return failHandshake(client, "invalid_credential");
    pending->preSharedKey = std::move(*key);
    pending->deviceId = device->id;
    pending->deviceName = device->name;
  }
  Bytes serverNonce = RemoteCrypto::randomBytes(32);
  pending->sessionId = RemoteCrypto::randomBytes(16);
  pending->keyPair = X25519KeyPair::generate();
  // Both proofs are computed over this transcript, so a client that saw another id, name, nonce or
  // key than the server computes a different proof and is refused.
  pending->transcript = RemoteCrypto::buildTranscript(pending->mode, pending->clientId, pending->deviceId,
                                                      pending->deviceName, *clientNonce, *clientPublicKey, serverNonce,
                                                      pending->keyPair.publicKey(), pending->sessionId);
  Json challenge = Json::object();
  challenge["version"] = kRemoteProtocolVersion;
  challenge["sessionId"] = RemoteCrypto::base64UrlEncode(pending->sessionId);
  challenge["deviceId"] = pending->deviceId;
  challenge["deviceName"] = pending->deviceName;
  challenge["serverNonce"] = RemoteCrypto::base64UrlEncode(serverNonce);
  challenge["serverPublicKey"] = RemoteCrypto::base64UrlEncode(pending->keyPair.publicKey());
  challenge["serverProof"] = RemoteCrypto::base64UrlEncode(
      RemoteCrypto::computeProof(pending->preSharedKey, serverProofLabel, pending->transcript));
  // Stored before the challenge goes out, because onFrame takes a frame for a proof only when it
  // finds a Pending.
  client->pending = std::move(pending);
  client->socket->sendText(encodeClearFrame("authChallenge", challenge));
}

Task<void> RemoteServer::handleProof(std::shared_ptr<Client> client, std::string text) {
  std::weak_ptr<bool> alive = _alive;
  // Refers into the object that closing the client frees, so after the wait below `closed` must be
  // checked before this is used again.
  Pending& pending = *client->pending;
  auto payload = parseClearFrame(text, "authProof");
  bool valid = false;
  if (payload) {
    auto sessionId = textField(*payload, "sessionId");
    auto proof = payload->contains("clientProof") ? RemoteCrypto::decodeBytes((*payload)["clientProof"], 32)
                                                  : std::nullopt;
    valid = sessionId && *sessionId == RemoteCrypto::base64UrlEncode(pending.sessionId) && proof &&
            RemoteCrypto::constantTimeEquals(
                *proof, RemoteCrypto::computeProof(pending.preSharedKey, clientProofLabel, pending.transcript));
  }
  if (!valid) co_return failHandshake(client, "invalid_credential");
  // Repeats the check of handleHello, since another connection may have been authenticated with
  // this client id after the hello.
  for (const auto& other : _clients)
    if (other != client && other->authenticated && other->clientId == pending.clientId &&
        other->deviceId != pending.deviceId)
      co_return failHandshake(client, "duplicate_client_id");
  if (pending.mode == "pair") {
    // The window may have expired, closed or been opened anew since the hello. It is closed before
    // the wait for the store, so a second client with the same token cannot pair meanwhile; it
    // stays closed even if storing fails.
    if (!isPairingOpen() || *_pairingToken != pending.pairingToken) co_return failHandshake(client, "invalid_pairing");
    closePairingWindow();
    bool stored = true;
    try {
      Task<void> adding = _store.add(pending.deviceId, pending.deviceName, RemoteCrypto::hexEncode(pending.preSharedKey));
      co_await std::move(adding);
    } catch (...) {
      stored = false;
    }
    if (!alive.lock() || client->closed) co_return;
    if (!stored) co_return failHandshake(client, "pairing_failed");
  }
  try {
    Bytes shared = pending.keyPair.sharedSecret(pending.clientPublicKey);
    client->session.emplace(
        SecureSession::derive(false, pending.preSharedKey, pending.sessionId, shared, pending.transcript));
    RemoteCrypto::wipe(shared);
  } catch (...) {
    // Left to the handshake timer, as the peer cannot be told anything useful.
    client->pending.reset();
    // `proofInProgress` stays true, so a further frame closes the connection in onFrame before the
    // timer does.
    co_return;
  }
  // Copied, as the reset below frees the Pending they come from.
  std::string deviceId = pending.deviceId;
  std::string deviceName = pending.deviceName;
  client->clientId = pending.clientId;
  client->deviceId = deviceId;
  client->pending.reset();
  client->authenticated = true;
  client->proofInProgress = false;
  client->lastSeen = _loop.now();
  client->handshakeTimer.cancel();
  // A device keeps one session, the newest. This is what lets a remote resume before its old
  // connection has been swept; the notify below reports both changes.
  auto others = _clients;
  for (auto& other : others)
    if (other != client && other->authenticated && other->deviceId == deviceId) removeAndClose(other, false);
  Json ack = Json::object();
  ack["deviceId"] = deviceId;
  ack["deviceName"] = deviceName;
  send(client, makeRemoteMessage("ack", ack));
  notify();
  // Called after the ack, so the hook's first messages follow it. The client may have been removed
  // by then, by a failed send or by a listener.
  if (onNewClient && !client->closed) {
    std::weak_ptr<Client> weak = client;
    onNewClient([this, weak, alive](RemoteMessage message) {
      auto c = weak.lock();
      if (alive.lock() && c) send(c, message);
    });
  }
}

void RemoteServer::enqueueCommand(const std::shared_ptr<Client>& client, RemoteMessage message) {
  _commands.push_back(Command{client, std::move(message)});
  if (!_commandsRunning) {
    // Set before the coroutine starts, so a command queued while it runs joins the queue instead
    // of starting a second runner.
    _commandsRunning = true;
    spawn(runCommands());
  }
}

Task<void> RemoteServer::runCommands() {
  std::weak_ptr<bool> alive = _alive;
  while (alive.lock() && !_commands.empty()) {
    Command command = std::move(_commands.front());
    _commands.pop_front();
    auto client = command.client.lock();
    // Commands of a client that has gone since they were queued are skipped, not run.
    if (!client || client->closed || !client->authenticated) continue;
    std::optional<std::string> commandId = command.message.commandId;
    std::weak_ptr<Client> weak = client;
    // A hook that answers after its time is up must not acknowledge what was already refused.
    auto answerable = std::make_shared<bool>(true);
    Reply reply = [this, weak, alive, answerable](RemoteMessage message) {
      auto c = weak.lock();
      if (*answerable && alive.lock() && c) send(c, message);
    };
    if (!onCommand) {
      reply(makeRemoteMessage("commandNack", reasonPayload("handler_unavailable"), std::nullopt, commandId));
      continue;
    }
    bool ok = false;
    try {
      Task<void> handling = onCommand(command.message, client->clientId, client->deviceId, reply);
      Task<bool> bounded = withTimeout(_loop, _options.commandTimeoutMs, std::move(handling));
      ok = co_await std::move(bounded);
    } catch (...) {
      ok = false;
    }
    if (!alive.lock()) co_return;
    if (!ok) {
      // The refusal goes through the same reply, so it must be sent before `answerable` is
      // cleared. A hook that finishes in time keeps its reply usable for later answers.
      reply(makeRemoteMessage("commandNack", reasonPayload("handler_error"), std::nullopt, commandId));
      *answerable = false;
    }
  }
  if (alive.lock()) _commandsRunning = false;
}

void RemoteServer::sweep() {
  Millis now = _loop.now();
  bool removed = false;
  auto clients = _clients;
  for (auto& c : clients)
    if (c->authenticated && (now - c->lastSeen) / 1000 > _options.silenceLimitMs / 1000) {
      removeAndClose(c, false);
      removed = true;
    }
  if (removed) notify();
}

// The store comes first, so a client dropped afterwards finds no device to resume. When the store
// removed nothing, the sessions are left alone.
Task<bool> RemoteServer::revokeDevice(std::string deviceId) {
  Task<bool> removing = _store.remove(deviceId);
  bool removed = co_await std::move(removing);
  if (!removed) co_return false;
  Task<void> dropping = dropClientsWhere([deviceId](const Client& c) { return c.deviceId == deviceId; });
  co_await std::move(dropping);
  co_return true;
}

Task<void> RemoteServer::revokeAll() {
  Task<void> clearing = _store.clear();
  co_await std::move(clearing);
  closePairingWindow();
  Task<void> dropping = dropClientsWhere([](const Client&) { return true; });
  co_await std::move(dropping);
}

// `match` is taken by value so that it lives in the coroutine and outlasts the caller's temporary.
Task<void> RemoteServer::dropClientsWhere(std::function<bool(const Client&)> match) {
  bool dropped = false;
  auto clients = _clients;
  for (auto& c : clients)
    if (c->authenticated && !c->closed && match(*c)) {
      // Must come before the removal, which resets the session that seals it.
      send(c, makeRemoteMessage("error", reasonPayload("device_revoked")));
      removeAndClose(c, false);
      dropped = true;
    }
  if (dropped) notify();
  co_return;
}

}  // namespace corvane
