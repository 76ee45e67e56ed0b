/*
 * Runs the life of a controller link: connecting, keeping it busy, noticing its loss, retrying and
 * shutting down. State changes go through setConnectionState, which drops everything tied to a
 * link when it ends and then tells the listeners; a quiet disconnect is the exception. A lost link
 * starts a timer, the timer starts a reconnection, and a failed one sets the timer again with a
 * longer wait. Tasks and callbacks can outlast the client, so they consult the shared _alive flag
 * before touching members.
 */
#include "app/devices/ostrand_client.h"

#include <algorithm>
#include <utility>

#include "base/async.h"

namespace corvane {

OstrandClient::OstrandClient(Loop& loop, std::shared_ptr<BluetoothLeCentral> central,
                             std::function<void(OstrandAction)> onAction,
                             std::function<void(OstrandGenericButtonEvent)> onGenericButton,
                             std::function<void(const std::string&)> log, PreferenceStore* memory)
    : _loop(loop),
      _central(std::move(central)),
      _onAction(std::move(onAction)),
      _onGenericButton(std::move(onGenericButton)),
      _log(std::move(log)),
      _memory(memory),
      _commandQueue(loop) {
  restoreDevice();
  if (_central) {
    // The central is shared and may outlive this client, so its handlers hold only a weak
    // reference to the flag.
    std::weak_ptr<bool> alive = _alive;
    _central->setNotificationHandler([this, alive](const std::string& id, std::vector<std::uint8_t> bytes) {
      if (alive.lock()) handleNotification(id, bytes);
    });
    _central->setConnectionHandler([this, alive](const std::string& id, bool connected) {
      if (alive.lock()) handleLinkChange(id, connected);
    });
  }
}

OstrandClient::~OstrandClient() {
  // dispose still needs the members and the central, so it runs first. Clearing the flag then
  // makes suspended tasks return when they resume.
  dispose();
  *_alive = false;
  if (_central) {
    _central->setNotificationHandler({});
    _central->setConnectionHandler({});
  }
}

bool OstrandClient::linked() const {
  return _connectionState == OstrandConnectionState::connected || _connectionState == OstrandConnectionState::pairing;
}

bool OstrandClient::isHubConnected() const {
  return linked() && (_deviceKind == OstrandDeviceKind::central || _deviceKind == OstrandDeviceKind::pluma);
}

std::string OstrandClient::unavailableReason() const {
  if (!_central) return "no adapter";
  switch (_central->availability()) {
    case BluetoothLeAvailability::available:
      return {};
    case BluetoothLeAvailability::noAdapter:
      return "no adapter";
    case BluetoothLeAvailability::poweredOff:
      return "adapter powered off";
  }
  return "no adapter";
}

void OstrandClient::logLine(const std::string& line) {
  if (_log) _log(line);
}

void OstrandClient::notifyListeners() {
  // Iterates over a copy, so a listener may add or remove listeners while being called. One
  // removed during the round is still called in it.
  auto listeners = _listeners;
  for (auto& [id, listener] : listeners) listener();
}

void OstrandClient::setConnectionState(OstrandConnectionState state) {
  if (_disposed) return;
  const bool wasLinked = linked();
  _connectionState = state;
  // Clean-up runs only when a link ends; moving between pairing and connected keeps the controls
  // and pending commands. The new state is already stored, so linked() is false during the
  // clean-up.
  if (wasLinked && !linked()) {
    failPendingCommands();
    _hubStatus.reset();
    _controls.clear();
    _reader.clear();
    _keepAlive.cancel();
  }
  notifyListeners();
}

Task<bool> OstrandClient::requestBluetoothPermission() {
  co_return _central && _central->scanPermissionGranted() && _central->connectPermissionGranted();
}

void OstrandClient::setSessionWanted(bool wanted) {
  _sessionWanted = wanted;
  // Turning the wish off leaves _autoReconnectEnabled as it was; only disconnect clears it here.
  if (wanted) {
    _autoReconnectEnabled = true;
    startKeepAlive();
  } else {
    _keepAlive.cancel();
  }
  notifyListeners();
}

void OstrandClient::startKeepAlive() {
  _keepAlive.cancel();
  std::weak_ptr<bool> alive = _alive;
  _keepAlive = _loop.every(kKeepAliveMs, [this, alive] {
    if (!alive.lock() || !linked() || !_connectedDeviceId || !(_sessionWanted || _reconnectWanted)) return;
    // A tick sends only after a full quiet interval. With the last frame at 1000 and ticks at 4000
    // and 8000, the first sees 3000 and skips, and the second sends, so a gap can exceed
    // kKeepAliveMs.
    if (_loop.now() - _lastFrameAt < kKeepAliveMs) return;
    // An empty frame: the controller answers nothing, but the link stays in use.
    Bytes frame = buildControllerFrame({}, nextFrameSequence());
    std::string deviceId = *_connectedDeviceId;
    Task<void> writing = writeFrame(std::move(deviceId), std::move(frame));
    // The task is a parameter, not a capture: parameters live in the coroutine frame, while
    // captures would die with the temporary lambda at the first suspension.
    spawn([](Task<void> w) -> Task<void> {
      try {
        co_await std::move(w);
      } catch (const std::exception&) {
        // A dead link is reported by the central's connection handler.
      }
    }(std::move(writing)));
  });
}

Task<bool> OstrandClient::connectToDevice(std::string deviceId, OstrandDeviceKind kind) {
  // Held in the coroutine frame, so it can still be read after a wait during which the client was
  // destroyed.
  std::shared_ptr<bool> alive = _alive;
  if (_disposed) co_return false;
  if (!_central || _central->availability() != BluetoothLeAvailability::available) {
    logLine("Bluetooth LE unavailable: " + unavailableReason());
    setConnectionState(OstrandConnectionState::disconnected);
    co_return false;
  }
  if (!_central->connectPermissionGranted()) {
    setConnectionState(OstrandConnectionState::permissionDenied);
    co_return false;
  }
  stopScan();
  setConnectionState(OstrandConnectionState::connecting);
  std::string id = deviceId;
  std::string service(kOstrandServiceUuid);
  std::string notify(kOstrandCommandCharacteristicUuid);
  Task<BluetoothLeWriteResult> connecting = _central->connect(std::move(id), std::move(service), std::move(notify),
                                                              kConnectTimeoutMs);
  BluetoothLeWriteResult connected = co_await std::move(connecting);
  if (!*alive || _disposed) co_return false;
  if (!connected.ok) {
    logLine("controller connection failed: " + connected.error);
    setConnectionState(OstrandConnectionState::disconnected);
    co_return false;
  }
  // The device and its kind are set before the state changes, because listeners called from
  // setConnectionState may ask for them, and isHubConnected depends on the kind.
  _connectedDeviceId = deviceId;
  _lastDeviceId = deviceId;
  _deviceKind = kind;
  _lastDeviceKind = kind;
  _reader.clear();
  _reconnectAttempts = 0;
  setConnectionState(OstrandConnectionState::connected);
  if (_sessionWanted || _reconnectWanted) startKeepAlive();
  try {
    Task<void> asking = requestControlList();
    co_await std::move(asking);
  } catch (const std::exception& error) {
    // A failed control list request does not undo the connection. The result tests linked() again,
    // since the link may have dropped during the wait.
    if (*alive) logLine(std::string("control list request failed: ") + error.what());
  }
  co_return *alive && linked();
}

Task<void> OstrandClient::autoReconnect() {
  using S = OstrandConnectionState;
  // _reconnectInProgress keeps two reconnections from overlapping. It must be reset on every way
  // out while the client lives, or later calls would all stop here.
  if (_disposed || !(_sessionWanted || _reconnectWanted) || _reconnectInProgress) co_return;
  if (_connectionState == S::connected || _connectionState == S::pairing || _connectionState == S::scanning ||
      _connectionState == S::connecting) {
    co_return;
  }
  if (!_lastDeviceId) co_return;
  std::shared_ptr<bool> alive = _alive;
  _reconnectInProgress = true;
  try {
    if (_connectionState == S::permissionDenied) {
      Task<bool> asking = requestBluetoothPermission();
      const bool granted = co_await std::move(asking);
      if (!*alive) co_return;
      if (!granted) {
        _reconnectInProgress = false;
        co_return;
      }
    }
    std::string id = *_lastDeviceId;
    Task<bool> connecting = connectToDevice(std::move(id), _lastDeviceKind);
    co_await std::move(connecting);
  } catch (...) {
    if (*alive) _reconnectInProgress = false;
    throw;
  }
  if (*alive) _reconnectInProgress = false;
}

void OstrandClient::handleLinkChange(const std::string& deviceId, bool connected) {
  // Only the loss of the current device matters. A deliberate disconnect empties
  // _connectedDeviceId first, so its own loss report matches nothing and starts no retry.
  if (connected || _disposed || !_connectedDeviceId || *_connectedDeviceId != deviceId) return;
  logLine("controller link lost");
  _connectedDeviceId.reset();
  setConnectionState(OstrandConnectionState::disconnected);
  _reconnectAttempts = 0;
  scheduleReconnect();
}

void OstrandClient::scheduleReconnect() {
  if (_disposed || !_autoReconnectEnabled || !(_sessionWanted || _reconnectWanted)) return;
  Millis delay = kReconnectDelayMs;
  // The waits run 2000, 4000, 8000, 16000, then 32000 cut to 30000. The loop stops at the maximum,
  // so a high attempt count cannot overflow the delay.
  for (int i = 0; i < _reconnectAttempts && delay < kReconnectMaxDelayMs; ++i) delay *= 2;
  delay = std::min(delay, kReconnectMaxDelayMs);
  ++_reconnectAttempts;
  std::weak_ptr<bool> alive = _alive;
  // Replacing the timer leaves at most one retry waiting.
  _reconnectTimer.cancel();
  _reconnectTimer = _loop.after(delay, [this, alive] {
    if (!alive.lock()) return;
    spawn(reconnectAfterLoss());
  });
}

Task<void> OstrandClient::reconnectAfterLoss() {
  using S = OstrandConnectionState;
  std::shared_ptr<bool> alive = _alive;
  try {
    Task<void> reconnecting = autoReconnect();
    co_await std::move(reconnecting);
  } catch (const std::exception& error) {
    // An exception counts as a failed attempt: it is logged and the code below decides on another
    // try.
    if (*alive) logLine(std::string("controller reconnection failed: ") + error.what());
  }
  if (!*alive || _disposed) co_return;
  if (linked()) {
    _reconnectAttempts = 0;
    co_return;
  }
  // A scan or a connection the operator started takes over from the retries.
  if (_connectionState == S::scanning || _connectionState == S::connecting) co_return;
  scheduleReconnect();
}

void OstrandClient::disconnect(bool keepAutoReconnect, bool notify) {
  if (!keepAutoReconnect) {
    _autoReconnectEnabled = false;
    _reconnectTimer.cancel();
    _reconnectTimer = {};
    _reconnectAttempts = 0;
  }
  if (_scanning) {
    _scanning = false;
    // The new id makes late callbacks of the ended scan stale.
    ++_scanId;
    _scanTimer.cancel();
    _scanOutcome = _scanResults.empty() ? OstrandScanOutcome::nothingFound : OstrandScanOutcome::found;
    if (_central) _central->stopScan();
    if (!notify) _connectionState = _stateBeforeScan;  // quietly, as asked
  }
  std::optional<std::string> deviceId = std::exchange(_connectedDeviceId, std::nullopt);
  // A quiet disconnect may leave the state at connected, so the unknown kind is what makes
  // isHubConnected false.
  if (!notify) _deviceKind = OstrandDeviceKind::unknown;
  if (deviceId && _central) _central->disconnect(*deviceId);
  if (notify && !_disposed) setConnectionState(OstrandConnectionState::disconnected);
}

void OstrandClient::dispose() {
  if (_disposed) return;
  _reconnectTimer.cancel();
  _scanTimer.cancel();
  _keepAlive.cancel();
  failPendingCommands();
  disconnect(false, false);
  // Set only after the quiet disconnect; from here setConnectionState does nothing and a second
  // dispose returns at once.
  _disposed = true;
  _listeners.clear();
  _resultListeners.clear();
}

int OstrandClient::addListener(std::function<void()> listener) {
  const int id = _nextListenerId++;
  _listeners[id] = std::move(listener);
  return id;
}

void OstrandClient::removeListener(int id) { _listeners.erase(id); }

int OstrandClient::addResultListener(std::function<void(const CorvaneModuleCommandResult&)> listener) {
  // Both listener maps draw ids from one counter, so a result listener's id never matches a change
  // listener in removeListener.
  const int id = _nextListenerId++;
  _resultListeners[id] = std::move(listener);
  return id;
}

}  // namespace corvane
