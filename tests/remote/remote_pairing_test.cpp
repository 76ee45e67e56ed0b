/*
 * Checks the text format of pairing codes, then plays the host's pairing model against the
 * device's, without widgets. Both models run on the fixture's loop, and the code's text is what a
 * test carries from one to the other: openHost() and showCode() produce it, openDevice() and
 * detect() consume it. A successful pairing ends in handedOver, a client that the fixture then
 * owns. settle() moves time forward, so the 120 s pairing window and the connect limit can be
 * tested to their end.
 */
#include <gtest/gtest.h>

#include "app/remote/host_pairing_model.h"
#include "app/remote/pairing_qr.h"
#include "app/remote/remote_pairing_model.h"
#include "screen_fixture.h"

namespace corvane {
namespace {

// Sixty-four hex digits, the token length that parse() accepts; 63 and 65 are refused below.
const std::string kZeros(64, '0');

TEST(PairingQr, RoundTripsAndLeavesTheTokenOutOfItsText) {
  PairingQr qr{"10.0.0.5", 8765, kZeros};
  // Compared as text, so the order of the keys and the absence of spaces are part of the check.
  EXPECT_EQ(qr.toJson(), R"({"v":3,"ip":"10.0.0.5","port":8765,"pt":")" + kZeros + R"("})");
  EXPECT_EQ(PairingQr::parse(qr.toJson()), qr);
  // text() gives address and port alone, so printing a code does not reveal its token.
  EXPECT_EQ(qr.text(), "PairingQr(10.0.0.5:8765)");
}

TEST(PairingQr, RefusesAnythingButAVersion3CodeForAPrivateAddress) {
  // The arguments are raw JSON, quotes included, so a case can also give a field the wrong type:
  // "\"3\"" makes the version a string.
  auto code = [](const std::string& v, const std::string& ip, const std::string& port, const std::string& pt) {
    return R"({"v":)" + v + R"(,"ip":)" + ip + R"(,"port":)" + port + R"(,"pt":)" + pt + "}";
  };
  const std::string token = "\"" + kZeros + "\"";
  // The cases sit on both sides of each limit: 172.16 to 172.31 is private while 172.15 and 172.32
  // are not, and ports 1 and 65535 pass while 0 and 65536 fail. 18446744073709551615 is the
  // largest 64-bit unsigned value, which would turn into -1 if it were read as signed. 3.0 and
  // 8765.0 are refused although they equal whole numbers. Hex digits may be upper case.
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {code("3", "\"10.0.0.5\"", "8765", token), true},
      {code("3", "\"172.16.0.1\"", "1", token), true},
      {code("3", "\"172.31.255.255\"", "65535", token), true},
      {code("3", "\"192.168.0.9\"", "8765", "\"" + std::string(64, 'A') + "\""), true},
      {code("2", "\"10.0.0.5\"", "8765", token), false},
      {code("\"3\"", "\"10.0.0.5\"", "8765", token), false},
      {code("3.0", "\"10.0.0.5\"", "8765", token), false},
      {code("3", "\"172.32.0.1\"", "8765", token), false},
      {code("3", "\"172.15.0.1\"", "8765", token), false},
      {code("3", "\"169.254.1.1\"", "8765", token), false},
      {code("3", "\"100.64.0.1\"", "8765", token), false},
      {code("3", "\"8.8.8.8\"", "8765", token), false},
      {code("3", "\"127.0.0.1\"", "8765", token), false},
      {code("3", "\"192.168.1\"", "8765", token), false},
      {code("3", "\"192.168.1.300\"", "8765", token), false},
      {code("3", "\"192.168.1.2.3\"", "8765", token), false},
      {code("3", "\"192.168..2\"", "8765", token), false},
      {code("3", "\"192.168.1.-1\"", "8765", token), false},
      {code("3", "\"show.local\"", "8765", token), false},
      {code("3", "\"fd00::1\"", "8765", token), false},
      {code("3", "\"10.0.0.5\"", "0", token), false},
      {code("3", "\"10.0.0.5\"", "65536", token), false},
      {code("3", "\"10.0.0.5\"", "18446744073709551615", token), false},
      {code("3", "\"10.0.0.5\"", "-8765", token), false},
      {code("3", "\"10.0.0.5\"", "\"8765\"", token), false},
      {code("3", "\"10.0.0.5\"", "8765.0", token), false},
      {code("3", "\"10.0.0.5\"", "8765", "\"" + std::string(63, '0') + "\""), false},
      {code("3", "\"10.0.0.5\"", "8765", "\"" + std::string(65, '0') + "\""), false},
      {code("3", "\"10.0.0.5\"", "8765", "\"" + std::string(63, '0') + "g\""), false},
      {code("3", "10", "8765", token), false},
      {R"({"v":3,"ip":"10.0.0.5","port":8765})", false},
      {"[3]", false},
      {"not json", false},
      {"", false},
  };
  // The text is printed on failure, as the loop gives no other hint of which case it was.
  for (const auto& c : cases) EXPECT_EQ(PairingQr::parse(c.text).has_value(), c.valid) << c.text;
}

// The show computer's screen and the second device's screen, joined by the code's text alone.
struct PairingScreens : ScreenFixture {
  std::unique_ptr<HostPairingModel> hostScreen;
  std::unique_ptr<RemotePairingModel> deviceScreen;
  std::shared_ptr<RemoteIdentityStore> store = std::make_shared<RemoteIdentityStore>(deviceSecrets, devicePrefs);
  std::shared_ptr<RemoteClient> handedOver;
  std::string handedName;
  std::vector<HostPairingNotice> notices;

  void openHost() {
    hostScreen = std::make_unique<HostPairingModel>(loop, *host);
    // Set before open(), so that notices sent while opening are recorded too.
    hostScreen->onNotice = [this](HostPairingNotice n, const std::string&) { notices.push_back(n); };
    hostScreen->open();
    settle();
  }
  void openDevice() {
    // The model gets a factory instead of a client, which lets the fixture route its connections
    // through the in-process hub.
    deviceScreen = std::make_unique<RemotePairingModel>(loop, store, [this] {
      return std::make_shared<RemoteClient>(loop, hub);
    });
    // Ownership passes to the fixture here. The client lives on after the model is gone, so
    // whoever clears handedOver disposes of it first.
    deviceScreen->onConnected = [this](std::shared_ptr<RemoteClient> client, std::string name) {
      handedOver = std::move(client);
      handedName = std::move(name);
    };
    deviceScreen->open();
    settle();
  }
  // Also serves as "try again": a second call replaces the code on show. The result is empty when
  // the host could not make one.
  std::string showCode() {
    hostScreen->addDevice();
    settle();
    return hostScreen->state().qrText.value_or("");
  }
  // The device side goes first, then its client, then the host model. That model was built on
  // *host, so it must be gone before the base fixture is torn down.
  void TearDown() override {
    deviceScreen.reset();
    if (handedOver) handedOver->dispose();
    handedOver.reset();
    hostScreen.reset();
    ScreenFixture::TearDown();
  }
};

TEST_F(PairingScreens, AScannedCodePairsStoresTheCredentialAndTheHostDropsItsCode) {
  openHost();
  EXPECT_TRUE(hostScreen->state().running);
  EXPECT_TRUE(hostScreen->state().devices.empty());
  std::string code = showCode();
  auto qr = PairingQr::parse(code);
  ASSERT_TRUE(qr);
  EXPECT_EQ(qr->ip, "192.168.1.7");
  EXPECT_EQ(qr->port, 8765);
  EXPECT_EQ(hostScreen->state().remainingMs, 120'000);

  openDevice();
  EXPECT_EQ(deviceScreen->state().view(), RemotePairingView::scanning);
  // A name of blanks counts as no name: the default, "Controle Windows", is used on both sides
  // below.
  deviceScreen->setName("   ");
  // The first code of the capture is not valid: its error stays until the connecting view.
  deviceScreen->detect({std::nullopt, std::string(R"({"v":2})"), code});
  // detect() got past the empty entry and the version 2 code and took the third entry of the
  // capture.
  EXPECT_EQ(deviceScreen->state().view(), RemotePairingView::connecting);
  EXPECT_TRUE(deviceScreen->state().detected);
  // A second capture while connecting is ignored.
  deviceScreen->detect({std::string("junk")});
  EXPECT_EQ(deviceScreen->state().error, RemotePairingError::none);
  settle(200);
  ASSERT_TRUE(handedOver);
  EXPECT_EQ(handedOver->state(), RemoteConnectionState::connected);
  EXPECT_EQ(handedName, "Controle Windows");

  Task<std::optional<RemotePairing>> loading = store->loadPairing();
  std::optional<RemotePairing> stored;
  // Task and result are passed as parameters because the coroutine's frame does not keep the
  // lambda object alive.
  spawn([](Task<std::optional<RemotePairing>> t, std::optional<RemotePairing>& out) -> Task<void> {
    std::optional<RemotePairing> value = co_await std::move(t);
    out = std::move(value);
  }(std::move(loading), stored));
  settle();
  ASSERT_TRUE(stored);
  // The token from the code is itself what the device keeps as its secret, which is why a code
  // must not leak even after use.
  EXPECT_EQ(stored->deviceSecret, qr->pt);
  EXPECT_EQ(stored->hostIp, "192.168.1.7");

  ASSERT_EQ(hostScreen->state().devices.size(), 1u);
  EXPECT_EQ(hostScreen->state().devices[0].name, "Controle Windows");
  EXPECT_TRUE(hostScreen->state().devices[0].connected);
  // The host screen is given one tick to notice that its code has been used and to take it down.
  settle(HostPairingModel::kTickMs);
  EXPECT_FALSE(hostScreen->state().qrText);
  EXPECT_FALSE(host->pairingExpiresAt());
}

TEST_F(PairingScreens, TryAgainReplacesTheTokenAndTheWindowRunsOut) {
  openHost();
  std::string first = showCode();
  settle(30'000);
  // 120,000 - 30,000 = 90,000 ms. The division drops the remainder, so 90,000 to 90,999 pass.
  EXPECT_EQ(hostScreen->state().remainingMs / 1000, 90);
  std::string second = showCode();
  ASSERT_NE(first, second);
  EXPECT_EQ(hostScreen->state().remainingMs, 120'000);

  // The first code no longer pairs.
  openDevice();
  deviceScreen->detect({first});
  // Waits half a second past the connect limit, so the attempt is over however the host treats the
  // old token.
  settle(RemotePairingModel::kConnectLimitMs + 500);
  EXPECT_FALSE(handedOver);
  // With no stored pairing to fall back on, a failed attempt returns to the scanner and not to the
  // card.
  EXPECT_EQ(deviceScreen->state().view(), RemotePairingView::scanning);
  EXPECT_EQ(deviceScreen->state().error, RemotePairingError::couldNotConnect);
  EXPECT_FALSE(deviceScreen->state().detected);
  EXPECT_EQ(host->pairedDevices().size(), 0u);

  // The second code's window was already running during the failed attempt, so another 120 s is
  // certain to exhaust it.
  settle(120'000);
  EXPECT_FALSE(hostScreen->state().qrText);
  EXPECT_EQ(hostScreen->state().remainingMs, 0);
  EXPECT_FALSE(host->pairingExpiresAt());
}

TEST_F(PairingScreens, LeavingClosesTheWindowButTheServerRunsUntilThePowerButton) {
  openHost();
  showCode();
  ASSERT_TRUE(host->pairingExpiresAt());
  // Destroying the model is what leaving the screen amounts to: the pairing window closes with it
  // while the server stays up.
  hostScreen.reset();
  EXPECT_FALSE(host->pairingExpiresAt());
  EXPECT_TRUE(host->isRunning());

  openHost();
  bool closed = false;
  hostScreen->onCloseRequested = [&] { closed = true; };
  hostScreen->stopHosting();
  settle();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(host->isRunning());
  EXPECT_EQ(hostPrefs->getBool(kRemoteHostActiveKey), false);
}

TEST_F(PairingScreens, NoPrivateAddressAndAFailedStartShowTheRedBox) {
  advertised.reset();
  // The host is rebuilt so that it starts out without an address to advertise.
  makeHost();
  openHost();
  hostScreen->addDevice();
  settle();
  ASSERT_TRUE(hostScreen->state().error);
  EXPECT_EQ(hostScreen->state().error->kind, HostPairingErrorKind::noAddress);
  EXPECT_FALSE(hostScreen->state().qrText);
  // The model refers to the host, so it has to go before the host is replaced.
  hostScreen.reset();

  host.reset();
  hub->refuseListen = true;
  advertised = "10.1.2.3";
  makeHost();
  openHost();
  EXPECT_FALSE(hostScreen->state().running);
  ASSERT_TRUE(hostScreen->state().error);
  EXPECT_EQ(hostScreen->state().error->kind, HostPairingErrorKind::startFailed);
  // The reason given by the failed listen is kept in the detail, not just the kind of error.
  EXPECT_NE(hostScreen->state().error->detail.find("address in use"), std::string::npos);
}

TEST_F(PairingScreens, RevokingListsAndTellsWhatHappened) {
  openHost();
  std::string code = showCode();
  openDevice();
  deviceScreen->setName("Régie \xF0\x9F\x8E\xAD " + std::string(100, 'x'));
  deviceScreen->detect({code});
  settle(200);
  ASSERT_TRUE(handedOver);
  ASSERT_EQ(hostScreen->state().devices.size(), 1u);
  // Cut to 80 UTF-16 units before it is sent: the emoji is two units and stays whole.
  const std::string& name = hostScreen->state().devices[0].name;
  // In bytes, "Régie " takes 7 because é is two, and the emoji takes 4: 11 together. In UTF-16
  // units the same prefix takes 6 + 2 = 8, which leaves 80 - 8 = 72 for the x's.
  EXPECT_EQ(name.substr(0, 11), "Régie \xF0\x9F\x8E\xAD");
  EXPECT_EQ(name.size(), 11u + 72u);

  hostScreen->tapDevice(hostScreen->state().devices[0].id);
  settle();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], HostPairingNotice::connected);

  hostScreen->revokeAll();
  settle(200);
  EXPECT_TRUE(hostScreen->state().devices.empty());
  EXPECT_EQ(notices.back(), HostPairingNotice::allDevicesRemoved);
  // The connected client learns of its removal: it does not merely lose the connection, it is told
  // that it must pair again.
  EXPECT_TRUE(handedOver->needsPairing());
  // Nothing left to remove: the action does nothing.
  notices.clear();
  hostScreen->revokeAll();
  settle();
  EXPECT_TRUE(notices.empty());
}

TEST_F(PairingScreens, AStoredPairingReconnectsOrAsksForANewScan) {
  openHost();
  std::string code = showCode();
  openDevice();
  deviceScreen->detect({code});
  settle(200);
  ASSERT_TRUE(handedOver);
  handedOver->dispose();
  handedOver.reset();
  // Client and model are both gone now; what survives is the store, which the next openDevice()
  // reads.
  deviceScreen.reset();

  // With the host stored: reconnects at once, under the stored name.
  openDevice();
  EXPECT_EQ(deviceScreen->state().nameText, "Controle Windows");
  settle(200);
  ASSERT_TRUE(handedOver);
  EXPECT_EQ(handedOver->state(), RemoteConnectionState::connected);
  handedOver->dispose();
  handedOver.reset();
  deviceScreen.reset();

  // Without a host: the card with a disabled Connect.
  devicePrefs->remove(kRemoteLastHostIpKey);
  openDevice();
  EXPECT_EQ(deviceScreen->state().view(), RemotePairingView::storedPairing);
  EXPECT_FALSE(deviceScreen->state().pairingHasHost);
  // Without a host address there is nowhere to connect to, so the call leaves the view as it is.
  deviceScreen->reconnectSaved();
  settle();
  EXPECT_EQ(deviceScreen->state().view(), RemotePairingView::storedPairing);
  deviceScreen->startScanner();
  EXPECT_EQ(deviceScreen->state().view(), RemotePairingView::scanning);
}

TEST_F(PairingScreens, AStoredReconnectThatFailsGoesBackToTheCard) {
  openHost();
  std::string code = showCode();
  openDevice();
  deviceScreen->detect({code});
  settle(200);
  ASSERT_TRUE(handedOver);
  handedOver->dispose();
  handedOver.reset();
  deviceScreen.reset();
  // The pairing stays on both sides and only the server goes away, so the device still tries to
  // reconnect when it opens.
  spawn(host->stopHosting());
  settle();

  openDevice();
  EXPECT_EQ(deviceScreen->state().view(), RemotePairingView::connecting);
  settle(RemotePairingModel::kConnectLimitMs + 500);
  EXPECT_FALSE(handedOver);
  // The stored pairing survives a failed attempt: the card comes back with an error, where a first
  // pairing would return to the scanner.
  EXPECT_EQ(deviceScreen->state().view(), RemotePairingView::storedPairing);
  EXPECT_EQ(deviceScreen->state().error, RemotePairingError::couldNotConnect);
}

}  // namespace
}  // namespace corvane
