/*
 * Turns the remote host's state and the operator's actions into the state of a pairing screen.
 * Actions spawn coroutines that call the host, and rebuild() publishes a whole new state from the
 * host's answers and the model's own error, code and countdown. The screen may close, or the model
 * be destroyed, while a coroutine waits, so after a host call a weak reference to _alive is
 * checked before any member is used. open() subscribes to the host's changes; close() is final,
 * and later actions do nothing.
 */
#include "app/remote/host_pairing_model.h"

#include <exception>

#include "app/remote/pairing_qr.h"
#include "app/remote/remote_text.h"
#include "base/async.h"

namespace corvane {

namespace {

// Characters outside the basic plane, such as most emoji, take two units, so a name may be cut
// after 40 of them.
constexpr std::size_t kMaxDeviceNameUnits = 80;

// An exception_ptr can only be read by throwing it again; what is not a std::exception has no text
// to give.
std::string errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

HostPairingModel::HostPairingModel(Loop& loop, RemoteHostController& host)
    : StateHolder<HostPairingState>(HostPairingState{}), _loop(loop), _host(host) {}

HostPairingModel::~HostPairingModel() {
  if (!_closed) close();
  *_alive = false;
}

void HostPairingModel::open() {
  // The subscription doubles as the mark of an opened screen, so a second call starts nothing
  // twice.
  if (_closed || _hostSubscription) return;
  _hostSubscription = _host.listen([this] {
    if (!_closed) rebuild();
  });
  // Draws the paired devices at once, without waiting for the server to start.
  rebuild();
  spawn(startHosting());
}

void HostPairingModel::close() {
  if (_closed) return;
  // Goes first, so that a change the host reports while the window closes no longer reaches
  // rebuild().
  _hostSubscription.cancel();
  stopPairing(false);
  _closed = true;
  StateHolder<HostPairingState>::close();
}

// The exception is stored rather than handled in the catch block, because the model may be gone by
// then. `step` is taken by value: its captures then live in the coroutine's frame for as long as
// the step runs.
Task<bool> HostPairingModel::runHostStep(std::function<Task<void>()> step) {
  std::weak_ptr<bool> alive = _alive;
  std::exception_ptr failure;
  try {
    Task<void> running = step();
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  // The order matters: _closed is a member and may be read only once `alive` shows that the model
  // still exists. A failure that arrives after closing is dropped.
  if (!alive.lock() || _closed) co_return false;
  if (failure) {
    _error = HostPairingError{HostPairingErrorKind::startFailed, errorText(failure)};
    rebuild();
    co_return false;
  }
  co_return true;
}

Task<void> HostPairingModel::startHosting() {
  Task<bool> starting = runHostStep([this] { return _host.ensureServerStarted(); });
  if (!co_await std::move(starting)) co_return;
  rebuild();
}

void HostPairingModel::addDevice() {
  if (!_closed) spawn(addDeviceTask());
}

Task<void> HostPairingModel::addDeviceTask() {
  std::weak_ptr<bool> alive = _alive;
  std::optional<std::string> address;
  std::string token;
  std::exception_ptr failure;
  try {
    Task<std::optional<std::string>> refreshing = _host.refreshAddress();
    address = co_await std::move(refreshing);
    // Without an address no window is opened, as the code would have nowhere to send the device.
    // The old error is cleared here, before the wait for the token.
    if (address && alive.lock() && !_closed) {
      _error.reset();
      rebuild();
      Task<std::string> opening = _host.openPairing();
      token = co_await std::move(opening);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.lock()) co_return;
  if (_closed) {
    // The screen went while the window was opening: it must not stay open behind it.
    if (!token.empty()) _host.closePairing();
    co_return;
  }
  if (failure) {
    _error = HostPairingError{HostPairingErrorKind::startFailed, errorText(failure)};
    rebuild();
    co_return;
  }
  if (!address) {
    _error = HostPairingError{HostPairingErrorKind::noAddress, {}};
    rebuild();
    co_return;
  }
  _countdown.cancel();
  _qrText = PairingQr{*address, _host.port(), token}.toJson();
  // The mark tick() compares with: if two devices are paired now, a count of three means the code
  // has been used and the window can close.
  _devicesWhenShown = _host.pairedDevices().size();
  // Filled in now, or the first drawing would lack the time left until a tick came a second later.
  _remainingMs = remaining();
  std::weak_ptr<bool> ticking = _alive;
  _countdown = _loop.every(kTickMs, [this, ticking] {
    if (ticking.lock()) tick();
  });
  rebuild();
}

void HostPairingModel::tick() {
  if (_closed) return;
  if (_host.pairedDevices().size() > _devicesWhenShown || remaining() < 1) {
    stopPairing();
    return;
  }
  _remainingMs = remaining();
  rebuild();
}

// With an expiry at 120000, a clock at 119500 leaves 500 and one at 121000 leaves 0, not -1000. No
// open window also gives 0, which makes tick() take the code down.
Millis HostPairingModel::remaining() const {
  auto expiresAt = _host.pairingExpiresAt();
  if (!expiresAt) return 0;
  Millis left = *expiresAt - _loop.now();
  return left < 0 ? 0 : left;
}

// close() passes false, so that no state is published for a screen on its way out; the code is
// dropped either way.
void HostPairingModel::stopPairing(bool rebuildAfter) {
  _countdown.cancel();
  _countdown = Timer();
  _host.closePairing();
  if (rebuildAfter && !_closed) {
    _qrText.reset();
    _remainingMs = 0;
    rebuild();
  } else {
    _qrText.reset();
  }
}

void HostPairingModel::stopHosting() {
  if (!_closed) spawn(stopHostingTask());
}

Task<void> HostPairingModel::stopHostingTask() {
  Task<bool> stopping = runHostStep([this] { return _host.stopHosting(); });
  // If stopping failed, the screen is not asked to close, so the error that runHostStep drew stays
  // in view.
  if (!co_await std::move(stopping)) co_return;
  if (onCloseRequested) onCloseRequested();
}

void HostPairingModel::tapDevice(const std::string& deviceId) {
  if (!_closed) spawn(tapDeviceTask(deviceId));
}

Task<void> HostPairingModel::tapDeviceTask(std::string deviceId) {
  Task<bool> starting = runHostStep([this] { return _host.ensureServerStarted(); });
  if (!co_await std::move(starting)) co_return;
  // Asked only after the server is known to run; if it could not start, the screen shows the error
  // instead of a notice.
  bool connected = _host.connectedDeviceIds().count(deviceId) > 0;
  notice(connected ? HostPairingNotice::connected : HostPairingNotice::noConnection);
}

void HostPairingModel::revokeDevice(const std::string& deviceId) {
  if (_closed) return;
  // Looked up before the task starts, as the device may have left the list when the failure notice
  // needs its name.
  std::string name;
  for (const auto& device : state().devices)
    if (device.id == deviceId) name = device.name;
  spawn(revokeDeviceTask(deviceId, name));
}

Task<void> HostPairingModel::revokeDeviceTask(std::string deviceId, std::string name) {
  std::weak_ptr<bool> alive = _alive;
  bool failed = false;
  try {
    Task<bool> revoking = _host.revokeDevice(deviceId);
    co_await std::move(revoking);
  } catch (...) {
    failed = true;
  }
  if (!alive.lock() || _closed) co_return;
  // Success gives no notice, and neither does an answer of false from the host; only a throw does.
  if (failed) notice(HostPairingNotice::couldNotRemove, name);
}

void HostPairingModel::revokeAll() {
  if (!_closed && !state().devices.empty()) spawn(revokeAllTask());
}

Task<void> HostPairingModel::revokeAllTask() {
  std::weak_ptr<bool> alive = _alive;
  bool failed = false;
  try {
    Task<void> revoking = _host.revokeAll();
    co_await std::move(revoking);
  } catch (...) {
    failed = true;
  }
  if (!alive.lock() || _closed) co_return;
  notice(failed ? HostPairingNotice::couldNotRemoveDevices : HostPairingNotice::allDevicesRemoved);
}

void HostPairingModel::notice(HostPairingNotice kind, const std::string& name) {
  if (!_closed && onNotice) onNotice(kind, name);
}

void HostPairingModel::rebuild() {
  if (_closed) return;
  HostPairingState next;
  next.running = _host.isRunning();
  next.error = _error;
  next.qrText = _qrText;
  next.remainingMs = _remainingMs;
  // Fetched once, so that all rows are judged by the same set of connections.
  std::set<std::string> connected = _host.connectedDeviceIds();
  for (const auto& device : _host.pairedDevices()) {
    // The stored list is read back from the keyring: a name is cut here too, whatever wrote it.
    next.devices.push_back(
        {device.id, cutToUtf16Units(device.name, kMaxDeviceNameUnits), connected.count(device.id) > 0});
  }
  publish(std::move(next));
}

}  // namespace corvane
