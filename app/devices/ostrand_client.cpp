#include "app/devices/ostrand_client.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "app/devices/device_error.h"
#include "base/async.h"

namespace corvane {

namespace {

CorvaneModuleCommandResult resultFor(const OstrandControlRecord& control, CorvaneModuleCommand command,
                                     CorvaneModuleCommandState state) {
  return CorvaneModuleCommandResult{control.moduleIndex, command, state};
}

const char* kindName(OstrandDeviceKind kind) { return kind == OstrandDeviceKind::pluma ? "pluma" : "central"; }

// One code point of UTF-8 at `i`, advancing it; none for a broken or overlong sequence.
std::optional<char32_t> decodeOne(const std::string& text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++i;
    return std::nullopt;
  }
  if (i + extra >= text.size()) {  // cut short
    ++i;
    return std::nullopt;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += extra + 1;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A remembered id goes back to the central as it is: only the forms a central hands out
// (an address or a UUID) are taken back from the store.
bool plausibleDeviceId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

const char* scanOutcomeText(OstrandScanOutcome outcome) {
  switch (outcome) {
    case OstrandScanOutcome::none:
    case OstrandScanOutcome::found:
      return "";
    case OstrandScanOutcome::scanning:
      return "scanning";
    case OstrandScanOutcome::nothingFound:
      return "no controller found";
    case OstrandScanOutcome::noAdapter:
      return "no adapter";
    case OstrandScanOutcome::poweredOff:
      return "adapter powered off";
    case OstrandScanOutcome::permissionDenied:
      return "no permission";
    case OstrandScanOutcome::failed:
      return "scan failed";
  }
  return "";
}

std::string plainDeviceName(const std::string& advertised) {
  std::string out;
  std::size_t length = 0;
  std::size_t i = 0;
  while (i < advertised.size() && length < OstrandClient::kMaxNameLength) {
    const std::optional<char32_t> cp = decodeOne(advertised, i);
    if (!cp) continue;
    const bool control = *cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F);
    // Line and paragraph separators and the direction overrides would reshape the text
    // around the name.
    const bool layout = *cp == 0x2028 || *cp == 0x2029 || (*cp >= 0x202A && *cp <= 0x202E) ||
                        (*cp >= 0x2066 && *cp <= 0x2069);
    if (control || layout) continue;
    appendUtf8(out, *cp);
    ++length;
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

OstrandDeviceKind deviceKindFromName(const std::string& name) {
  std::string head = name.substr(0, 5);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "pluma" ? OstrandDeviceKind::pluma : OstrandDeviceKind::central;
}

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
  _reconnectAttempts = 0;
  scheduleReconnect();
}

void OstrandClient::scheduleReconnect() {
  if (_disposed || !_autoReconnectEnabled || !(_sessionWanted || _reconnectWanted)) return;
  Millis delay = kReconnectDelayMs;
  for (int i = 0; i < _reconnectAttempts && delay < kReconnectMaxDelayMs; ++i) delay *= 2;
  delay = std::min(delay, kReconnectMaxDelayMs);
  ++_reconnectAttempts;
  std::weak_ptr<bool> alive = _alive;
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

bool OstrandClient::startScan() {
  using S = OstrandConnectionState;
  if (_disposed) return false;
  if (_scanning) return true;
  if (linked() || _connectionState == S::connecting) return false;  // one link at a time
  const auto refuse = [this](OstrandScanOutcome outcome) {
    _scanOutcome = outcome;
    notifyListeners();
    return false;
  };
  if (!_central) return refuse(OstrandScanOutcome::noAdapter);
  switch (_central->availability()) {
    case BluetoothLeAvailability::available:
      break;
    case BluetoothLeAvailability::noAdapter:
      return refuse(OstrandScanOutcome::noAdapter);
    case BluetoothLeAvailability::poweredOff:
      return refuse(OstrandScanOutcome::poweredOff);
  }
  if (!_central->scanPermissionGranted()) {
    _scanOutcome = OstrandScanOutcome::permissionDenied;
    setConnectionState(S::permissionDenied);
    return false;
  }
  _scanResults.clear();
  _stateBeforeScan = _connectionState == S::permissionDenied ? S::idle : _connectionState;
  _scanning = true;
  _scanOutcome = OstrandScanOutcome::scanning;
  const int scanId = ++_scanId;
  setConnectionState(S::scanning);
  std::weak_ptr<bool> alive = _alive;
  // The central ends its own scans; this only ends one whose end never comes.
  _scanTimer = _loop.after(kScanMs + kReconnectDelayMs, [this, alive, scanId] {
    if (alive.lock() && scanId == _scanId) stopScan();
  });
  const BluetoothLeWriteResult started = _central->startScan(
      std::string(kOstrandServiceUuid), kScanMs,
      [this, alive, scanId](const BluetoothLeAdvertisement& advertisement) {
        if (alive.lock() && scanId == _scanId) onAdvertisement(advertisement);
      },
      [this, alive, scanId](const std::string& error) {
        if (!alive.lock() || scanId != _scanId || !_scanning) return;
        if (!error.empty()) logLine("controller scan failed: " + error);
        endScan(!error.empty()             ? OstrandScanOutcome::failed
                : _scanResults.empty() ? OstrandScanOutcome::nothingFound
                                       : OstrandScanOutcome::found);
      });
  if (!started.ok) {
    if (_scanning && scanId == _scanId) {
      logLine("controller scan failed: " + started.error);
      endScan(OstrandScanOutcome::failed);
    }
    return false;
  }
  return true;
}

void OstrandClient::stopScan() {
  if (!_scanning) return;
  ++_scanId;
  if (_central) _central->stopScan();
  endScan(_scanResults.empty() ? OstrandScanOutcome::nothingFound : OstrandScanOutcome::found);
}

void OstrandClient::endScan(OstrandScanOutcome outcome) {
  _scanning = false;
  _scanTimer.cancel();
  _scanOutcome = outcome;
  setConnectionState(_stateBeforeScan);
}

void OstrandClient::onAdvertisement(const BluetoothLeAdvertisement& advertisement) {
  if (!_scanning || advertisement.deviceId.empty() || advertisement.deviceId.size() > 64) return;
  const std::string name = plainDeviceName(advertisement.name);
  for (OstrandScanResult& known : _scanResults) {
    if (known.deviceId != advertisement.deviceId) continue;
    known.rssi = advertisement.rssi;
    if (!name.empty() && name != known.name) {
      known.name = name;
      known.kind = deviceKindFromName(name);
    }
    notifyListeners();
    return;
  }
  if (_scanResults.size() >= kMaxScanResults) return;
  _scanResults.push_back({advertisement.deviceId, name, deviceKindFromName(name), advertisement.rssi});
  notifyListeners();
}

Task<bool> OstrandClient::chooseDevice(std::string deviceId) {
  std::shared_ptr<bool> alive = _alive;
  if (_disposed) co_return false;
  std::optional<OstrandDeviceKind> kind;
  for (const OstrandScanResult& result : _scanResults) {
    if (result.deviceId == deviceId) kind = result.kind;
  }
  if (!kind && _lastDeviceId == deviceId) kind = _lastDeviceKind;
  if (!kind) {
    logLine("controller choice refused: not found by the scan");
    co_return false;
  }
  stopScan();
  if (linked() && _connectedDeviceId == deviceId) co_return true;
  if (linked() || _connectedDeviceId) disconnect(true, true);
  Task<bool> connecting = connectToDevice(deviceId, *kind);
  const bool connected = co_await std::move(connecting);
  if (!*alive || _disposed) co_return false;
  if (!connected) co_return false;
  _reconnectWanted = true;
  _autoReconnectEnabled = true;
  if (_memory) {
    _memory->setValues({{kDeviceIdKey, PreferenceValue(deviceId)},
                        {kDeviceKindKey, PreferenceValue(std::string(kindName(*kind)))}});
  }
  notifyListeners();
  co_return true;
}

void OstrandClient::restoreDevice() {
  if (!_memory) return;
  const std::optional<std::string> id = _memory->getText(kDeviceIdKey);
  if (!id) return;
  if (!plausibleDeviceId(*id)) {
    logLine("remembered controller ignored: not a device id");
    return;
  }
  _lastDeviceId = *id;
  _lastDeviceKind = _memory->getText(kDeviceKindKey) == std::optional<std::string>("pluma") ? OstrandDeviceKind::pluma
                                                                                           : OstrandDeviceKind::central;
  _reconnectWanted = true;
  _autoReconnectEnabled = true;
}

void OstrandClient::forgetDevice() {
  disconnect(false, !_disposed);
  _lastDeviceId.reset();
  _lastDeviceKind = OstrandDeviceKind::unknown;
  _reconnectWanted = false;
  if (_memory) _memory->setValues({{kDeviceIdKey, std::nullopt}, {kDeviceKindKey, std::nullopt}});
  if (!_disposed) notifyListeners();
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
    ++_scanId;
    _scanTimer.cancel();
    _scanOutcome = _scanResults.empty() ? OstrandScanOutcome::nothingFound : OstrandScanOutcome::found;
    if (_central) _central->stopScan();
    if (!notify) _connectionState = _stateBeforeScan;  // quietly, as asked
  }
  std::optional<std::string> deviceId = std::exchange(_connectedDeviceId, std::nullopt);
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
