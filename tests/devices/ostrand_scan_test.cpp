/*
 * Follows a controller from being advertised to being listed, chosen, remembered and reconnected,
 * after a separate check of how advertised names are cleaned. The fake central plays the platform:
 * a test advertises devices, ends the scan or drops the link, then checks the client's state and
 * scan outcome and the calls the central recorded. The preference store belongs to the fixture and
 * not to the client, so rebuilding the client acts as the next run of the program. Reconnect waits
 * are measured by advancing the manual loop.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/devices/ostrand_client.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/devices/fake_central.h"
#include "tests/devices/task_probe.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

using S = OstrandConnectionState;
using Outcome = OstrandScanOutcome;

const std::string kHub = "AA:BB:CC:DD:EE:01";
const std::string kPluma = "AA:BB:CC:DD:EE:02";

class OstrandScanTest : public ::testing::Test {
 protected:
  ManualLoop loop;
  std::shared_ptr<FakeCentral> central = std::make_shared<FakeCentral>(loop);
  MemoryPreferenceStore prefs;
  std::vector<std::string> logs;
  // Has to come after loop, central, prefs and logs: members are initialised in declaration order,
  // and `makeClient()` uses all four.
  std::unique_ptr<OstrandClient> client = makeClient();

  std::unique_ptr<OstrandClient> makeClient() {
    return std::make_unique<OstrandClient>(
        loop, central, nullptr, nullptr, [this](const std::string& line) { logs.push_back(line); }, &prefs);
  }

  // Counts since `calls` was last cleared, and only attempts for the hub; the entry must match the
  // whole text.
  long connectAttempts() const {
    return std::count(central->calls.begin(), central->calls.end(), "connect:" + kHub);
  }

  // Leaves the scan ended with the hub in the results, which `choose()` needs, since a device the
  // scan did not find is refused.
  void scanAndFindHub() {
    ASSERT_TRUE(client->startScan());
    central->advertise(kHub, "Ostrand Hub");
    central->endScan();
  }

  // For choices that must succeed; a refusal has to be tested by calling `chooseDevice` directly.
  void choose(const std::string& id) {
    auto chosen = probe(client->chooseDevice(id));
    loop.runUntilIdle();
    ASSERT_TRUE(chosen.done());
    ASSERT_TRUE(chosen.value());
  }
};

TEST(OstrandDeviceNames, AreMadePlainText) {
  struct Case {
    std::string advertised;
    std::string shown;
  };
  // Control characters are removed, not replaced by spaces, and outer spaces are trimmed: "
  // Pluma\t2\n " becomes "Pluma2". Of an escape sequence only the escape byte goes, so "[31m"
  // stays as harmless-looking text. A name of 100 letters is cut to `kMaxNameLength`. The
  // direction-override case is written as two literals because the "d" of "dniw" is a hex digit
  // and would otherwise be read as part of the `\xae` escape.
  const std::vector<Case> cases = {
      {"Ostrand Hub", "Ostrand Hub"},
      {"  Pluma\t2\n ", "Pluma2"},
      {"Hub\x1b[31mRed", "Hub[31mRed"},           // no terminal escapes
      {"Bad\xff\xfe UTF\xc3", "Bad UTF"},          // broken bytes and a cut sequence dropped
      {"\xc0\xafover", "over"},                    // an overlong slash is no slash
      {"Palco \xe2\x80\xae" "dniw", "Palco dniw"},  // no direction override
      {"Açaí", "Açaí"},
      {std::string(100, 'x'), std::string(OstrandClient::kMaxNameLength, 'x')},
      {"\x01\x02", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plainDeviceName(c.advertised), c.shown) << c.advertised;
  // The match ignores case, and a name without a match, even an empty one, falls back to central.
  EXPECT_EQ(deviceKindFromName("PLUMA 3"), OstrandDeviceKind::pluma);
  EXPECT_EQ(deviceKindFromName("Ostrand"), OstrandDeviceKind::central);
  EXPECT_EQ(deviceKindFromName(""), OstrandDeviceKind::central);
}

TEST_F(OstrandScanTest, AMachineThatCannotScanSaysWhy) {
  struct Case {
    BluetoothLeAvailability availability;
    bool permissions;
    Outcome outcome;
    S state;
  };
  // A missing or switched-off adapter leaves the client idle and differs only in the outcome; a
  // refused permission also has a connection state of its own.
  const std::vector<Case> cases = {
      {BluetoothLeAvailability::noAdapter, true, Outcome::noAdapter, S::idle},
      {BluetoothLeAvailability::poweredOff, true, Outcome::poweredOff, S::idle},
      {BluetoothLeAvailability::available, false, Outcome::permissionDenied, S::permissionDenied},
  };
  for (const Case& c : cases) {
    central->available = c.availability;
    central->permissions = c.permissions;
    central->calls.clear();
    // A fresh client for each case, so no outcome carries over from the one before. The call
    // record is cleared first, which means that building the client must not touch the platform
    // either.
    client = makeClient();
    EXPECT_FALSE(client->startScan());
    EXPECT_EQ(client->scanOutcome(), c.outcome);
    EXPECT_EQ(client->connectionState(), c.state);
    EXPECT_TRUE(central->calls.empty());  // nothing asked of the platform
  }
  EXPECT_STREQ(scanOutcomeText(Outcome::noAdapter), "no adapter");
  EXPECT_STREQ(scanOutcomeText(Outcome::poweredOff), "adapter powered off");
  EXPECT_STREQ(scanOutcomeText(Outcome::permissionDenied), "no permission");
  EXPECT_STREQ(scanOutcomeText(Outcome::nothingFound), "no controller found");

  // Having no central counts as having no adapter.
  OstrandClient withoutCentral(loop, nullptr);
  EXPECT_FALSE(withoutCentral.startScan());
  EXPECT_EQ(withoutCentral.scanOutcome(), Outcome::noAdapter);
}

TEST_F(OstrandScanTest, AScanListsEachControllerOnceAndEndsWithWhatItFound) {
  int notified = 0;
  client->addListener([&] { ++notified; });
  ASSERT_TRUE(client->startScan());
  EXPECT_EQ(client->connectionState(), S::scanning);
  EXPECT_EQ(client->scanOutcome(), Outcome::scanning);
  EXPECT_EQ(central->scannedService, kOstrandServiceUuid);
  EXPECT_TRUE(client->startScan());  // already scanning: the same scan goes on
  EXPECT_EQ(std::count(central->calls.begin(), central->calls.end(), "startScan"), 1);

  // The hub is heard first without a name and later with one. The later sighting updates its row
  // in place, so it keeps first position and takes the new name and -40. The sighting with an
  // empty id is not listed, as there would be nothing to connect to.
  central->advertise(kHub, "");
  central->advertise(kPluma, "Pluma\n7", -80);
  central->advertise(kHub, "Ostrand Hub", -40);  // heard again, now with its name
  central->advertise("", "No id");
  const std::vector<OstrandScanResult> expected = {
      {kHub, "Ostrand Hub", OstrandDeviceKind::central, -40},
      {kPluma, "Pluma7", OstrandDeviceKind::pluma, -80},
  };
  EXPECT_EQ(client->scanResults(), expected);
  EXPECT_GE(notified, 4);

  central->endScan();
  EXPECT_EQ(client->connectionState(), S::idle);
  EXPECT_EQ(client->scanOutcome(), Outcome::found);
  central->advertise("AA:BB:CC:DD:EE:03", "Late");  // after the end: not listed
  EXPECT_EQ(client->scanResults().size(), 2u);
}

TEST_F(OstrandScanTest, NothingFoundFailuresAndAScanThatNeverEnds) {
  // Each block ends with the client idle again, since the next one starts a new scan from there.
  ASSERT_TRUE(client->startScan());
  central->endScan();
  EXPECT_EQ(client->scanOutcome(), Outcome::nothingFound);
  EXPECT_EQ(client->connectionState(), S::idle);

  ASSERT_TRUE(client->startScan());
  central->endScan("org.bluez.Error.Failed");
  EXPECT_EQ(client->scanOutcome(), Outcome::failed);
  EXPECT_EQ(client->connectionState(), S::idle);

  // The client must not overwrite that early failure with the scanning state once the start call
  // returns, or it would wait for an end that has already come. The return value is left
  // unchecked.
  central->scanFailsAtOnce = true;  // the end arrives before the start returns
  client->startScan();
  EXPECT_EQ(client->scanOutcome(), Outcome::failed);
  EXPECT_EQ(client->connectionState(), S::idle);
  central->scanFailsAtOnce = false;

  // Here the platform refuses the start itself, which counts as failed in the same way.
  central->scanStarts = false;
  EXPECT_FALSE(client->startScan());
  EXPECT_EQ(client->scanOutcome(), Outcome::failed);
  EXPECT_EQ(client->connectionState(), S::idle);
  central->scanStarts = true;

  // A crowd of advertisers and a platform that never ends its scan.
  ASSERT_TRUE(client->startScan());
  // All 100 ids differ, so it is the cap that limits the list and not the merging of repeated
  // sightings.
  for (int i = 0; i < 100; ++i) central->advertise("00:00:00:00:00:" + std::to_string(i), "Hub " + std::to_string(i));
  EXPECT_EQ(client->scanResults().size(), OstrandClient::kMaxScanResults);
  // When the scan time is up the client still leaves the platform a grace period of
  // `kReconnectDelayMs` to report the end. After that it stops the scan itself, and the outcome is
  // found because the list is not empty.
  loop.advance(OstrandClient::kScanMs);
  EXPECT_EQ(client->connectionState(), S::scanning);
  loop.advance(OstrandClient::kReconnectDelayMs);
  EXPECT_EQ(client->connectionState(), S::idle);
  EXPECT_EQ(client->scanOutcome(), Outcome::found);
  EXPECT_EQ(central->calls.back(), "stopScan");
}

TEST_F(OstrandScanTest, ChoosingConnectsRemembersAndTheNextRunReconnects) {
  scanAndFindHub();
  // An id that was never advertised ends as false, without an exception.
  auto stranger = probe(client->chooseDevice("AA:BB:CC:DD:EE:99"));
  loop.runUntilIdle();
  EXPECT_FALSE(stranger.value());  // only a device the scan found
  EXPECT_EQ(central->calls.back(), "startScan");  // nothing connected

  choose(kHub);
  EXPECT_TRUE(client->isHubConnected());
  EXPECT_EQ(client->connectedDeviceId(), kHub);
  EXPECT_TRUE(client->reconnectWanted());
  EXPECT_EQ(prefs.getText(OstrandClient::kDeviceIdKey), kHub);
  EXPECT_EQ(prefs.getText(OstrandClient::kDeviceKindKey), "central");

  // The old client goes before the record is cleared, so calls made by its teardown cannot be
  // mistaken for those of the new one. The chosen id survives in `prefs`.
  client.reset();
  central->calls.clear();
  client = makeClient();
  EXPECT_EQ(client->rememberedDeviceId(), kHub);
  EXPECT_TRUE(client->reconnectWanted());
  auto reconnecting = probe(client->autoReconnect());
  loop.runUntilIdle();
  EXPECT_TRUE(reconnecting.done());
  EXPECT_EQ(connectAttempts(), 1);
  EXPECT_TRUE(client->isHubConnected());

  // Forgetting also ends the current link, and it removes both the id and the kind from the store.
  client->forgetDevice();
  EXPECT_EQ(client->connectionState(), S::disconnected);
  EXPECT_FALSE(client->rememberedDeviceId());
  EXPECT_FALSE(prefs.containsKey(OstrandClient::kDeviceIdKey));
  EXPECT_FALSE(prefs.containsKey(OstrandClient::kDeviceKindKey));

  // Only what a central hands out comes back from the store.
  prefs.setText(OstrandClient::kDeviceIdKey, "../../etc");
  // The stored id is checked when the client is built. This one is refused, and without a
  // remembered device no reconnect is wanted.
  client = makeClient();
  EXPECT_FALSE(client->rememberedDeviceId());
  EXPECT_FALSE(client->reconnectWanted());
}

TEST_F(OstrandScanTest, ALostLinkIsTriedAgainWithGrowingWaitsUntilItIsBack) {
  scanAndFindHub();
  choose(kHub);
  central->calls.clear();
  // Set before the link drops, so that every following attempt fails and the waits can grow.
  central->connectSucceeds = false;
  central->dropLink(kHub);
  EXPECT_EQ(client->connectionState(), S::disconnected);

  // Mirrors the client's schedule: the first wait is `kReconnectDelayMs`, and each failure doubles
  // it up to the maximum. Uncapped, the fourth attempt would come after 8 times the first wait.
  Millis wait = OstrandClient::kReconnectDelayMs;
  for (int attempt = 1; attempt <= 7; ++attempt) {
    // Stopping one millisecond short and then adding it pins the attempt to its exact time: the
    // count must still be `attempt - 1` before and `attempt` after.
    loop.advance(wait - 1);
    EXPECT_EQ(connectAttempts(), attempt - 1) << attempt;
    loop.advance(1);
    // Lets the failed attempt finish, because the next wait is counted from there.
    loop.runUntilIdle();
    EXPECT_EQ(connectAttempts(), attempt) << attempt;
    wait = std::min(wait * 2, OstrandClient::kReconnectMaxDelayMs);
  }
  central->connectSucceeds = true;
  loop.advance(wait);
  loop.runUntilIdle();
  EXPECT_TRUE(client->isHubConnected());

  // Back at the first wait after the next loss; a forgotten controller is not sought.
  central->connectSucceeds = false;
  central->dropLink(kHub);
  // A baseline, since the record already holds the earlier attempts. One more after only the first
  // delay shows that the successful link reset the growing wait.
  const long before = connectAttempts();
  loop.advance(OstrandClient::kReconnectDelayMs);
  loop.runUntilIdle();
  EXPECT_EQ(connectAttempts(), before + 1);
  client->forgetDevice();
  // Ten times the longest wait leaves room for any attempt still scheduled, and none may come.
  loop.advance(10 * OstrandClient::kReconnectMaxDelayMs);
  loop.runUntilIdle();
  EXPECT_EQ(connectAttempts(), before + 1);
}

TEST_F(OstrandScanTest, AScanWaitsForNoLinkAndGivesWayToAChoiceOrADisconnect) {
  scanAndFindHub();
  choose(kHub);
  // The refusal must leave the existing link as it was.
  EXPECT_FALSE(client->startScan());  // one link at a time
  EXPECT_EQ(client->connectionState(), S::connected);

  client->disconnect();
  ASSERT_TRUE(client->startScan());
  EXPECT_EQ(client->connectionState(), S::scanning);
  // Ending a scan this way gives disconnected, whereas a scan that ends by itself gives idle.
  client->disconnect();
  EXPECT_FALSE(central->scanRunning());
  EXPECT_EQ(client->connectionState(), S::disconnected);

  ASSERT_TRUE(client->startScan());
  central->advertise(kHub, "Ostrand Hub");
  choose(kHub);  // chosen while the scan still runs
  EXPECT_FALSE(central->scanRunning());
  EXPECT_EQ(client->connectionState(), S::connected);

  // A scan still running when the client goes ends with it.
  client->disconnect();
  // Possible only after the disconnect above, because a linked client refuses to scan.
  ASSERT_TRUE(client->startScan());
  // The fixture shares ownership of the central, so it can still be asked once the client is
  // destroyed.
  client.reset();
  EXPECT_FALSE(central->scanRunning());
}

}  // namespace
}  // namespace corvane
