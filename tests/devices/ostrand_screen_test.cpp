/*
 * Checks the controller screen on three levels: the functions that make its texts, the widgets
 * driven by clicks, and saved pictures of three states. In the widget tests a real OstrandClient
 * sits between the screen and a fake central, so a click goes through the client to the central,
 * and what the central reports comes back as label text, list rows and enabled buttons. The screen
 * is built on a reference to the client, so the client is created first and destroyed last.
 * Widgets are found by object name.
 */
#include "app/devices/views/ostrand_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "app/devices/ostrand_client.h"
#include "app/devices/ostrand_screen_texts.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/devices/fake_central.h"
#include "tests/support/manual_loop.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

using S = OstrandConnectionState;
using O = OstrandScanOutcome;

const std::string kHub = "AA:BB:CC:DD:EE:01";

TEST(OstrandScreenTexts, StatusLineForEachState) {
  struct Case {
    OstrandScreenSnapshot snapshot;
    std::string line;
  };
  // Idle alone does not decide the line: the reason "no adapter" or the scan outcome picks one of
  // six texts. When disconnected, a device name in the snapshot promises a reconnect, while the
  // idle row without one asks for a search.
  const std::vector<Case> cases = {
      {{S::idle, O::none, "no adapter", {}, false}, "No Bluetooth adapter on this computer."},
      {{S::idle, O::poweredOff, "", {}, false}, "Bluetooth is off. Turn it on to find the controller."},
      {{S::permissionDenied, O::permissionDenied, "", {}, false},
       "Bluetooth may not be used: allow it for Corvane in the system settings."},
      {{S::scanning, O::scanning, "", {}, false}, "Searching for controllers…"},
      {{S::idle, O::nothingFound, "", {}, false},
       "No controller found. Check that it is switched on and nearby, then search again."},
      {{S::idle, O::failed, "", {}, false}, "The search failed. Search again."},
      {{S::idle, O::found, "", {}, true}, "Choose a controller to connect."},
      {{S::connecting, O::found, "", "Ostrand Hub", true}, "Connecting to Ostrand Hub…"},
      {{S::connected, O::found, "", "Ostrand Hub", true}, "Connected to Ostrand Hub."},
      {{S::disconnected, O::none, "", kHub, false},
       "Not connected. Corvane connects to " + kHub + " when it is back."},
      {{S::idle, O::none, "", {}, false}, "Not connected. Search for the controller."},
  };
  for (const Case& c : cases) EXPECT_EQ(ostrandStatusLine(c.snapshot), c.line);

  EXPECT_EQ(ostrandResultRow({kHub, "", OstrandDeviceKind::central, -61}), "Unnamed controller — hub — signal -61 dBm");
  OstrandControlRecord servo;
  servo.moduleIndex = 3;
  servo.moduleType = OstrandModuleType::servo;
  servo.online = true;
  servo.batteryKnown = true;
  servo.batteryPercent = 80;
  EXPECT_EQ(ostrandControlRow(servo), "Module 3 — servo — online — battery 80 %");
  servo.batteryPercent = 0;  // known but 0: not read
  servo.online = false;
  EXPECT_EQ(ostrandControlRow(servo), "Module 3 — servo — offline");
}

class OstrandScreenTest : public ::testing::Test {
 protected:
  ManualLoop loop;
  std::shared_ptr<FakeCentral> central = std::make_shared<FakeCentral>(loop);
  MemoryPreferenceStore prefs;
  std::unique_ptr<OstrandClient> client;
  std::unique_ptr<OstrandScreen> screen;
  int closed = 0;

  // Called by each test rather than from a SetUp, so the central can be given its adapter state
  // and notifications before the client and screen look at it.
  void open() {
    client = std::make_unique<OstrandClient>(loop, central, nullptr, nullptr, nullptr, &prefs);
    screen = std::make_unique<OstrandScreen>(*client, [this] { ++closed; });
    screen->resize(1280, 720);
    screen->show();
  }
  void TearDown() override {
    // The screen goes first because it refers to the client.
    screen.reset();
    client.reset();
  }
  template <typename W>
  W* find(const char* name) {
    W* w = screen->findChild<W*>(QString::fromLatin1(name));
    // Names the missing widget in the failure, so an object name changed in the screen can be
    // traced from the test output.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString status() { return find<QLabel>("ostrandStatus")->text(); }
  QListWidget* devices() { return find<QListWidget>("ostrandDevices"); }
  // Leaves two rows listed, the scan ended and no row chosen. The second name carries markup and a
  // line break to show how the list treats such text.
  void findTwo() {
    find<QPushButton>("ostrandScan")->click();
    central->advertise(kHub, "Ostrand Hub", -50);
    central->advertise("AA:BB:CC:DD:EE:02", "<b>Pluma</b>\n2", -70);
    central->endScan();
  }
};

// The variable exists only so that the call runs during static initialisation, before the first
// test. GoogleTest takes ownership of the environment and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new test::WidgetTestEnvironment);

TEST_F(OstrandScreenTest, WithoutAnAdapterItSaysSoAndOffersNoSearch) {
  central->available = BluetoothLeAvailability::noAdapter;
  open();
  EXPECT_EQ(status(), "No Bluetooth adapter on this computer.");
  EXPECT_FALSE(find<QPushButton>("ostrandScan")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("ostrandConnect")->isEnabled());
  EXPECT_FALSE(find<QListWidget>("ostrandControls")->isVisible());
  find<QToolButton>("ostrandBack")->click();
  EXPECT_EQ(closed, 1);
}

TEST_F(OstrandScreenTest, SearchChooseConnectAndForget) {
  // Set before the connection, and answered later by exactly one row in the list of controls.
  central->controlNotifications = {{0x82, 4, 1, 1, 0x07, 90}};
  open();
  findTwo();
  EXPECT_EQ(status(), "Choose a controller to connect.");
  ASSERT_EQ(devices()->count(), 2);
  EXPECT_EQ(devices()->item(0)->text(), QString::fromUtf8("Ostrand Hub — hub — signal -50 dBm"));
  // The line break is gone but the tags stay visible as characters. The kind is hub although the
  // name contains Pluma, since the cleaned name begins with "<b>".
  EXPECT_EQ(devices()->item(1)->text(), QString::fromUtf8("<b>Pluma</b>2 — hub — signal -70 dBm"));  // as text
  EXPECT_FALSE(find<QPushButton>("ostrandConnect")->isEnabled());  // nothing chosen yet

  // Choosing a row is what enables the connect button; finding devices is not enough.
  devices()->setCurrentRow(0);
  ASSERT_TRUE(find<QPushButton>("ostrandConnect")->isEnabled());
  find<QPushButton>("ostrandConnect")->click();
  // The click only starts the connection, which finishes on the loop, so status and controls are
  // right only after this.
  loop.runUntilIdle();
  EXPECT_EQ(status(), "Connected to Ostrand Hub.");
  EXPECT_EQ(client->connectedDeviceId(), kHub);
  auto* controls = find<QListWidget>("ostrandControls");
  ASSERT_EQ(controls->count(), 1);
  EXPECT_TRUE(controls->isVisible());
  // Searching is blocked while linked, matching the client, which refuses a scan then.
  EXPECT_FALSE(find<QPushButton>("ostrandScan")->isEnabled());
  EXPECT_TRUE(find<QPushButton>("ostrandDisconnect")->isEnabled());

  // Takes effect without a loop turn: the link ends, the stored id goes, and the screen follows at
  // once. The forget button is then disabled, as nothing is left to forget.
  find<QPushButton>("ostrandForget")->click();
  EXPECT_FALSE(prefs.containsKey(OstrandClient::kDeviceIdKey));
  EXPECT_EQ(client->connectionState(), S::disconnected);
  EXPECT_FALSE(find<QPushButton>("ostrandForget")->isEnabled());
  EXPECT_FALSE(controls->isVisible());
}

TEST_F(OstrandScreenTest, NothingFoundSaysWhatToDo) {
  open();
  find<QPushButton>("ostrandScan")->click();
  EXPECT_EQ(status(), "Searching for controllers…");
  // Disabled during the search and enabled again when it ends, so the advice to search again can
  // be followed.
  EXPECT_FALSE(find<QPushButton>("ostrandScan")->isEnabled());
  central->endScan();
  EXPECT_EQ(status(), "No controller found. Check that it is switched on and nearby, then search again.");
  EXPECT_TRUE(find<QPushButton>("ostrandScan")->isEnabled());
}

// The controller screen as the operator sees it: no adapter, a search's list, connected.
TEST(DevicesScreenshots, OstrandScreen) {
  // One loop serves all three states and outlives the central, client and screen made anew in each
  // pass.
  ManualLoop loop;
  for (const char* state : {"no-adapter", "found", "connected"}) {
    auto central = std::make_shared<FakeCentral>(loop);
    central->controlNotifications = {{0x82, 4, 1, 1, 0x07, 90}, {0x82, 5, 2, 2, 0x00, 0}};
    if (std::string(state) == "no-adapter") central->available = BluetoothLeAvailability::noAdapter;
    // Built without a preference store, so no pass can remember the controller connected in
    // another.
    OstrandClient client(loop, central);
    // Declared after the client and therefore destroyed before it.
    OstrandScreen screen(client, [] {});
    // Without an adapter a scan cannot start, so that picture shows the screen as it first opens.
    if (std::string(state) != "no-adapter") {
      client.startScan();
      central->advertise(kHub, "Ostrand Hub — Palco 歌", -48);
      central->advertise("AA:BB:CC:DD:EE:02", "Pluma 2", -71);
      // A device without a name, so the picture also includes the text used for unnamed
      // controllers.
      central->advertise("AA:BB:CC:DD:EE:03", "", -90);
      central->endScan();
    }
    if (std::string(state) == "connected") {
      auto* list = screen.findChild<QListWidget*>(QStringLiteral("ostrandDevices"));
      list->setCurrentRow(0);
      screen.findChild<QPushButton*>(QStringLiteral("ostrandConnect"))->click();
      // The picture must wait for the connection to finish, or it would show the connecting state.
      loop.runUntilIdle();
    }
    test::saveScreenshot(screen, std::string("ostrand-screen-") + state, 1280, 720);
    client.dispose();
  }
}

}  // namespace
}  // namespace corvane
