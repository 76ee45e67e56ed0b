/*
 * Stands in for the Bluetooth adapter and the controller behind it, so device code can run on a
 * Loop without hardware. A write is recorded, its frame is read for sequence and command, and the
 * reply goes through the loop to the notification handler. Scans and link losses happen only when
 * a test triggers them, apart from the scan failure set by a flag. Loop jobs capture this object,
 * so it must outlive the replies still waiting there.
 */
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/devices/controller_frame.h"
#include "app/devices/device_async.h"
#include "base/loop.h"
#include "platform/api/bluetooth_le_central.h"

namespace corvane {

// A Bluetooth LE central that records every write and plays a controller behind it: after
// each module-command write it sends the module's acknowledgement, which a test can drop,
// delay, hold back for reordering, corrupt or split over two packets.
class FakeCentral final : public BluetoothLeCentral {
 public:
  // confirm and reject differ only in the last payload byte, 0 or 1. The other policies send that
  // same confirming payload but change whether, when or how intact it arrives.
  enum class AckPolicy { confirm, reject, drop, corrupt, split, hold };

  struct Write {
    std::string deviceId;
    std::string service;
    std::string characteristic;
    Bytes bytes;
  };

  explicit FakeCentral(Loop& loop) : _loop(loop) {}

  BluetoothLeAvailability available = BluetoothLeAvailability::available;
  bool permissions = true;
  bool connectSucceeds = true;
  bool writesSucceed = true;
  AckPolicy ackPolicy = AckPolicy::confirm;
  // For split this delays the first part, and the second follows 10 ms later.
  Millis ackDelayMs = 0;
  // The controls the hub reports after requestControlList.
  std::vector<Bytes> controlNotifications;

  // In call order, including writes that were made to fail.
  std::vector<Write> writes;
  std::vector<std::string> calls;  // "connect:<id>", "disconnect:<id>", "stopScan"
  // Complete frames in the order of their writes, kept until releaseHeldReversed sends them.
  std::vector<Bytes> heldAcks;

  BluetoothLeAvailability availability() const override { return available; }
  bool scanPermissionGranted() const override { return permissions; }
  bool connectPermissionGranted() const override { return permissions; }

  // Reports the outcome only through its result. The connection handler is not called here or in
  // disconnect; dropLink is what calls it.
  Task<BluetoothLeWriteResult> connect(std::string deviceId, std::string, std::string, Millis) override {
    calls.push_back("connect:" + deviceId);
    co_return BluetoothLeWriteResult{connectSucceeds, connectSucceeds ? "" : "refused"};
  }

  Task<BluetoothLeWriteResult> writeWithResponse(std::string deviceId, std::string service, std::string characteristic,
                                                 Bytes bytes) override {
    // Recorded before the failure check, so a test can count attempts. A failed write gets no
    // acknowledgement.
    writes.push_back({deviceId, service, characteristic, bytes});
    if (!writesSucceed) co_return BluetoothLeWriteResult{false, "write failed"};
    answer(deviceId, bytes);
    co_return BluetoothLeWriteResult{true, {}};
  }

  // Scans: recorded, then driven by the test (advertise, endScan). `scanStarts` false makes
  // the start fail; `scanFailsAtOnce` reports the failure through `ended` before returning.
  bool scanStarts = true;
  bool scanFailsAtOnce = false;
  std::string scannedService;
  // A refused start leaves the handlers of an earlier scan in place. With scanFailsAtOnce the
  // handlers must be stored before endScan, which calls the stored one, and the start still
  // returns success.
  BluetoothLeWriteResult startScan(std::string service, Millis, ScanHandler found, ScanEndHandler ended) override {
    calls.push_back("startScan");
    if (!scanStarts) return {false, "scan refused"};
    scannedService = service;
    _found = std::move(found);
    _ended = std::move(ended);
    if (scanFailsAtOnce) endScan("adapter busy");
    return {true, {}};
  }
  // Drops both handlers without calling the end handler, so a later advertise or endScan has no
  // effect.
  void stopScan() override {
    calls.push_back("stopScan");
    _found = {};
    _ended = {};
  }
  bool scanRunning() const { return static_cast<bool>(_ended); }
  void advertise(const std::string& id, const std::string& name, int rssi = -60) {
    if (_found) _found(BluetoothLeAdvertisement{id, name, rssi});
  }
  void endScan(const std::string& error = {}) {
    // The handler is moved out and both members are cleared before the call. It therefore sees
    // scanRunning() as false, and a scan it starts from inside is not wiped afterwards.
    auto ended = std::move(_ended);
    _found = {};
    _ended = {};
    if (ended) ended(error);
  }
  void disconnect(std::string deviceId) override { calls.push_back("disconnect:" + deviceId); }
  void setNotificationHandler(NotificationHandler handler) override { _notify = std::move(handler); }
  void setConnectionHandler(ConnectionHandler handler) override { _connection = std::move(handler); }

  void notify(const std::string& deviceId, Bytes bytes) {
    if (_notify) _notify(deviceId, std::move(bytes));
  }
  void dropLink(const std::string& deviceId) {
    if (_connection) _connection(deviceId, false);
  }
  // Sends the held acknowledgements, newest first.
  void releaseHeldReversed(const std::string& deviceId) {
    // Taken out of the member first, so acknowledgements held while the handler runs go to a fresh
    // list and do not disturb this loop. Three held frames go out as third, second, first.
    auto held = std::move(heldAcks);
    heldAcks.clear();
    for (auto it = held.rbegin(); it != held.rend(); ++it) notify(deviceId, *it);
  }

 private:
  void answer(const std::string& deviceId, const Bytes& frame) {
    // Nine header bytes and the CRC make 10, the shortest frame. With a zero length, index 9 would
    // be the CRC and not a command.
    if (frame.size() < 10 || frame[8] == 0) return;
    const int sequence = frame[6] | (frame[7] << 8);
    // Only the bare request, with payload length 1, gets the list. It is answered whatever the
    // ackPolicy, and no acknowledgement follows.
    if (frame[9] == static_cast<std::uint8_t>(OstrandCommand::requestControlList) && frame[8] == 1) {
      for (std::size_t i = 0; i < controlNotifications.size(); ++i) {
        // Notifications are numbered from 1 on their own, independent of the request's sequence.
        Bytes note = buildControllerFrame(controlNotifications[i], static_cast<int>(i + 1));
        _loop.post([this, deviceId, note] { notify(deviceId, note); });
      }
      return;
    }
    // Echoes the sequence low byte first: 0x1234 gives 0x90, 0x34, 0x12 and then the result.
    const Bytes payload = {0x90, static_cast<std::uint8_t>(sequence & 0xFF), static_cast<std::uint8_t>(sequence >> 8),
                           static_cast<std::uint8_t>(ackPolicy == AckPolicy::reject ? 1 : 0)};
    Bytes ack = buildControllerFrame(payload, sequence);
    switch (ackPolicy) {
      case AckPolicy::drop:
        return;
      case AckPolicy::hold:
        heldAcks.push_back(ack);
        return;
      case AckPolicy::corrupt:
        // Flips a bit of the echoed sequence after the CRC was computed, so the receiver's CRC
        // check fails.
        ack[10] ^= 0x01;
        break;
      case AckPolicy::split: {
        // The 14 bytes are cut into 5 and 9, inside the fixed header, so the first packet does not
        // even show the length.
        Bytes head(ack.begin(), ack.begin() + 5);
        Bytes tail(ack.begin() + 5, ack.end());
        _loop.after(ackDelayMs, [this, deviceId, head] { notify(deviceId, head); });
        _loop.after(ackDelayMs + 10, [this, deviceId, tail] { notify(deviceId, tail); });
        return;
      }
      default:
        break;
    }
    _loop.after(ackDelayMs, [this, deviceId, ack] { notify(deviceId, ack); });
  }

  Loop& _loop;
  NotificationHandler _notify;
  ConnectionHandler _connection;
  ScanHandler _found;
  ScanEndHandler _ended;
};

}  // namespace corvane
