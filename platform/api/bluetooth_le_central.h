#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

// What the machine offers of Bluetooth LE right now.
enum class BluetoothLeAvailability { available, noAdapter, poweredOff };

struct BluetoothLeWriteResult {
  bool ok = false;
  std::string error;  // why, for logs, when not ok
};

// One sighting of an advertising device during a scan.
struct BluetoothLeAdvertisement {
  std::string deviceId;
  std::string name;  // as the device advertises it: outside text, shown only as plain text
  int rssi = 0;
};

// A Bluetooth LE central: scan for devices, connect to a device by id, write with response to a
// characteristic of a service, and hear its notifications. Loop thread only; callbacks
// arrive on the loop. Writes go through the central's own queue, one at a time, without a
// time-out of their own (the link's supervision ends a dead one).
class BluetoothLeCentral {
 public:
  virtual ~BluetoothLeCentral() = default;

  virtual BluetoothLeAvailability availability() const = 0;
  // Read without asking: whether scanning and connecting are allowed.
  virtual bool scanPermissionGranted() const = 0;
  virtual bool connectPermissionGranted() const = 0;

  // Connects and subscribes to the notifications of `notifyCharacteristic`; false with the
  // reason in `error` when it cannot.
  virtual Task<BluetoothLeWriteResult> connect(std::string deviceId, std::string service,
                                               std::string notifyCharacteristic, Millis timeout) = 0;
  virtual Task<BluetoothLeWriteResult> writeWithResponse(std::string deviceId, std::string service,
                                                         std::string characteristic,
                                                         std::vector<std::uint8_t> bytes) = 0;
  // Looks for devices that advertise `service`, for at most `duration`: `found` hears every
  // sighting (a device may be heard more than once), `ended` once when the scan ends by
  // itself (empty error) or fails. Not ok when it cannot start. A new scan replaces a
  // running one; stopScan ends it without calling `ended`.
  using ScanHandler = std::function<void(const BluetoothLeAdvertisement&)>;
  using ScanEndHandler = std::function<void(const std::string& error)>;
  virtual BluetoothLeWriteResult startScan(std::string service, Millis duration, ScanHandler found,
                                           ScanEndHandler ended) = 0;
  virtual void stopScan() = 0;
  virtual void disconnect(std::string deviceId) = 0;

  // One handler each; a new one replaces the old, an empty one removes it.
  using NotificationHandler = std::function<void(const std::string& deviceId, std::vector<std::uint8_t> bytes)>;
  using ConnectionHandler = std::function<void(const std::string& deviceId, bool connected)>;
  virtual void setNotificationHandler(NotificationHandler handler) = 0;
  virtual void setConnectionHandler(ConnectionHandler handler) = 0;
};

}  // namespace corvane
