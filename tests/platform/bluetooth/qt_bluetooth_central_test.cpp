/*
 * Checks that, on a machine with no Bluetooth LE adapter, the central and the client built on it
 * turn requests down with a reason instead of leaving the caller waiting. One QCoreApplication
 * serves the whole run, and each test puts its own QtLoop under the central. Requests run detached
 * and store their outcome in an optional, which the test reads after pumping Qt events by hand.
 * Where an adapter is found, both tests skip themselves.
 */
#include "platform/bluetooth/qt_bluetooth_central.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "app/devices/ostrand_client.h"
#include "base/async.h"
#include "platform/qt/qt_loop.h"

namespace corvane {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static because QCoreApplication keeps a reference to argc and the argv pointers for its
    // whole life; locals would dangle once SetUp returns.
    static int argc = 1;
    static char name[] = "platform_bluetooth_tests";
    static char* argv[] = {name, nullptr};
    _app = new QCoreApplication(argc, argv);
  }
  void TearDown() override { delete _app; }

 private:
  QCoreApplication* _app = nullptr;
};
// Registered during static initialisation, so before the tests run. GoogleTest takes ownership of
// the environment and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// This machine and CI have no Bluetooth adapter: the central must say so, not hang or crash.
TEST(QtBluetoothCentral, WithoutAnAdapterItSaysSoAndRefusesToConnect) {
  QtLoop loop;
  QtBluetoothCentral central(loop);
  if (central.availability() == BluetoothLeAvailability::available) GTEST_SKIP() << "this machine has an adapter";
  EXPECT_FALSE(central.available());
  EXPECT_EQ(central.role(), PluginRole::BluetoothLe);
  EXPECT_FALSE(central.unavailableReason().empty());

  // Empty means not finished yet, which a refusal (a result with ok false) must not be confused
  // with.
  std::optional<BluetoothLeWriteResult> connected;
  detail::runDetached(central.connect("00:11:22:33:44:55", "svc", "chr", 1000),
                      [&](std::optional<BluetoothLeWriteResult> r, std::exception_ptr) { connected = r; });
  std::optional<BluetoothLeWriteResult> written;
  detail::runDetached(central.writeWithResponse("00:11:22:33:44:55", "svc", "chr", {1, 2}),
                      [&](std::optional<BluetoothLeWriteResult> r, std::exception_ptr) { written = r; });
  QCoreApplication::processEvents();
  ASSERT_TRUE(connected && written);
  EXPECT_FALSE(connected->ok);
  EXPECT_EQ(connected->error, central.unavailableReason());
  EXPECT_FALSE(written->ok);
  central.disconnect("00:11:22:33:44:55");  // nothing to disconnect: no effect

  bool ended = false;
  const BluetoothLeWriteResult scan = central.startScan(
      "7b6a1000-6c2d-4f8d-9b38-1f9d7d9e0001", 1000, [](const BluetoothLeAdvertisement&) {},
      [&](const std::string&) { ended = true; });
  EXPECT_FALSE(scan.ok);
  EXPECT_EQ(scan.error, central.unavailableReason());
  // Lets a queued end callback arrive first, so the check below does not pass merely because
  // nothing was pumped.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ended);  // a scan that never started never ends
  central.stopScan();
}

// The controller client over the real central: no adapter, no link, every command
// undelivered and nothing left waiting.
TEST(QtBluetoothCentral, TheControllerClientOverItReportsNoAdapter) {
  QtLoop loop;
  auto central = std::make_shared<QtBluetoothCentral>(loop);
  if (central->availability() == BluetoothLeAvailability::available) GTEST_SKIP() << "this machine has an adapter";
  OstrandClient client(loop, central);
  EXPECT_EQ(client.unavailableReason(), "no adapter");
  // Two layers: an empty optional is a connect still pending, a held false is one that failed.
  std::optional<bool> connected;
  detail::runDetached(client.connectToDevice("00:11:22:33:44:55", OstrandDeviceKind::central),
                      [&](std::optional<bool> r, std::exception_ptr) { connected = r; });
  std::optional<CorvaneModuleCommandResult> result;
  OstrandControlRecord control;
  control.present = true;
  detail::runDetached(client.sendModuleCommand(CorvaneModuleCommand::coast, control, {}),
                      [&](std::optional<CorvaneModuleCommandResult> r, std::exception_ptr) { result = r; });
  // Stops as soon as both results are in. The ten passes are a bound: a result that never comes
  // fails the assertion below rather than hanging the test.
  for (int i = 0; i < 10 && !(connected && result); ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(connected && result);
  EXPECT_FALSE(*connected);
  EXPECT_EQ(client.connectionState(), OstrandConnectionState::disconnected);
  EXPECT_EQ(result->state, CorvaneModuleCommandState::deliveryFailed);
  EXPECT_FALSE(client.startScan());
  EXPECT_EQ(client.scanOutcome(), OstrandScanOutcome::noAdapter);
}

}  // namespace
}  // namespace corvane
