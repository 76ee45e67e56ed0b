#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/api/ostrand_client.h"
#include "app/devices/controller_frame.h"
#include "app/devices/device_async.h"
#include "base/loop.h"
#include "platform/api/bluetooth_le_central.h"
#include "platform/api/preference_store.h"

namespace corvane {

enum class OstrandConnectionState { idle, scanning, connecting, pairing, connected, disconnected, permissionDenied };
enum class OstrandDeviceKind { unknown, central, pluma };
// The controller's button actions; index 0 does nothing, 1 is GO, 2 STOP, 3 and above back.
enum class OstrandAction { none, go, stop, back };

struct OstrandGenericButtonEvent {
  enum class Kind { keyboard, consumer };
  Kind kind = Kind::keyboard;
  int code = 0;
  // The mapping key of the button: "usb:cc:<code>" for a consumer-control usage, else
  // "usb:kb:<code>".
  std::string triggerKey() const {
    return std::string(kind == Kind::consumer ? "usb:cc:" : "usb:kb:") + std::to_string(code);
  }
};

// "none", "go", "stop", "back": the action's name in "controle:<name>" mapping keys.
inline const char* nameOf(OstrandAction action) {
  switch (action) {
    case OstrandAction::go:
      return "go";
    case OstrandAction::stop:
      return "stop";
    case OstrandAction::back:
      return "back";
    case OstrandAction::none:
      break;
  }
  return "none";
}

// A controller heard during a scan. The name is the advertised one made plain: control
// characters and broken UTF-8 dropped, cut to kMaxNameLength code points.
struct OstrandScanResult {
  std::string deviceId;
  std::string name;
  OstrandDeviceKind kind = OstrandDeviceKind::central;
  int rssi = 0;
  bool operator==(const OstrandScanResult&) const = default;
};

// How the last scan went, for the controller screen.
enum class OstrandScanOutcome { none, scanning, found, nothingFound, noAdapter, poweredOff, permissionDenied, failed };

// The operator's text for an outcome ("" for none and found).
const char* scanOutcomeText(OstrandScanOutcome outcome);

// The advertised name made plain text (see OstrandScanResult).
std::string plainDeviceName(const std::string& advertised);
// A DC-motor device advertises itself as "Pluma…"; every other controller is a hub.
OstrandDeviceKind deviceKindFromName(const std::string& name);

struct OstrandHubStatus {
  bool batteryKnown = false;
  int battery = 0;
};

// The system's end of the Ostrand controller link over a Bluetooth LE central: connection
// state, the reported controls and the module-command queue with one result per command.
// Without a central, or on a machine without an adapter, every command ends deliveryFailed
// and nothing is written. Loop thread only.
class OstrandClient final : public IOstrandClient {
 public:
  // How long a written command waits for the module's answer before it is expired.
  static constexpr Millis kCommandExpiryMs = 2000;
  // While a session is wanted, an empty frame keeps the link busy when nothing else is sent.
  static constexpr Millis kKeepAliveMs = 4000;
  static constexpr Millis kConnectTimeoutMs = 10000;
  static constexpr Millis kReconnectDelayMs = 2000;
  // A reconnection after a lost link that fails is tried again, each wait twice the last, up
  // to this.
  static constexpr Millis kReconnectMaxDelayMs = 30000;
  static constexpr Millis kScanMs = 10000;
  // A scan keeps at most this many devices: a crowd of advertisers cannot grow it further.
  static constexpr std::size_t kMaxScanResults = 32;
  static constexpr std::size_t kMaxNameLength = 64;
  // Where the chosen controller is remembered across runs.
  static constexpr const char* kDeviceIdKey = "corvane_ostrand_device_id";
  static constexpr const char* kDeviceKindKey = "corvane_ostrand_device_kind";

  OstrandClient(Loop& loop, std::shared_ptr<BluetoothLeCentral> central,
                std::function<void(OstrandAction)> onAction = {},
                std::function<void(OstrandGenericButtonEvent)> onGenericButton = {},
                std::function<void(const std::string&)> log = {}, PreferenceStore* memory = nullptr);
  ~OstrandClient() override;
  OstrandClient(const OstrandClient&) = delete;
  OstrandClient& operator=(const OstrandClient&) = delete;

  // IOstrandClient
  const std::vector<OstrandControlRecord>& controls() const override { return _controls; }
  bool isHubConnected() const override;
  int defaultRangeMin() const override { return 0; }
  int defaultRangeMax() const override { return 1000; }
  std::int64_t lastQueueMs() const override { return _lastQueueWaitMs; }
  std::int64_t lastWriteMs() const override { return _lastWriteMs; }
  Task<CorvaneModuleCommandResult> sendModuleCommand(CorvaneModuleCommand command, OstrandControlRecord control,
                                                     ModuleCommandArgs args) override;

  OstrandConnectionState connectionState() const { return _connectionState; }
  OstrandDeviceKind deviceKind() const { return _deviceKind; }
  const std::optional<std::string>& connectedDeviceId() const { return _connectedDeviceId; }
  const std::optional<OstrandHubStatus>& hubStatus() const { return _hubStatus; }
  bool sessionWanted() const { return _sessionWanted; }
  bool reconnectWanted() const { return _reconnectWanted; }
  void setSessionWanted(bool wanted);
  // Why the link cannot be used on this machine ("no adapter", ...); empty when it can.
  std::string unavailableReason() const;

  int nextFrameSequence();
  void setConnectionState(OstrandConnectionState state);
  void failPendingCommands();
  Task<void> requestControlList();
  Task<void> writeFrame(std::string deviceId, Bytes frame);
  Task<bool> requestBluetoothPermission();
  // Connects to the device the caller chose (a scan result or the remembered one).
  Task<bool> connectToDevice(std::string deviceId, OstrandDeviceKind kind);
  Task<void> autoReconnect();

  // Finding and choosing a controller. A scan runs kScanMs (state `scanning`) and collects
  // the controllers that advertise the controller service; false, with the outcome saying
  // why, when it cannot start (no adapter, powered off, no permission, a link in use).
  bool startScan();
  void stopScan();
  bool scanning() const { return _scanning; }
  const std::vector<OstrandScanResult>& scanResults() const { return _scanResults; }
  OstrandScanOutcome scanOutcome() const { return _scanOutcome; }
  // Connects to a controller of the last scan (or the remembered one), remembers it on
  // success and keeps reconnecting to it when the link is lost. False for an id the scan did
  // not find and when the connection fails.
  Task<bool> chooseDevice(std::string deviceId);
  // Reads the remembered controller again (the constructor does it once); with one, a
  // reconnection is wanted, so autoReconnect after start-up connects to it.
  void restoreDevice();
  // Disconnects and forgets the remembered controller.
  void forgetDevice();
  const std::optional<std::string>& rememberedDeviceId() const { return _lastDeviceId; }
  void disconnect(bool keepAutoReconnect = false, bool notify = true);
  void dispose();

  // Change listeners and the results stream.
  int addListener(std::function<void()> listener);
  void removeListener(int id);
  int addResultListener(std::function<void(const CorvaneModuleCommandResult&)> listener);

  // Handed the raw notification bytes of the connected device (the central's handler calls
  // it; tests may too).
  void handleNotification(const std::string& deviceId, const std::vector<std::uint8_t>& bytes);

 private:
  struct Pending {
    OstrandControlRecord control;
    CorvaneModuleCommand command;
    OneShot<CorvaneModuleCommandState> outcome;
    Timer expiry;
  };

  Task<CorvaneModuleCommandResult> writeStep(CorvaneModuleCommand command, OstrandControlRecord control,
                                             NormalizedModuleArgs args, int sequence, int generation,
                                             Millis queuedAt);
  Task<CorvaneModuleCommandResult> queued(CorvaneModuleCommand command, OstrandControlRecord control,
                                          NormalizedModuleArgs args, int sequence, int generation, Millis queuedAt);
  void emitCommandResult(const CorvaneModuleCommandResult& result);
  void notifyListeners();
  void handleFrame(const ControllerFrame& frame);
  void handleLinkChange(const std::string& deviceId, bool connected);
  void scheduleReconnect();
  Task<void> reconnectAfterLoss();
  void onAdvertisement(const BluetoothLeAdvertisement& advertisement);
  void endScan(OstrandScanOutcome outcome);
  void startKeepAlive();
  void logLine(const std::string& line);
  bool linked() const;

  Loop& _loop;
  std::shared_ptr<BluetoothLeCentral> _central;
  std::function<void(OstrandAction)> _onAction;
  std::function<void(OstrandGenericButtonEvent)> _onGenericButton;
  std::function<void(const std::string&)> _log;
  PreferenceStore* _memory = nullptr;

  OstrandConnectionState _connectionState = OstrandConnectionState::idle;
  OstrandDeviceKind _deviceKind = OstrandDeviceKind::unknown;
  std::optional<std::string> _connectedDeviceId;
  std::optional<std::string> _lastDeviceId;
  OstrandDeviceKind _lastDeviceKind = OstrandDeviceKind::unknown;
  std::vector<OstrandControlRecord> _controls;
  std::optional<OstrandHubStatus> _hubStatus;
  int _frameSequence = 0;
  TurnQueue _commandQueue;
  std::map<int, int> _stopGenerations;
  std::map<int, std::shared_ptr<Pending>> _pendingCommands;
  std::int64_t _lastQueueWaitMs = 0;
  std::int64_t _lastWriteMs = 0;
  Millis _lastFrameAt = 0;
  bool _disposed = false;
  bool _autoReconnectEnabled = false;
  bool _sessionWanted = false;
  bool _reconnectWanted = false;
  bool _reconnectInProgress = false;
  Timer _reconnectTimer;
  int _reconnectAttempts = 0;
  bool _scanning = false;
  int _scanId = 0;  // callbacks of an earlier scan are ignored
  Timer _scanTimer;
  OstrandConnectionState _stateBeforeScan = OstrandConnectionState::idle;
  std::vector<OstrandScanResult> _scanResults;
  OstrandScanOutcome _scanOutcome = OstrandScanOutcome::none;
  Timer _keepAlive;
  ControllerFrameReader _reader;
  std::map<int, std::function<void()>> _listeners;
  std::map<int, std::function<void(const CorvaneModuleCommandResult&)>> _resultListeners;
  int _nextListenerId = 1;
  // Cleared on destruction; tasks still running check it after every wait.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
