#include "app/devices/ostrand_client.h"

#include <utility>

#include "app/devices/device_error.h"
#include "base/async.h"

namespace corvane {

namespace {

CorvaneModuleCommandResult resultFor(const OstrandControlRecord& control, CorvaneModuleCommand command,
                                     CorvaneModuleCommandState state) {
  return CorvaneModuleCommandResult{control.moduleIndex, command, state};
}

}  // namespace

OstrandClient::OstrandClient(Loop& loop, std::shared_ptr<BluetoothLeCentral> central,
                             std::function<void(OstrandAction)> onAction,
                             std::function<void(OstrandGenericButtonEvent)> onGenericButton,
                             std::function<void(const std::string&)> log)
    : _loop(loop),
      _central(std::move(central)),
      _onAction(std::move(onAction)),
      _onGenericButton(std::move(onGenericButton)),
      _log(std::move(log)),
      _commandQueue(loop) {
  if (_central) {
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

int OstrandClient::nextFrameSequence() {
  do {
    _frameSequence = (_frameSequence + 1) & 0xFFFF;
    if (_frameSequence == 0) _frameSequence = 1;
  } while (_pendingCommands.contains(_frameSequence));
  return _frameSequence;
}

Task<CorvaneModuleCommandResult> OstrandClient::sendModuleCommand(CorvaneModuleCommand command,
                                                                  OstrandControlRecord control,
                                                                  ModuleCommandArgs args) {
  const NormalizedModuleArgs normalized = normalizeModuleArgs(command, args);
  if (needsValidPin(command) && !normalized.pinValid()) {
    const CorvaneModuleCommandResult rejected = resultFor(control, command, CorvaneModuleCommandState::rejected);
    emitCommandResult(rejected);
    co_return rejected;
  }
  const int generation = _stopGenerations[control.moduleIndex];
  if (normalized.priority) _stopGenerations[control.moduleIndex] = generation + 1;
  const int sequence = nextFrameSequence();
  const Millis queuedAt = _loop.now();
  if (normalized.priority) {
    Task<CorvaneModuleCommandResult> step = writeStep(command, control, normalized, sequence, generation, queuedAt);
    CorvaneModuleCommandResult result = co_await std::move(step);
    co_return result;
  }
  Task<CorvaneModuleCommandResult> waiting = queued(command, control, normalized, sequence, generation, queuedAt);
  CorvaneModuleCommandResult result = co_await std::move(waiting);
  co_return result;
}

Task<CorvaneModuleCommandResult> OstrandClient::queued(CorvaneModuleCommand command, OstrandControlRecord control,
                                                       NormalizedModuleArgs args, int sequence, int generation,
                                                       Millis queuedAt) {
  std::shared_ptr<bool> alive = _alive;
  Task<TurnQueue::Turn> taking = _commandQueue.take();
  TurnQueue::Turn turn = co_await std::move(taking);
  if (!*alive) co_return resultFor(control, command, CorvaneModuleCommandState::deliveryFailed);
  Task<CorvaneModuleCommandResult> step = writeStep(command, control, args, sequence, generation, queuedAt);
  CorvaneModuleCommandResult result = co_await std::move(step);
  co_return result;  // the turn passes on as it goes out of scope, also after a failure
}

Task<CorvaneModuleCommandResult> OstrandClient::writeStep(CorvaneModuleCommand command,
                                                          OstrandControlRecord control, NormalizedModuleArgs args,
                                                          int sequence, int generation, Millis queuedAt) {
  std::shared_ptr<bool> alive = _alive;
  _lastQueueWaitMs = _loop.now() - queuedAt;
  const Millis writeStart = _loop.now();
  CorvaneModuleCommandState state = CorvaneModuleCommandState::deliveryFailed;
  if (!args.priority && _stopGenerations[control.moduleIndex] != generation) {
    state = CorvaneModuleCommandState::supersededByStop;
  } else if (!_disposed && _central && _connectedDeviceId && linked() && control.present) {
    // Registered before the write: the module may answer before the write is acknowledged.
    auto pending = std::make_shared<Pending>(Pending{control, command, OneShot<CorvaneModuleCommandState>(_loop), {}});
    _pendingCommands[sequence] = pending;
    Bytes frame = buildControllerFrame(moduleCommandPayload(command, control.controlId, args), sequence);
    std::string deviceId = *_connectedDeviceId;
    std::string service(kOstrandServiceUuid);
    std::string characteristic(kOstrandCommandCharacteristicUuid);
    _lastFrameAt = _loop.now();
    Task<BluetoothLeWriteResult> writing =
        _central->writeWithResponse(std::move(deviceId), std::move(service), std::move(characteristic), std::move(frame));
    BluetoothLeWriteResult written = co_await std::move(writing);
    if (!*alive) co_return resultFor(control, command, CorvaneModuleCommandState::deliveryFailed);
    if (!written.ok) {
      logLine("module command write failed: " + written.error);
      if (auto it = _pendingCommands.find(sequence); it != _pendingCommands.end() && it->second == pending) {
        _pendingCommands.erase(it);
      }
      pending->outcome.settle(CorvaneModuleCommandState::deliveryFailed);
    } else if (!pending->outcome.isSettled()) {
      std::weak_ptr<bool> weakAlive = _alive;
      pending->expiry = _loop.after(kCommandExpiryMs, [this, weakAlive, sequence, pending] {
        if (!weakAlive.lock()) return;
        if (auto it = _pendingCommands.find(sequence); it != _pendingCommands.end() && it->second == pending) {
          _pendingCommands.erase(it);
        }
        pending->outcome.settle(CorvaneModuleCommandState::expired);
      });
    }
    Task<CorvaneModuleCommandState> answer = pending->outcome.take();
    state = co_await std::move(answer);
    pending->expiry.cancel();
    if (!*alive) co_return resultFor(control, command, state);
  }
  const CorvaneModuleCommandResult result = resultFor(control, command, state);
  emitCommandResult(result);
  _lastWriteMs = _loop.now() - writeStart;
  co_return result;
}

void OstrandClient::emitCommandResult(const CorvaneModuleCommandResult& result) {
  if (_disposed) return;
  auto listeners = _resultListeners;
  for (auto& [id, listener] : listeners) listener(result);
  notifyListeners();
}

void OstrandClient::notifyListeners() {
  auto listeners = _listeners;
  for (auto& [id, listener] : listeners) listener();
}

void OstrandClient::failPendingCommands() {
  auto pending = std::move(_pendingCommands);
  _pendingCommands.clear();
  for (auto& [sequence, command] : pending) {
    command->expiry.cancel();
    command->outcome.settle(CorvaneModuleCommandState::deliveryFailed);
  }
}

void OstrandClient::setConnectionState(OstrandConnectionState state) {
  if (_disposed) return;
  const bool wasLinked = linked();
  _connectionState = state;
  if (wasLinked && !linked()) {
    failPendingCommands();
    _hubStatus.reset();
    _controls.clear();
    _reader.clear();
    _keepAlive.cancel();
  }
  notifyListeners();
}

Task<void> OstrandClient::writeFrame(std::string deviceId, Bytes frame) {
  if (!_central) throw DeviceError(DeviceErrorKind::state, "no adapter");
  std::string service(kOstrandServiceUuid);
  std::string characteristic(kOstrandCommandCharacteristicUuid);
  _lastFrameAt = _loop.now();
  Task<BluetoothLeWriteResult> writing =
      _central->writeWithResponse(std::move(deviceId), std::move(service), std::move(characteristic), std::move(frame));
  BluetoothLeWriteResult written = co_await std::move(writing);
  if (!written.ok) throw DeviceError(DeviceErrorKind::socket, written.error);
}

Task<void> OstrandClient::requestControlList() {
  if (!_connectedDeviceId) co_return;
  _controls.clear();
  Bytes frame = encodeOstrandCommand(OstrandCommand::requestControlList, nextFrameSequence());
  std::string deviceId = *_connectedDeviceId;
  Task<void> writing = writeFrame(std::move(deviceId), std::move(frame));
  co_await std::move(writing);
}

Task<bool> OstrandClient::requestBluetoothPermission() {
  co_return _central && _central->scanPermissionGranted() && _central->connectPermissionGranted();
}

void OstrandClient::setSessionWanted(bool wanted) {
  _sessionWanted = wanted;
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
    if (_loop.now() - _lastFrameAt < kKeepAliveMs) return;
    // An empty frame: the controller answers nothing, but the link stays in use.
    Bytes frame = buildControllerFrame({}, nextFrameSequence());
    std::string deviceId = *_connectedDeviceId;
    Task<void> writing = writeFrame(std::move(deviceId), std::move(frame));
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
  _connectedDeviceId = deviceId;
  _lastDeviceId = deviceId;
  _deviceKind = kind;
  _lastDeviceKind = kind;
  _reader.clear();
  setConnectionState(OstrandConnectionState::connected);
  if (_sessionWanted || _reconnectWanted) startKeepAlive();
  try {
    Task<void> asking = requestControlList();
    co_await std::move(asking);
  } catch (const std::exception& error) {
    if (*alive) logLine(std::string("control list request failed: ") + error.what());
  }
  co_return *alive && linked();
}

Task<void> OstrandClient::autoReconnect() {
  using S = OstrandConnectionState;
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
  if (connected || _disposed || !_connectedDeviceId || *_connectedDeviceId != deviceId) return;
  logLine("controller link lost");
  _connectedDeviceId.reset();
  setConnectionState(OstrandConnectionState::disconnected);
  if (_autoReconnectEnabled && (_sessionWanted || _reconnectWanted)) {
    std::weak_ptr<bool> alive = _alive;
    _reconnectTimer.cancel();
    _reconnectTimer = _loop.after(kReconnectDelayMs, [this, alive] {
      if (!alive.lock()) return;
      spawn(autoReconnect());
    });
  }
}

void OstrandClient::disconnect(bool keepAutoReconnect, bool notify) {
  if (!keepAutoReconnect) {
    _autoReconnectEnabled = false;
    _reconnectTimer.cancel();
    _reconnectTimer = {};
  }
  if (_central) _central->stopScan();
  std::optional<std::string> deviceId = std::exchange(_connectedDeviceId, std::nullopt);
  if (!notify) _deviceKind = OstrandDeviceKind::unknown;
  if (deviceId && _central) _central->disconnect(*deviceId);
  if (notify && !_disposed) setConnectionState(OstrandConnectionState::disconnected);
}

void OstrandClient::dispose() {
  if (_disposed) return;
  _reconnectTimer.cancel();
  _keepAlive.cancel();
  failPendingCommands();
  disconnect(false, false);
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
  const int id = _nextListenerId++;
  _resultListeners[id] = std::move(listener);
  return id;
}

void OstrandClient::handleNotification(const std::string& deviceId, const std::vector<std::uint8_t>& bytes) {
  if (_disposed || !_connectedDeviceId || *_connectedDeviceId != deviceId) return;
  _reader.append(bytes);
  while (auto item = _reader.next()) {
    if (item->frame) {
      handleFrame(*item->frame);
    } else {
      logLine("controller notification refused: " + item->error);
    }
  }
}

void OstrandClient::handleFrame(const ControllerFrame& frame) {
  if (auto control = parseControlNotification(frame.payload)) {
    bool replaced = false;
    for (auto& existing : _controls) {
      if (existing.controlId == control->controlId) {
        existing = *control;
        replaced = true;
      }
    }
    if (!replaced) _controls.push_back(*control);
    notifyListeners();
    return;
  }
  if (auto ack = parseCommandAck(frame.payload)) {
    auto it = _pendingCommands.find(ack->sequence);
    if (it == _pendingCommands.end()) return;  // late, duplicate or foreign: nothing waits for it
    auto pending = it->second;
    _pendingCommands.erase(it);
    pending->expiry.cancel();
    pending->outcome.settle(ack->accepted ? CorvaneModuleCommandState::confirmedByModule
                                          : CorvaneModuleCommandState::rejected);
    return;
  }
  if (frame.payload.size() == 2 && frame.payload[0] == 0xA0) {  // button
    const int index = frame.payload[1];
    const OstrandAction action = index == 0 ? OstrandAction::none
                                 : index == 1 ? OstrandAction::go
                                 : index == 2 ? OstrandAction::stop
                                              : OstrandAction::back;
    if (_onAction) _onAction(action);
    return;
  }
  if (frame.payload.size() == 3 && frame.payload[0] == 0xA1) {  // hub status
    _hubStatus = OstrandHubStatus{frame.payload[1] != 0, frame.payload[2]};
    notifyListeners();
    return;
  }
  logLine("controller notification ignored");
}

}  // namespace corvane
