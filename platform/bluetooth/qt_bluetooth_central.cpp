/*
 * Turns Qt's Bluetooth LE signals into scan callbacks and coroutine results. connect builds a
 * Link, and the signals then step through service discovery, detail discovery and switching on
 * notifications before its Wait is settled. Writes queue on the Link and go out one at a time,
 * each started when the one before it finishes. Signal handlers hold the Link weakly, because the
 * Link owns the Qt objects those handlers hang on. Released Qt objects are freed by a posted loop
 * step, so the loop has to outlive the central.
 */
#include "platform/bluetooth/qt_bluetooth_central.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QLowEnergyController>
#include <QLowEnergyService>

#include <algorithm>
#include <deque>

#include "base/async.h"

namespace corvane {

namespace {

// The descriptor a client writes on the device to turn on notifications for one characteristic.
const QBluetoothUuid kClientConfiguration(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);

// One wait for the platform: settled by a Qt signal or the loop's deadline.
struct Wait {
  detail::Waiter waiter;
  bool finished = false;
  bool timedOut = false;
  BluetoothLeWriteResult result;
  Timer deadline;

  // The first outcome wins: once finished or timedOut is set, later calls change nothing, so a
  // failAll after a timeout cannot resume the coroutine a second time. The result is stored before
  // the resume because the coroutine reads it when it continues.
  void finish(bool ok, std::string error = {}) {
    if (finished || timedOut) return;
    finished = true;
    result = {ok, std::move(error)};
    deadline.cancel();
    waiter.resume();
  }
};

QByteArray toQt(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// One connected device: its controller, the discovered service and the queue of writes.
struct QtBluetoothCentral::Link {
  std::unique_ptr<QLowEnergyController> controller;
  // Null until discoveryFinished creates it; writeWithResponse takes null to mean not connected.
  std::unique_ptr<QLowEnergyService> service;
  QBluetoothUuid serviceUuid;
  QBluetoothUuid notifyUuid;
  std::shared_ptr<Wait> connecting;
  struct Write {
    QBluetoothUuid characteristic;
    QByteArray bytes;
    std::shared_ptr<Wait> wait;
  };
  std::deque<Write> writes;  // the front one is in flight

  // Sends the front write but leaves it queued until finishFront removes it. A characteristic the
  // service lacks fails that write, and finishFront then calls back here for the next one; each
  // round removes one entry, so the recursion ends at the latest with an empty queue.
  void startNextWrite() {
    if (writes.empty() || !service) return;
    const Write& next = writes.front();
    const QLowEnergyCharacteristic characteristic = service->characteristic(next.characteristic);
    if (!characteristic.isValid()) {
      failFront("characteristic not found");
      return;
    }
    service->writeCharacteristic(characteristic, next.bytes, QLowEnergyService::WriteWithResponse);
  }
  void finishFront(bool ok, const std::string& error = {}) {
    if (writes.empty()) return;
    // Copied out because pop_front destroys the entry holding it.
    auto wait = writes.front().wait;
    writes.pop_front();
    wait->finish(ok, error);
    startNextWrite();
  }
  void failFront(const std::string& error) { finishFront(false, error); }
  // Settles whatever is pending with one error. The queue is moved out first so that none of the
  // remaining writes is started: with three queued, all three fail and nothing more is sent.
  void failAll(const std::string& error) {
    auto pending = std::move(writes);
    writes.clear();
    for (auto& w : pending) w.wait->finish(false, error);
    if (connecting) connecting->finish(false, error);
  }
};

QtBluetoothCentral::QtBluetoothCentral(Loop& loop) : _loop(loop) {}

QtBluetoothCentral::~QtBluetoothCentral() {
  *_alive = false;
  stopScan();
  for (auto& [id, link] : _links) link->failAll("central closed");
}

BluetoothLeAvailability QtBluetoothCentral::availability() const {
  const auto adapters = QBluetoothLocalDevice::allDevices();
  if (adapters.isEmpty()) return BluetoothLeAvailability::noAdapter;
  QBluetoothLocalDevice local;
  if (!local.isValid()) return BluetoothLeAvailability::noAdapter;
  if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff) return BluetoothLeAvailability::poweredOff;
  return BluetoothLeAvailability::available;
}

std::string QtBluetoothCentral::unavailableReason() const {
  switch (availability()) {
    case BluetoothLeAvailability::available:
      return {};
    case BluetoothLeAvailability::noAdapter:
      return "no adapter";
    case BluetoothLeAvailability::poweredOff:
      return "adapter powered off";
  }
  return "no adapter";
}

Task<BluetoothLeWriteResult> QtBluetoothCentral::connect(std::string deviceId, std::string service,
                                                         std::string notifyCharacteristic, Millis timeout) {
  if (availability() != BluetoothLeAvailability::available) co_return BluetoothLeWriteResult{false, unavailableReason()};
  const QBluetoothAddress address(QString::fromStdString(deviceId));
  if (address.isNull()) co_return BluetoothLeWriteResult{false, "not a device address"};
  // An earlier link to the same device is dropped first, so the map holds one link per id.
  disconnect(deviceId);

  auto link = std::make_shared<Link>();
  link->serviceUuid = QBluetoothUuid(QString::fromStdString(service));
  link->notifyUuid = QBluetoothUuid(QString::fromStdString(notifyCharacteristic));
  const QBluetoothDeviceInfo info(address, QString(), 0);
  link->controller.reset(QLowEnergyController::createCentral(info));
  auto wait = std::make_shared<Wait>();
  link->connecting = wait;
  _links[deviceId] = link;

  std::weak_ptr<Link> weak = link;
  std::weak_ptr<bool> alive = _alive;
  QLowEnergyController* controller = link->controller.get();
  QObject::connect(controller, &QLowEnergyController::connected, controller, [controller] { controller->discoverServices(); });
  QObject::connect(controller, &QLowEnergyController::errorOccurred, controller, [weak, controller] {
    if (auto l = weak.lock()) l->failAll(controller->errorString().toStdString());
  });
  QObject::connect(controller, &QLowEnergyController::disconnected, controller, [this, weak, alive, deviceId] {
    auto l = weak.lock();
    if (!l || !alive.lock()) return;
    l->failAll("disconnected");
    if (_connection) _connection(deviceId, false);
  });
  QObject::connect(controller, &QLowEnergyController::discoveryFinished, controller, [this, weak, alive, deviceId] {
    auto l = weak.lock();
    if (!l || !alive.lock()) return;
    // The services are known now, but this one's characteristics are not: discoverDetails below
    // fetches them and stateChanged reports when they are there. A device without the service
    // gives null here.
    l->service.reset(l->controller->createServiceObject(l->serviceUuid));
    if (!l->service) {
      l->failAll("service not found");
      return;
    }
    QLowEnergyService* svc = l->service.get();
    QObject::connect(svc, &QLowEnergyService::stateChanged, svc, [weak, svc](QLowEnergyService::ServiceState state) {
      auto l2 = weak.lock();
      if (!l2 || state != QLowEnergyService::RemoteServiceDiscovered) return;
      const QLowEnergyCharacteristic notify = svc->characteristic(l2->notifyUuid);
      const QLowEnergyDescriptor config = notify.descriptor(kClientConfiguration);
      // The connect succeeds without waiting for this write to be confirmed, and also when the
      // characteristic has no such descriptor.
      if (config.isValid()) svc->writeDescriptor(config, QLowEnergyCharacteristic::CCCDEnableNotification);
      if (l2->connecting) l2->connecting->finish(true);
    });
    QObject::connect(svc, &QLowEnergyService::characteristicChanged, svc,
                     [this, alive, deviceId](const QLowEnergyCharacteristic&, const QByteArray& value) {
                       if (!alive.lock() || !_notify) return;
                       _notify(deviceId, std::vector<std::uint8_t>(value.begin(), value.end()));
                     });
    QObject::connect(svc, &QLowEnergyService::characteristicWritten, svc, [weak] {
      if (auto l2 = weak.lock()) l2->finishFront(true);
    });
    QObject::connect(svc, &QLowEnergyService::errorOccurred, svc, [weak](QLowEnergyService::ServiceError) {
      if (auto l2 = weak.lock()) l2->failFront("write failed");
    });
    svc->discoverDetails();
  });

  std::weak_ptr<Wait> weakWait = wait;
  // The timer holds the wait weakly because the wait owns the timer; a strong pointer would form a
  // cycle.
  wait->deadline = _loop.after(timeout, [weakWait] {
    auto w = weakWait.lock();
    if (!w || w->finished) return;
    w->timedOut = true;
    w->result = {false, "connection timed out"};
    w->waiter.resume();
  });
  controller->connectToDevice();
  detail::StateAwaiter<Wait> awaiter{wait};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  BluetoothLeWriteResult result = wait->result;
  if (alive.lock() && !result.ok) disconnect(deviceId);
  co_return result;
}

// The service argument is unnamed and unused: the characteristic is looked up in the service
// chosen at connect. No deadline is set here, so the result comes from the written or error signal
// or from failAll.
Task<BluetoothLeWriteResult> QtBluetoothCentral::writeWithResponse(std::string deviceId, std::string,
                                                                   std::string characteristic,
                                                                   std::vector<std::uint8_t> bytes) {
  const auto it = _links.find(deviceId);
  if (it == _links.end() || !it->second->service) co_return BluetoothLeWriteResult{false, "not connected"};
  std::shared_ptr<Link> link = it->second;
  auto wait = std::make_shared<Wait>();
  link->writes.push_back({QBluetoothUuid(QString::fromStdString(characteristic)), toQt(bytes), wait});
  // A size of 1 means nothing was in flight, so this write starts now. At 2 or more it waits until
  // finishFront reaches it.
  if (link->writes.size() == 1) link->startNextWrite();
  detail::StateAwaiter<Wait> awaiter{wait};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  co_return wait->result;
}

BluetoothLeWriteResult QtBluetoothCentral::startScan(std::string service, Millis duration, ScanHandler found,
                                                     ScanEndHandler ended) {
  // One scan at a time: a running one is replaced and its ended handler is not called.
  stopScan();
  if (availability() != BluetoothLeAvailability::available) return {false, unavailableReason()};
  const QBluetoothUuid wanted(QString::fromStdString(service));
  _scan = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
  // Qt reads a timeout of 0 as no limit, so 0 becomes 1 ms; the upper bound caps a scan at ten
  // minutes and keeps the cast within int.
  _scan->setLowEnergyDiscoveryTimeout(static_cast<int>(std::clamp<Millis>(duration, 1, 600000)));
  QBluetoothDeviceDiscoveryAgent* agent = _scan.get();
  // Runs for updates as well as first sightings, so found can be called more than once for the
  // same device, with newer signal strength.
  auto report = [wanted, found](const QBluetoothDeviceInfo& info) {
    if (!found || !(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    if (!info.serviceUuids().contains(wanted)) return;
    // BlueZ names devices by address; other stacks only by an opaque id.
    const QString id = info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces)
                                               : info.address().toString();
    found(BluetoothLeAdvertisement{id.toStdString(), info.name().toStdString(), info.rssi()});
  };
  QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, agent, report);
  QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, agent,
                   [report](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { report(info); });
  auto finish = [this, agent, ended](std::string error) {
    // Acts once per scan: releasing _scan below makes this comparison fail for a later signal from
    // the same agent, as does a stopScan.
    if (_scan.get() != agent) return;
    // Qt is inside the agent's signal: free it on a later loop step.
    std::shared_ptr<QBluetoothDeviceDiscoveryAgent> done(_scan.release());
    done->disconnect();
    _loop.post([done] {});
    if (ended) ended(error);
  };
  QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::finished, agent, [finish] { finish({}); });
  QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, agent,
                   [finish, agent](QBluetoothDeviceDiscoveryAgent::Error) { finish(agent->errorString().toStdString()); });
  agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
  // An error signalled inside start() has already gone through finish, which emptied _scan and
  // told ended; this call then returns ok. Only an error that finish has not handled is returned
  // here.
  if (_scan.get() == agent && !agent->isActive() && agent->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
    std::string error = agent->errorString().toStdString();
    _scan.reset();
    return {false, error};
  }
  return {true, {}};
}

void QtBluetoothCentral::stopScan() {
  if (!_scan) return;
  std::shared_ptr<QBluetoothDeviceDiscoveryAgent> agent(_scan.release());
  agent->disconnect();  // a stop we asked for reports nothing
  agent->stop();
  _loop.post([agent] {});
}

void QtBluetoothCentral::disconnect(std::string deviceId) {
  const auto it = _links.find(deviceId);
  if (it == _links.end()) return;
  std::shared_ptr<Link> link = it->second;
  // Erased before the waits are settled, so a lookup made from then on finds no link; the local
  // pointer keeps it alive.
  _links.erase(it);
  link->failAll("disconnected");
  if (link->controller) {
    link->controller->disconnect();  // QObject::disconnect of every signal first: we asked for it
    link->controller->disconnectFromDevice();
  }
  // Qt may still be inside one of the link's signals: free it on a later loop step.
  _loop.post([link] {});
}

}  // namespace corvane
