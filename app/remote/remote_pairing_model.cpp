/*
 * Takes the screen from a stored pairing or a scanned code to one connected client. Changes go
 * into _draft, and rebuild() adds what follows from _pairing and _watched and publishes the
 * result. Scans and stored pairings both end in watchConnection(), where the client's state or a
 * time limit leads to settle(), which hands the client on or stops it. The coroutines and
 * callbacks hold a weak reference to _alive and test it before they touch the model, because it
 * may be gone by the time they run.
 */
#include "app/remote/remote_pairing_model.h"

#include "app/remote/remote_text.h"
#include "base/async.h"

namespace corvane {

namespace {
// Counted in UTF-16 units, so a character outside the basic plane takes two: forty emoji of that
// kind fill the limit.
constexpr std::size_t kMaxDeviceNameUnits = 80;
}  // namespace

// The order matters because the flags overlap: a failed scan can leave scanning set beside a
// stored pairing, and the scanner then wins. Without a pairing the scanner shows even when
// scanning is false.
RemotePairingView RemotePairingState::view() const {
  if (loading) return RemotePairingView::loading;
  if (connecting) return RemotePairingView::connecting;
  if (scanning || !hasPairing) return RemotePairingView::scanning;
  return RemotePairingView::storedPairing;
}

// Trimming comes before the cut so that leading blanks do not use up the 80 units.
std::string remoteDeviceNameFrom(const std::string& fieldText) {
  std::string name = cutToUtf16Units(trimmedText(fieldText), kMaxDeviceNameUnits);
  return name.empty() ? std::string(kDefaultPairingDeviceName) : name;
}

RemotePairingModel::RemotePairingModel(Loop& loop, std::shared_ptr<RemoteIdentityStore> store, ClientFactory makeClient)
    : StateHolder<RemotePairingState>(RemotePairingState{}),
      _loop(loop),
      _store(std::move(store)),
      _makeClient(std::move(makeClient)) {}

// A model destroyed without close() still gets its running connection stopped, since the coroutine
// that close() starts owns the client and needs nothing of the model.
RemotePairingModel::~RemotePairingModel() {
  if (!_closed) close();
  *_alive = false;
}

void RemotePairingModel::open() {
  if (!_closed) spawn(loadSaved());
}

Task<void> RemotePairingModel::loadSaved() {
  std::weak_ptr<bool> alive = _alive;
  std::optional<RemotePairing> pairing;
  try {
    Task<std::optional<RemotePairing>> loading = _store->loadPairing();
    pairing = co_await std::move(loading);
  } catch (...) {
    // An unreadable store is as good as none: the device scans a new code.
    pairing.reset();
  }
  // The token lives in the coroutine's frame, so it can be read even when the model is gone;
  // _closed may be read only after that test.
  if (!alive.lock() || _closed) co_return;
  _pairing = pairing;
  _draft.loading = false;
  if (_pairing) {
    _name = cutToUtf16Units(_pairing->deviceName, kMaxDeviceNameUnits);
    _draft.nameText = _name;
  }
  rebuild();
  // A pairing stored without a host starts neither path: the screen rests on the stored pairing
  // until the user acts.
  if (!_pairing) {
    startScanner();
  } else if (_pairing->hostIp && _pairing->hostPort) {
    reconnectSaved();
  }
}

void RemotePairingModel::setName(std::string text) {
  // Equal text publishes nothing, so a field that reports back the nameText it was just given
  // causes no further round.
  if (_closed || text == _name) return;
  _name = std::move(text);
  _draft.nameText = _name;
  rebuild();
}

void RemotePairingModel::startScanner() {
  if (_closed) return;
  _draft.error = RemotePairingError::none;
  // Clearing detected lets detect() take codes again.
  _draft.detected = false;
  _draft.scanning = true;
  rebuild();
}

void RemotePairingModel::detect(const std::vector<std::optional<std::string>>& codes) {
  // After one code is accepted, later captures are ignored until the attempt fails or
  // startScanner() is called.
  if (_closed || _draft.detected || _draft.connecting) return;
  for (const auto& code : codes) {
    if (!code) continue;
    std::optional<PairingQr> qr = PairingQr::parse(*code);
    if (!qr) {
      // A bad code does not end the capture. With the codes none, bad, good, the first is skipped,
      // the second publishes invalidCode, and the third connects, upon which watchConnection()
      // clears the error.
      _draft.error = RemotePairingError::invalidCode;
      rebuild();
      continue;
    }
    _draft.detected = true;
    auto client = createClient();
    Task<void> connecting = client->connect(RemoteAuth::pair(remoteDeviceNameFrom(_name), qr->pt), qr->ip,
                                            static_cast<std::uint16_t>(qr->port));
    spawn(std::move(connecting));
    watchConnection(std::move(client), true);
    return;
  }
}

void RemotePairingModel::reconnectSaved() {
  // _reconnecting covers the time in which the name is being saved and connecting is not yet set;
  // without it a second press would start a second client.
  if (_closed || _draft.connecting || _reconnecting || !_pairing || !_pairing->hostIp || !_pairing->hostPort) return;
  spawn(reconnectSavedTask());
}

Task<void> RemotePairingModel::reconnectSavedTask() {
  std::weak_ptr<bool> alive = _alive;
  _reconnecting = true;
  // Taken before the wait, so the name saved and the name announced are the same even if the field
  // changes meanwhile.
  std::string name = remoteDeviceNameFrom(_name);
  try {
    Task<void> saving = _store->saveDeviceName(name);
    co_await std::move(saving);
  } catch (...) {
    // The name is kept for the next try; the connection does not depend on it.
  }
  if (!alive.lock()) co_return;
  _reconnecting = false;
  // Tested again because a scan may have started its own connection, or the screen may have
  // closed, during the save.
  if (_closed || !_pairing || !_pairing->hostIp || !_pairing->hostPort || _draft.connecting) co_return;
  std::int64_t port = *_pairing->hostPort;
  // The stored port is wider than the 16 bits that connect() takes: without this test 65537 would
  // be cast to port 1.
  if (port < 1 || port > 65535) {
    _draft.error = RemotePairingError::couldNotConnect;
    rebuild();
    co_return;
  }
  auto client = createClient();
  Task<void> connecting = client->connect(RemoteAuth::resume(_pairing->deviceId, name, _pairing->deviceSecret),
                                          *_pairing->hostIp, static_cast<std::uint16_t>(port));
  spawn(std::move(connecting));
  watchConnection(std::move(client), false);
}

std::shared_ptr<RemoteClient> RemotePairingModel::createClient() {
  auto client = _makeClient();
  // The callbacks hold the store and not the model, because a connected client is handed on and
  // can outlive the model.
  std::shared_ptr<RemoteIdentityStore> store = _store;
  client->persistPairing = [store](std::string deviceId, std::string deviceSecret, std::string deviceName) {
    return store->savePairing(std::move(deviceId), std::move(deviceSecret), std::move(deviceName));
  };
  client->saveHost = [store](std::string ip, std::uint16_t port) { return store->saveHost(std::move(ip), port); };
  client->clearCredential = [store]() { return store->clearCredential(); };
  return client;
}

void RemotePairingModel::watchConnection(std::shared_ptr<RemoteClient> client, bool fromScan) {
  _draft.connecting = true;
  _draft.error = RemotePairingError::none;
  _watched = std::move(client);
  _watchFromScan = fromScan;
  rebuild();
  // The connection was started before this call, so the client may already be at an end state that
  // a listener added now would not report.
  if (_watched->state() == RemoteConnectionState::connected) return settle(true);
  if (_watched->state() == RemoteConnectionState::failed) return settle(false);
  std::weak_ptr<bool> alive = _alive;
  _watchSubscription = _watched->listen([this, alive] {
    if (!alive.lock() || !_watched) return;
    auto state = _watched->state();
    if (state == RemoteConnectionState::connected) return settle(true);
    if (state == RemoteConnectionState::failed) return settle(false);
    rebuild();
  });
  // Ends an attempt that reaches neither connected nor failed, for example one that keeps
  // retrying.
  _watchTimer = _loop.after(kConnectLimitMs, [this, alive] {
    if (alive.lock() && _watched) settle(false);
  });
}

void RemotePairingModel::settle(bool connected) {
  _watchSubscription.cancel();
  _watchTimer.cancel();
  // Emptying _watched makes the outcome final: a late listener or timer call finds no client and
  // does nothing.
  std::shared_ptr<RemoteClient> client = std::move(_watched);
  _watched.reset();
  if (_closed || !client) return;
  if (connected) {
    // With _watched empty, rebuild() takes the client's state from the draft, so the last one is
    // stored there. The connecting flag stays set, which keeps detect() and reconnectSaved() from
    // starting another client after the handover.
    _draft.clientState = client->state();
    rebuild();
    if (onConnected) onConnected(std::move(client), remoteDeviceNameFrom(_name));
    return;
  }
  spawn(stopClient(std::move(client)));
}

Task<void> RemotePairingModel::stopClient(std::shared_ptr<RemoteClient> client) {
  std::weak_ptr<bool> alive = _alive;
  Task<void> stopping = client->disconnect();
  co_await std::move(stopping);
  // Disposing comes before the token test so that the client is released even when the model has
  // gone during the disconnect.
  client->dispose();
  if (!alive.lock() || _closed) co_return;
  // Reset only after the disconnect has finished; until then connecting keeps a new attempt from
  // overlapping the old client.
  _draft.connecting = false;
  _draft.error = RemotePairingError::couldNotConnect;
  // The user returns to where the attempt began: the open scanner, ready for another code, or the
  // stored pairing.
  if (_watchFromScan) {
    _draft.scanning = true;
    _draft.detected = false;
  } else {
    _draft.scanning = false;
  }
  rebuild();
}

void RemotePairingModel::close() {
  if (_closed) return;
  _closed = true;
  _watchSubscription.cancel();
  _watchTimer.cancel();
  if (auto client = std::move(_watched)) {
    _watched.reset();
    // The lambda captures nothing and takes the client as a parameter, because parameters are kept
    // in the coroutine's frame while captures would die with the temporary lambda at the first
    // suspension.
    spawn([](std::shared_ptr<RemoteClient> c) -> Task<void> {
      Task<void> stopping = c->disconnect();
      co_await std::move(stopping);
      c->dispose();
    }(std::move(client)));
  }
  StateHolder<RemotePairingState>::close();
}

void RemotePairingModel::rebuild() {
  if (_closed) return;
  RemotePairingState next = _draft;
  next.hasPairing = _pairing.has_value();
  next.pairingName = _pairing ? cutToUtf16Units(_pairing->deviceName, kMaxDeviceNameUnits) : std::string();
  next.pairingHasHost = _pairing && _pairing->hostIp && _pairing->hostPort;
  // A watched client is asked directly, so each publish carries its present state.
  next.clientState = _watched ? std::optional<RemoteConnectionState>(_watched->state()) : _draft.clientState;
  publish(std::move(next));
}

}  // namespace corvane
