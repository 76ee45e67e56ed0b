#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/api/bluetooth_le_central.h"
#include "platform/api/plugin_registry.h"

class QBluetoothDeviceDiscoveryAgent;

namespace corvane {

// The Bluetooth LE central over Qt Bluetooth (BlueZ on Linux). Each connected device has one
// write in flight at a time; the others wait in its queue. On a machine without an adapter
// it says so and refuses to connect. Loop thread only; needs a running Qt event loop.
class QtBluetoothCentral final : public BluetoothLeCentral, public Plugin {
 public:
  explicit QtBluetoothCentral(Loop& loop);
  ~QtBluetoothCentral() override;

  // Plugin
  PluginRole role() const override { return PluginRole::BluetoothLe; }
  bool available() const override { return availability() == BluetoothLeAvailability::available; }
  std::string unavailableReason() const override;

  // BluetoothLeCentral
  BluetoothLeAvailability availability() const override;
  bool scanPermissionGranted() const override { return true; }  // desktop BlueZ asks nothing
  bool connectPermissionGranted() const override { return true; }
  Task<BluetoothLeWriteResult> connect(std::string deviceId, std::string service, std::string notifyCharacteristic,
                                       Millis timeout) override;
  Task<BluetoothLeWriteResult> writeWithResponse(std::string deviceId, std::string service,
                                                 std::string characteristic,
                                                 std::vector<std::uint8_t> bytes) override;
  BluetoothLeWriteResult startScan(std::string service, Millis duration, ScanHandler found,
                                   ScanEndHandler ended) override;
  void stopScan() override;
  void disconnect(std::string deviceId) override;
  void setNotificationHandler(NotificationHandler handler) override { _notify = std::move(handler); }
  void setConnectionHandler(ConnectionHandler handler) override { _connection = std::move(handler); }

  struct Link;

 private:
  Loop& _loop;
  std::map<std::string, std::shared_ptr<Link>> _links;
  std::unique_ptr<QBluetoothDeviceDiscoveryAgent> _scan;
  NotificationHandler _notify;
  ConnectionHandler _connection;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
