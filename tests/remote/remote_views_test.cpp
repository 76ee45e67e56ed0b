/*
 * Drives the real pairing and control screens of both sides in one process, over real WebSockets
 * that end up on loopback. The fixture holds one host and two page navigators, one for the host
 * and one for the device; pairThroughTheScreens() carries a code from the host's picture to the
 * device's paste field and returns the control screen that follows. Widgets are found by object
 * name and their state is polled with waitFor(), which runs the event loop. A fake camera covers
 * scanning, and the screenshot tests save pages as pictures along the way.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/remote/pairing_qr.h"
#include "app/remote/views/camera_qr_scanner.h"
#include "app/remote/views/host_pairing_screen.h"
#include "app/remote/views/qr_code_image.h"
#include "app/remote/views/remote_control_screen.h"
#include "app/remote/views/remote_pairing_screen.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/page_navigator.h"
#include "base/async.h"
#include "fake_show_control.h"
#include "platform/net/qt_web_socket.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/qt/qt_loop.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

bool waitFor(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // Evaluated again after the loop, so a condition that came true in the last round is not
  // reported as a timeout.
  return done();
}

// The address is a public field, so a test can take it away and give it back while the host is
// running.
class FixedNetwork : public NetworkInfo {
 public:
  std::optional<std::string> address = "10.0.0.5";
  std::optional<std::string> wifiIPv4() override { return address; }
  std::vector<InterfaceAddress> interfaceAddresses() override { return {}; }
};

// Real WebSockets whose every connection goes to 127.0.0.1: the code names a private
// address, as it must, and the host listens on loopback only.
class LoopbackSockets : public WebSocketFactory {
 public:
  std::unique_ptr<WebSocketListener> makeListener() override { return _real.makeListener(); }
  std::shared_ptr<WebSocketConnection> connect(const std::string& url, Millis timeoutMs, WebSocketLimits limits) override {
    auto colon = url.rfind(':');
    return _real.connect("ws://127.0.0.1" + url.substr(colon), timeoutMs, limits);
  }

 private:
  QtWebSocketFactory _real;
};

// A camera that shows what the test holds in front of it.
class FakeCamera : public CameraController {
 public:
  explicit FakeCamera(FakeCamera** slot) : _slot(slot) {}
  // Clears the plugin's pointer, which lets a test see that the screen has released its camera.
  // The slot therefore has to outlive the controller.
  ~FakeCamera() override { *_slot = nullptr; }
  const CameraDescription& description() const override { return _description; }
  Task<void> initialize() override {
    initialized = true;
    co_return;
  }
  Task<void> dispose() override {
    initialized = false;
    co_return;
  }
  bool isInitialized() const override { return initialized; }
  bool supportsImageStream() const override { return true; }
  Task<void> startImageStream(FrameCallback onFrame) override {
    _onFrame = std::move(onFrame);
    ++starts;
    co_return;
  }
  Task<void> stopImageStream() override {
    // Without a callback show() returns false, so a test can tell that a frame reached nobody.
    _onFrame = nullptr;
    ++stops;
    co_return;
  }
  bool isRecordingVideo() const override { return false; }
  Task<void> startVideoRecording(FrameCallback) override { co_return; }
  Task<std::string> stopVideoRecording() override { co_return std::string(); }

  bool show(const QImage& picture) {
    if (!_onFrame) return false;
    QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // Rows are copied one at a time at width * 4 bytes, which packs the buffer tightly whatever
    // stride the image has. A 320 x 240 picture gives 320 * 4 * 240 = 307,200 bytes.
    for (int y = 0; y < rgba.height(); ++y) {
      const uchar* line = rgba.constScanLine(y);
      bytes->insert(bytes->end(), line, line + rgba.width() * 4);
    }
    _onFrame(CameraImage{rgba.width(), rgba.height(), 0, bytes});
    return true;
  }
  bool initialized = false;
  int starts = 0;
  int stops = 0;

 private:
  FakeCamera** _slot;
  CameraDescription _description{"fake", CameraLensDirection::back, 0, ""};
  FrameCallback _onFrame;
};

class FakeCameraPlugin : public CameraPlugin {
 public:
  bool available() const override { return true; }
  Task<std::vector<CameraDescription>> availableCameras() override {
    co_return std::vector<CameraDescription>{CameraDescription{"fake", CameraLensDirection::back, 0, ""}};
  }
  // The caller owns the controller. The plugin keeps a plain pointer for the test, valid until the
  // controller's destructor resets it.
  std::unique_ptr<CameraController> createController(const CameraDescription&, ResolutionPreset, bool) override {
    auto controller = std::make_unique<FakeCamera>(&camera);
    camera = controller.get();
    return controller;
  }
  FakeCamera* camera = nullptr;
};

// ASSERT_* cannot be used in a function that returns a value, so a missing widget is recorded with
// its name and null is returned.
template <typename T>
T* child(QWidget* root, const char* name) {
  T* found = root->findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

struct RemoteScreens : ::testing::Test {
  static void SetUpTestSuite() { test::ensureWidgetApplication(); }
  void SetUp() override {
    RemoteServerOptions options;
    options.bindAddress = "127.0.0.1";
    // The system picks the port. The code shown by the host carries that number, and
    // LoopbackSockets keeps it while replacing the address.
    options.port = 0;
    host = std::make_unique<RemoteHostController>(loop, sockets, hostSecrets, network,
                                                  std::make_shared<MemoryPreferenceStore>(), options);
    host->installShowControl(show);
    show->playlist.cues = {{"a", "Opening", ""}, {"b", "Rain", ""}, {"c", "Bows", ""}};
    show->playlist.currentCueId = "a";
    hostNav.resize(1280, 720);
    // A blank page lies at the bottom of each navigator, so screens are pushed on top of something
    // and a depth of 1 means that they have all closed.
    hostNav.push(new QWidget());
    deviceNav.resize(1280, 720);
    deviceNav.push(new QWidget());
  }
  void TearDown() override {
    // The screens close before the host does, because their models use it. The events run
    // afterwards let work deferred by the closing pages finish while the host still exists.
    while (deviceNav.maybePop()) {
    }
    while (hostNav.maybePop()) {
    }
    test::processEventsFor(50);
    bool done = false;
    // Host and flag are passed as parameters, not captured, since the coroutine can still be
    // running when the lambda object is gone.
    spawn([](RemoteHostController& h, bool& d) -> Task<void> {
      Task<void> stopping = h.shutdown();
      co_await std::move(stopping);
      d = true;
    }(*host, done));
    // The host must not be destroyed under its own shutdown, so the flag is awaited first.
    waitFor([&] { return done; });
    host.reset();
  }

  RemotePairingOptions deviceOptions(Language language = Language::en) {
    RemotePairingOptions o;
    o.loop = &loop;
    o.sockets = sockets;
    o.secrets = deviceSecrets;
    o.preferences = devicePrefs;
    o.language = language;
    return o;
  }
  // Null while another page is on top, so polling this tells when the pairing screen has given way
  // to the control screen.
  RemoteControlScreen* controlScreen() { return dynamic_cast<RemoteControlScreen*>(deviceNav.currentPage()); }

  // Shows a code on the host screen, reads it off the picture and pastes it on the device.
  RemoteControlScreen* pairThroughTheScreens(HostPairingScreen* hostScreen, const QString& name = {}) {
    // The server starts asynchronously after the screen opens, and a code needs its port.
    EXPECT_TRUE(waitFor([&] { return host->isRunning(); }));
    child<QPushButton>(hostScreen, "hostPairingAdd")->click();
    EXPECT_TRUE(waitFor([&] { return !hostScreen->qrImage().isNull(); }));
    auto codes = scanQrCodes(hostScreen->qrImage());
    EXPECT_EQ(codes.size(), 1u);
    // An entry can be empty even when something was found, so both are checked before the text is
    // used. Callers assert on the null result.
    if (codes.empty() || !codes[0]) return nullptr;
    EXPECT_EQ(*codes[0], hostScreen->model().state().qrText);
    auto* device = openRemotePairingScreen(deviceNav, deviceOptions());
    // The device first looks for a stored pairing; the paste field is used once that has led to
    // the scanning view.
    EXPECT_TRUE(waitFor([&] { return device->model().state().view() == RemotePairingView::scanning; }));
    if (!name.isEmpty()) {
      auto* field = child<QLineEdit>(device, "pairingName");
      // As typed: insert() goes through the same path as the keyboard.
      field->selectAll();
      field->insert(name);
    }
    child<QLineEdit>(device, "pairingPaste")->setText(QString::fromStdString(*codes[0]));
    child<QPushButton>(device, "pairingUseCode")->click();
    // Both conditions are needed: the page changes on pairing, and its model has to report the
    // connection as well.
    EXPECT_TRUE(waitFor([&] { return controlScreen() && controlScreen()->model().state().connected(); }));
    return controlScreen();
  }

  // Members are destroyed in reverse order, so the loop outlives the sockets, the host and the two
  // navigators that depend on it.
  QtLoop loop;
  std::shared_ptr<FixedNetwork> network = std::make_shared<FixedNetwork>();
  std::shared_ptr<LoopbackSockets> sockets = std::make_shared<LoopbackSockets>();
  std::shared_ptr<MemorySecretStore> hostSecrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<MemorySecretStore> deviceSecrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<MemoryPreferenceStore> devicePrefs = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<FakeShowControl> show = std::make_shared<FakeShowControl>();
  std::unique_ptr<RemoteHostController> host;
  PageNavigator hostNav{nullptr};
  PageNavigator deviceNav{nullptr};
};

TEST(QrCode, RenderedCodesScanBackToTheSameText) {
  test::ensureWidgetApplication();
  const std::string payload = PairingQr{"192.168.10.20", 8765, std::string(64, 'f')}.toJson();
  // The second text mixes two-, three- and four-byte UTF-8 sequences, which have to come back byte
  // for byte.
  for (const std::string& text : {payload, std::string("Régie \xE8\x88\x9E\xE5\x8F\xB0 \xF0\x9F\x8E\xAD")}) {
    QImage image = qrCodeImage(text, HostPairingScreen::kQrWidth, HostPairingScreen::kQrMargin);
    ASSERT_FALSE(image.isNull());
    // The image may come out narrower than asked but must not exceed the width plus a margin on
    // both sides.
    EXPECT_LE(image.width(), HostPairingScreen::kQrWidth + 2 * HostPairingScreen::kQrMargin);
    auto codes = scanQrCodes(image);
    ASSERT_EQ(codes.size(), 1u) << text;
    EXPECT_EQ(codes[0], text);
  }
  EXPECT_TRUE(scanQrCodes(QImage(200, 200, QImage::Format_RGB32)).empty());
  // A null image gives an empty result, so callers need not test for one first.
  EXPECT_TRUE(scanQrCodes(QImage()).empty());
}

// A Qt message handler is a plain function without a context argument, so the list it writes to
// has to be reachable through a global. While this is null, lines are dropped.
std::vector<std::string>* capturedLines = nullptr;
void captureLine(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (capturedLines) capturedLines->push_back(text.toStdString());
}

TEST_F(RemoteScreens, PairsByTheCodeAndRunsTheShowFromTheRemote) {
  // Whatever gets written while pairing must not carry the code or its token.
  std::vector<std::string> lines;
  capturedLines = &lines;
  QtMessageHandler previous = qInstallMessageHandler(captureLine);
  std::string shownCode;
  auto* hostScreen = openHostPairingScreen(hostNav, loop, *host, Language::en);
  // The host clears its code once the device has paired, so the text is noted while it is on show;
  // the token for the final check comes from it.
  auto codeWatch = hostScreen->model().listen([&](const HostPairingState& state) {
    if (state.qrText) shownCode = *state.qrText;
  });
  EXPECT_FALSE(child<QPushButton>(hostScreen, "hostPairingRemoveAll")->isEnabled());
  // A label that detects its format by itself would render these tags as bold, hence the check of
  // both text and format below.
  RemoteControlScreen* remote = pairThroughTheScreens(hostScreen, "<b>Régie</b>");
  ASSERT_TRUE(remote);

  // The host lists the device under its own name, as plain text, and drops its code.
  ASSERT_TRUE(waitFor([&] { return hostScreen->findChild<QPushButton*>("pairedDevice_0") != nullptr; }));
  auto* row = hostScreen->findChild<QPushButton*>("pairedDevice_0");
  auto* name = child<QLabel>(row, "pairedDeviceName");
  EXPECT_EQ(name->text(), "<b>Régie</b>");
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_TRUE(waitFor([&] { return hostScreen->qrImage().isNull(); }, 3000));
  EXPECT_FALSE(host->pairingExpiresAt());
  EXPECT_TRUE(child<QPushButton>(hostScreen, "hostPairingRemoveAll")->isEnabled());
  EXPECT_EQ(child<QPushButton>(hostScreen, "hostPairingAdd")->text(), "Add device");

  // Mirroring only until this device claims control.
  EXPECT_TRUE(waitFor([&] { return remote->model().state().cues.size() == 3; }));
  EXPECT_EQ(child<QLabel>(remote, "remoteControlStripText")->text(), "Mirroring only");
  EXPECT_EQ(child<QLabel>(remote, "remotePosition")->text(), "1 / 3");
  // GO stays disabled although the device is connected: pairing alone gives no right to control
  // the show.
  EXPECT_FALSE(child<QPushButton>(remote, "remoteGo")->isEnabled());
  child<QPushButton>(remote, "remoteClaimControl")->click();
  ASSERT_TRUE(waitFor([&] { return child<QPushButton>(remote, "remoteGo")->isEnabled(); }));
  EXPECT_FALSE(child<QPushButton>(remote, "remoteReleaseControl")->isHidden());
  EXPECT_EQ(child<QLabel>(remote, "remoteControlStripText")->text(), "Control on this device");

  child<QPushButton>(remote, "remoteGo")->click();
  EXPECT_TRUE(waitFor([&] { return show->goCount == 1; }));
  EXPECT_TRUE(waitFor([&] {
    // This text depends on the host's answer, so the wait covers the way back as well as the
    // command.
    return child<QLabel>(remote, "remoteFeedback")->text() == "Last command: Accepted by the device playing the show.";
  }));

  auto* list = child<QListView>(remote, "remoteCueList");
  // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to the
  // list itself.
  QRect second = list->visualRect(list->model()->index(1, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  ASSERT_TRUE(waitFor([&] { return !show->selected.empty(); }));
  EXPECT_EQ(show->selected[0], "b");
  // The host is made to publish the new current cue. Cue b is second of three, which gives "2 / 3"
  // and leaves Bows as the next.
  host->broadcastSnapshot();
  EXPECT_TRUE(waitFor([&] { return child<QLabel>(remote, "remotePosition")->text() == "2 / 3"; }));
  EXPECT_TRUE(child<QPushButton>(remote, "remotePrevious")->isEnabled());
  EXPECT_EQ(child<QLabel>(remote, "remoteNext")->text(), "Next: Bows");

  // Losing the focus keeps the session; coming back from hidden opens a fresh one.
  RemoteClient& client = remote->model().client();
  int changes = 0;
  // Counts notifications that arrive while the client is in a state other than connected, so a
  // short drop is seen even if it recovers at once.
  auto counting = client.listen([&] {
    if (client.state() != RemoteConnectionState::connected) ++changes;
  });
  // The signals are emitted by hand because no real change of focus or visibility takes place in
  // the test.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  test::processEventsFor(50);
  EXPECT_EQ(changes, 0);
  emit qApp->applicationStateChanged(Qt::ApplicationHidden);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  // Checked without running events in between: the session has to be dropped from within the
  // signal's own handlers.
  EXPECT_GT(changes, 0);
  EXPECT_TRUE(waitFor([&] { return client.state() == RemoteConnectionState::connected; }));
  // The client lives until TearDown() closes its screen, while this callback refers to a local of
  // the test.
  counting.cancel();

  // Undone before lines is read and before it goes out of scope, as later messages would otherwise
  // be written to a dead list.
  qInstallMessageHandler(previous);
  capturedLines = nullptr;
  auto qr = PairingQr::parse(shownCode);
  ASSERT_TRUE(qr);
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(qr->pt), std::string::npos) << line;
  }
}

TEST_F(RemoteScreens, ABadCodeIsRefusedAndARemovedDeviceIsSentBackToScan) {
  auto* device = openRemotePairingScreen(deviceNav, deviceOptions());
  ASSERT_TRUE(waitFor([&] { return device->model().state().view() == RemotePairingView::scanning; }));
  // Well-formed JSON of the right version, refused for its content: the address is public and the
  // token has two digits.
  child<QLineEdit>(device, "pairingPaste")->setText(R"({"v":3,"ip":"8.8.8.8","port":8765,"pt":"00"})");
  child<QPushButton>(device, "pairingUseCode")->click();
  auto* error = child<QLabel>(device, "pairingError");
  EXPECT_FALSE(error->isHidden());
  EXPECT_EQ(error->text(), "This code is invalid. Generate a new code on the device playing the show.");
  // A picture without a code says the same.
  device->scanImage(QImage(64, 64, QImage::Format_RGB32));
  EXPECT_FALSE(error->isHidden());
  // Leaves the first pairing screen, since pairThroughTheScreens() opens one of its own.
  deviceNav.maybePop();
  test::processEventsFor(20);

  auto* hostScreen = openHostPairingScreen(hostNav, loop, *host, Language::en);
  RemoteControlScreen* remote = pairThroughTheScreens(hostScreen);
  ASSERT_TRUE(remote);
  ASSERT_TRUE(waitFor([&] { return hostScreen->findChild<QToolButton*>("pairedDeviceRemove") != nullptr; }));
  hostScreen->findChild<QToolButton*>("pairedDeviceRemove")->click();
  QPushButton* accept = nullptr;
  // The confirmation is found below the host screen and counts once it is visible. The pointer set
  // here is used after the wait.
  ASSERT_TRUE(waitFor([&] {
    accept = hostScreen->findChild<QPushButton*>("remoteConfirmAccept");
    return accept && accept->isVisible();
  }));
  // No name was typed, so the device goes by the default one. The title is looked up from the
  // window that holds the button.
  EXPECT_EQ(child<QLabel>(accept->window(), "remoteConfirmTitle")->text(), "Remove Controle Windows?");
  accept->click();

  ASSERT_TRUE(waitFor([&] { return remote->model().state().needsPairing; }));
  EXPECT_EQ(child<QLabel>(remote, "remoteBanner")->text(), "This device is no longer authorized. Scan a new code.");
  auto* scanAnother = child<QPushButton>(remote, "remoteScanAnother");
  EXPECT_FALSE(scanAnother->isHidden());
  scanAnother->click();
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<RemotePairingScreen*>(deviceNav.currentPage()) != nullptr; }));
  auto* again = dynamic_cast<RemotePairingScreen*>(deviceNav.currentPage());
  // The refused credential has been deleted, so the new screen starts by scanning instead of
  // offering the stored pairing.
  EXPECT_TRUE(waitFor([&] { return again->model().state().view() == RemotePairingView::scanning; }));
  EXPECT_FALSE(again->model().state().hasPairing);
}

TEST_F(RemoteScreens, PairsThroughTheCameraPointedAtTheHostScreen) {
  auto* hostScreen = openHostPairingScreen(hostNav, loop, *host, Language::en);
  ASSERT_TRUE(waitFor([&] { return host->isRunning(); }));
  child<QPushButton>(hostScreen, "hostPairingAdd")->click();
  ASSERT_TRUE(waitFor([&] { return !hostScreen->qrImage().isNull(); }));
  hostNav.resize(1280, 720);
  test::processEventsFor(20);
  // The picture is of the whole page and not just the code, so the scanner has to locate the code
  // among the other widgets.
  QImage hostPicture = hostNav.grab().toImage();

  auto plugin = std::make_shared<FakeCameraPlugin>();
  RemotePairingOptions options = deviceOptions();
  options.camera = plugin;
  auto* device = openRemotePairingScreen(deviceNav, options);
  // The plugin's pointer is null until the screen has created a controller, so it is tested before
  // the counter.
  ASSERT_TRUE(waitFor([&] { return plugin->camera && plugin->camera->starts == 1; }));
  EXPECT_TRUE(plugin->camera->initialized);
  // A frame without a code does nothing; the host's screen in front of it pairs.
  ASSERT_TRUE(plugin->camera->show(QImage(320, 240, QImage::Format_RGB32)));
  EXPECT_EQ(device->model().state().error, RemotePairingError::none);
  // Waits out the scanner's interval between scans, so that the next frame is not skipped for
  // coming too soon after the blank one.
  test::processEventsFor(CameraQrScanner::kScanEveryMs + 20);
  ASSERT_TRUE(plugin->camera->show(hostPicture));
  // The stream stops as soon as a code has been taken, so later frames cannot start a second
  // pairing.
  EXPECT_TRUE(waitFor([&] { return plugin->camera->stops == 1; }));
  ASSERT_TRUE(waitFor([&] { return controlScreen() && controlScreen()->model().state().connected(); }));
  // The pairing screen is gone: the camera is closed and released.
  EXPECT_TRUE(waitFor([&] { return plugin->camera == nullptr; }));
}

TEST_F(RemoteScreens, AsASoundOutputTheClientGoesToTheMirrorAndTheScreenClosesWithTrue) {
  auto* hostScreen = openHostPairingScreen(hostNav, loop, *host, Language::en);
  ASSERT_TRUE(waitFor([&] { return host->isRunning(); }));
  child<QPushButton>(hostScreen, "hostPairingAdd")->click();
  ASSERT_TRUE(waitFor([&] { return hostScreen->model().state().qrText.has_value(); }));
  std::string code = *hostScreen->model().state().qrText;

  std::shared_ptr<RemoteClient> mirrored;
  std::string mirroredName;
  std::vector<bool> results;
  RemotePairingOptions options = deviceOptions();
  options.soundOutputMode = true;
  // In this mode the connected client goes to this callback and no control screen opens; the test
  // becomes its owner.
  options.activateSoundOutput = [&](std::shared_ptr<RemoteClient> c, std::string name) -> Task<void> {
    mirrored = std::move(c);
    mirroredName = std::move(name);
    co_return;
  };
  options.onResult = [&](bool result) { results.push_back(result); };
  auto* device = openRemotePairingScreen(deviceNav, options);
  ASSERT_TRUE(waitFor([&] { return device->model().state().view() == RemotePairingView::scanning; }));
  device->model().detect({code});
  // Back to the blank page: the pairing screen has closed itself and nothing was pushed in its
  // place.
  ASSERT_TRUE(waitFor([&] { return deviceNav.depth() == 1; }));
  // Compares the whole list, so a second result or a false one would fail as well.
  EXPECT_EQ(results, std::vector<bool>{true});
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->state(), RemoteConnectionState::connected);
  EXPECT_EQ(mirroredName, "Controle Windows");
  // The client is disposed of while the loop, the sockets and the host still exist.
  mirrored->dispose();
}

// Adds nothing to the fixture but a suite name of its own, by which a test filter can run or leave
// out the screenshots.
struct RemoteScreensScreenshots : RemoteScreens {};

TEST_F(RemoteScreensScreenshots, HostPairingScreenWithItsCode) {
  auto* hostScreen = openHostPairingScreen(hostNav, loop, *host, Language::en);
  // A device is paired first so that the list on the picture is not empty. That uses up the code,
  // so a new one is requested below.
  ASSERT_TRUE(pairThroughTheScreens(hostScreen, "Régie \xE8\x88\x9E\xE5\x8F\xB0\xE8\xA2\x96"));
  ASSERT_TRUE(waitFor([&] { return hostScreen->qrImage().isNull(); }, 3000));
  child<QPushButton>(hostScreen, "hostPairingAdd")->click();
  ASSERT_TRUE(waitFor([&] { return !hostScreen->qrImage().isNull(); }));
  hostNav.show();
  test::processEventsFor(100);
  test::saveScreenshot(hostNav, "remote_host_pairing", 1280, 720);
  // The picture on screen is the code: read it back from the whole page.
  QImage page = hostNav.grab().toImage();
  auto codes = scanQrCodes(page);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], hostScreen->model().state().qrText);
}

TEST_F(RemoteScreensScreenshots, RemoteControlScreenWithAPlaylist) {
  // Replaces the playlist from SetUp() before pairing, so the device's first snapshot already
  // carries it. Cue c has an empty title, which the row has to cope with.
  show->playlist.cues = {{"a", "Overture", ""},
                         {"b", "\xE7\xAC\xAC\xE4\xB8\x80\xE5\xB9\x95\xEF\xBC\x9A\xE5\xB5\x90\xE3\x81\xAE\xE5\xA4\x9C\xE3"
                               "\x81\xAB\xE9\x9B\xB7\xE9\xB3\xB4\xE3\x81\x8C\xE9\x81\xA0\xE3\x81\x8F\xE3\x81\x8B\xE3"
                               "\x82\x89\xE8\x81\x9E\xE3\x81\x93\xE3\x81\x88\xE3\x82\x8B\xE5\xA0\xB4\xE9\x9D\xA2\xE3"
                               "\x81\xAE\xE5\x8A\xB9\xE6\x9E\x9C\xE9\x9F\xB3\xEF\xBC\x88\xE9\x95\xB7\xE3\x81\x84\xE3"
                               "\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB\xEF\xBC\x89",
                          ""},
                         {"c", "", ""},
                         {"d", "Storm — thunder and wind, long enough to be cut at the end of the row if need be", ""},
                         {"e", "Bows", ""}};
  // Long enough for the current-cue panel to cut it after two lines.
  show->playlist.cues[1].title += show->playlist.cues[1].title + show->playlist.cues[1].title;
  show->playlist.currentCueId = "b";
  show->playlist.isPlaying = true;
  auto* hostScreen = openHostPairingScreen(hostNav, loop, *host, Language::en);
  RemoteControlScreen* remote = pairThroughTheScreens(hostScreen);
  ASSERT_TRUE(remote);
  child<QPushButton>(remote, "remoteClaimControl")->click();
  ASSERT_TRUE(waitFor([&] { return remote->model().state().mine(); }));
  // Claiming control is itself a command with an answer, so the picture is taken once its feedback
  // is on screen.
  ASSERT_TRUE(waitFor([&] { return remote->model().state().feedback == CommandFeedback::accepted; }));
  test::saveScreenshot(deviceNav, "remote_control_connected", 1280, 720);
  test::saveScreenshot(deviceNav, "remote_control_connected_small", 1024, 600);
  // The light theme, on a screen made after the switch.
  AppTheme::setTheme("light");
  RemoteControlOptions light;
  light.loop = &loop;
  // This client is never told to connect, which puts the screen in its disconnected state.
  light.client = std::make_shared<RemoteClient>(loop, sockets);
  auto* lightScreen = new RemoteControlScreen(light);
  lightScreen->model().refresh();
  test::saveScreenshot(*lightScreen, "remote_control_light_disconnected", 1280, 720);
  // The screen was made without a parent or a navigator, so the test has to delete it.
  delete lightScreen;
  // The theme is shared by the whole process; without the reset the Japanese pictures below and
  // later tests would come out light.
  AppTheme::resetForTesting();

  // The stored pairing without its host: the card asks for a new scan.
  deviceNav.maybePop();
  test::processEventsFor(20);
  // Removing the address alone keeps the credential, so the stored-pairing card is shown with its
  // Connect button disabled.
  devicePrefs->remove(kRemoteLastHostIpKey);
  auto* pairing = openRemotePairingScreen(deviceNav, deviceOptions(Language::ja));
  ASSERT_TRUE(waitFor([&] { return pairing->model().state().view() != RemotePairingView::loading; }));
  test::processEventsFor(50);
  test::saveScreenshot(deviceNav, "remote_pairing_stored_ja", 1280, 720);
  EXPECT_FALSE(child<QPushButton>(pairing, "pairingConnect")->isEnabled());
  child<QPushButton>(pairing, "pairingScanAnother")->click();
  // Valid JSON with no fields in it, which brings up the error message for the second picture.
  child<QLineEdit>(pairing, "pairingPaste")->setText("{}");
  child<QPushButton>(pairing, "pairingUseCode")->click();
  test::processEventsFor(50);
  test::saveScreenshot(deviceNav, "remote_pairing_scanning_ja", 1280, 720);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST_F(RemoteScreensScreenshots, HostWithoutAddressAndARemoteThatLostItsHost) {
  // The server still starts without an address; it is the code that cannot be made, as it has to
  // name one.
  network->address.reset();
  auto* hostScreen = openHostPairingScreen(hostNav, loop, *host, Language::en);
  ASSERT_TRUE(waitFor([&] { return host->isRunning(); }));
  child<QPushButton>(hostScreen, "hostPairingAdd")->click();
  auto* error = child<QLabel>(hostScreen, "hostPairingError");
  ASSERT_TRUE(waitFor([&] { return !error->isHidden(); }));
  EXPECT_EQ(error->text(), "Could not start Mirroring: Could not connect. Check Wi-Fi and try again.");
  EXPECT_TRUE(hostScreen->qrImage().isNull());
  EXPECT_FALSE(child<QPushButton>(hostScreen, "hostPairingRemoveAll")->isEnabled());
  test::saveScreenshot(hostNav, "remote_host_pairing_no_address", 1280, 720);

  // The same screen recovers without being reopened: the address is asked for again when the next
  // code is requested.
  network->address = "10.0.0.5";
  RemoteControlScreen* remote = pairThroughTheScreens(hostScreen);
  ASSERT_TRUE(remote);
  ASSERT_TRUE(waitFor([&] { return remote->model().state().cues.size() == 3; }));
  bool stopped = false;
  // Stops the server but keeps the host and its pairings, so the device sees a lost connection and
  // not a removal.
  spawn([](RemoteHostController& h, bool& d) -> Task<void> {
    Task<void> stopping = h.stopServer();
    co_await std::move(stopping);
    d = true;
  }(*host, stopped));
  // Both are awaited: the host has finished stopping, and the device has noticed.
  ASSERT_TRUE(waitFor([&] { return stopped && !remote->model().state().connected(); }));
  auto* banner = child<QLabel>(remote, "remoteBanner");
  EXPECT_EQ(banner->text(), "Connection lost. Trying to connect again...");
  EXPECT_FALSE(child<QPushButton>(remote, "remoteGo")->isEnabled());
  // Hidden, not just disabled: there is nobody to grant control until the connection is back.
  EXPECT_TRUE(child<QPushButton>(remote, "remoteClaimControl")->isHidden());
  // The list stays as last received.
  EXPECT_EQ(child<QLabel>(remote, "remotePosition")->text(), "1 / 3");
  test::saveScreenshot(deviceNav, "remote_control_reconnecting", 1280, 720);
}

}  // namespace
}  // namespace corvane
