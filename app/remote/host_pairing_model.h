#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/remote/remote_host_controller.h"
#include "base/loop.h"
#include "base/state_holder.h"

namespace corvane {

// Why the red box of the show computer's pairing screen is up.
enum class HostPairingErrorKind {
  startFailed,  // the server (or a step through it) threw; `detail` holds its text
  noAddress,    // no private IPv4 address to put in a code
};

struct HostPairingError {
  HostPairingErrorKind kind = HostPairingErrorKind::startFailed;
  std::string detail;
  bool operator==(const HostPairingError&) const = default;
};

struct HostPairingDevice {
  std::string id;
  std::string name;  // at most 80 UTF-16 units
  bool connected = false;
  bool operator==(const HostPairingDevice&) const = default;
};

struct HostPairingState {
  bool running = false;
  std::optional<HostPairingError> error;
  // The pairing code's JSON while a window is open. It holds the token: never log it.
  std::optional<std::string> qrText;
  Millis remainingMs = 0;
  std::vector<HostPairingDevice> devices;  // in stored order
  bool operator==(const HostPairingState&) const = default;
};

// The short messages of the screen, shown once each.
enum class HostPairingNotice { connected, noConnection, couldNotRemove, allDevicesRemoved, couldNotRemoveDevices };

// The show computer's pairing screen without its widgets: keeps the server running while
// shown, opens a 120 s pairing window on request and counts it down, lists the paired
// devices and removes them. Every timer runs on the loop. Loop thread only.
class HostPairingModel final : public StateHolder<HostPairingState> {
 public:
  HostPairingModel(Loop& loop, RemoteHostController& host);
  ~HostPairingModel() override;

  // Called once when the screen shows: listens to the controller and starts the server.
  void open();
  // The main button: a new code (a new token and a new 120 s window), replacing any older one.
  void addDevice();
  // The power button: hosting off, then `onCloseRequested`.
  void stopHosting();
  // A tap on a device row.
  void tapDevice(const std::string& deviceId);
  // After the operator confirmed.
  void revokeDevice(const std::string& deviceId);
  void revokeAll();
  // The screen goes: the open window closes, the server keeps running.
  void close() override;

  // Closes the pairing window and drops the code (the timer's end, a new device).
  void stopPairing(bool rebuild = true);

  std::function<void(HostPairingNotice notice, const std::string& deviceName)> onNotice;
  std::function<void()> onCloseRequested;

  static constexpr Millis kTickMs = 1'000;

 private:
  // Awaits one step of the host. False when the screen closed meanwhile or the step failed;
  // a failure is then the screen's error, drawn at once.
  Task<bool> runHostStep(std::function<Task<void>()> step);
  Task<void> startHosting();
  Task<void> addDeviceTask();
  Task<void> stopHostingTask();
  Task<void> tapDeviceTask(std::string deviceId);
  Task<void> revokeDeviceTask(std::string deviceId, std::string name);
  Task<void> revokeAllTask();
  void tick();
  Millis remaining() const;
  void rebuild();
  void notice(HostPairingNotice kind, const std::string& name = {});

  Loop& _loop;
  RemoteHostController& _host;
  std::optional<HostPairingError> _error;
  std::optional<std::string> _qrText;
  Millis _remainingMs = 0;
  Timer _countdown;
  std::size_t _devicesWhenShown = 0;
  bool _closed = false;
  Subscription _hostSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
