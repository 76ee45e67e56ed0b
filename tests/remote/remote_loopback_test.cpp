/*
 * Runs a remote host and remote clients in one process over real WebSockets, and checks pairing,
 * commands, resuming and two refused connections. The fixture builds the host on a fake show
 * control and in-memory stores; a test first starts its server, through openPairing() or
 * ensureServerStarted(), because the port is not known before that. finish() drives a coroutine to
 * its end and waitFor() drives a condition, both by turning the Qt event loop from inside the test
 * body.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QWebSocket>
#include <nlohmann/json.hpp>

#include "app/remote/remote_client.h"
#include "app/remote/remote_host_controller.h"
#include "base/async.h"
#include "fake_show_control.h"
#include "platform/net/qt_web_socket.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/qt/qt_loop.h"
#include "tests/support/memory_secret_store.h"

namespace corvane {
namespace {

// Real sockets on 127.0.0.1 need Qt's loop: every wait below is bounded.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Checked once more, so a condition met by the last batch of events counts even when the time is
  // up.
  return done();
}

template <typename T>
T finish(Task<T> task) {
  std::optional<T> out;
  std::exception_ptr error;
  // The lambda captures nothing: the coroutine's frame can outlive the lambda object, so the task
  // and the references travel as parameters.
  spawn([](Task<T> t, std::optional<T>& o, std::exception_ptr& e) -> Task<void> {
    try {
      o.emplace(co_await std::move(t));
    } catch (...) {
      e = std::current_exception();
    }
  }(std::move(task), out, error));
  waitFor([&] { return out.has_value() || error; });
  // Rethrown here so that a failure inside the task surfaces in the test that waited for it.
  if (error) std::rethrow_exception(error);
  return std::move(*out);
}

void finish(Task<void> task) {
  bool done = false;
  spawn([](Task<void> t, bool& d) -> Task<void> {
    co_await std::move(t);
    d = true;
  }(std::move(task), done));
  waitFor([&] { return done; });
}

struct Loopback : ::testing::Test {
  static void SetUpTestSuite() {
    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they cannot be
    // locals on the stack.
    static int argc = 1;
    static char name[] = "remote_loopback";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  // Declared first so that it is destroyed last, after the sockets and the host that are built
  // with it.
  QtLoop loop;
  std::shared_ptr<QtWebSocketFactory> sockets = std::make_shared<QtWebSocketFactory>();
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<FakeShowControl> show = std::make_shared<FakeShowControl>();
  std::unique_ptr<RemoteHostController> host;

  void SetUp() override {
    RemoteServerOptions options;
    options.bindAddress = "127.0.0.1";
    // Port 0 lets the system choose a free port, so parallel runs do not collide; host->port()
    // tells which one it was.
    options.port = 0;
    host = std::make_unique<RemoteHostController>(loop, sockets, secrets, std::make_shared<QtNetworkInfo>(),
                                                  std::make_shared<MemoryPreferenceStore>(), options);
    host->installShowControl(show);
    show->playlist.cues = {{"a", "Opening", ""}, {"b", "Rain", ""}};
  }
  void TearDown() override {
    // The shutdown is run to its end before the host is destroyed, since its coroutine works on
    // that object.
    finish(host->shutdown());
    host.reset();
  }
};

TEST_F(Loopback, PairsGoesAndResumesOverRealSockets) {
  std::string token = finish(host->openPairing());
  ASSERT_NE(host->port(), 0);
  RemoteClient client(loop, sockets);
  std::optional<RemoteAuth> stored;
  // Stands in for the device's storage. The callback gets id, secret, name, while resume() takes
  // id, name, secret.
  client.persistPairing = [&](std::string id, std::string secret, std::string name) -> Task<void> {
    stored = RemoteAuth::resume(id, name, secret);
    co_return;
  };
  std::vector<RemoteMessage> received;
  auto sub = client.onMessage([&](const RemoteMessage& m) { received.push_back(m); });
  finish(client.connect(RemoteAuth::pair("Phone", token), "127.0.0.1", host->port()));
  ASSERT_TRUE(waitFor([&] { return client.state() == RemoteConnectionState::connected; }))
      << client.lastError().value_or("");
  ASSERT_TRUE(waitFor([&] { return !received.empty(); }));
  // Control is claimed before the commands that need it. The wait below is for the ack of t1, the
  // last one sent, and the counts are read after it.
  client.send(makeRemoteMessage("claimControl", Json::object(), std::nullopt, "c1"));
  client.send(makeRemoteMessage("triggerGo", Json::object(), std::nullopt, "g1"));
  client.send(makeRemoteMessage("selectCue", Json{{"cueId", "b"}}, std::nullopt, "s1"));
  client.send(makeRemoteMessage("triggerStop", Json::object(), std::nullopt, "t1"));
  ASSERT_TRUE(waitFor([&] {
    return std::any_of(received.begin(), received.end(),
                       [](const RemoteMessage& m) { return m.type == "commandAck" && m.commandId == "t1"; });
  }));
  EXPECT_EQ(show->goCount, 1);
  EXPECT_EQ(show->stopCount, 1);
  host->broadcastSnapshot();
  // selectCue moved the show to cue b, so the snapshot has to name it. received is known not to be
  // empty here, which back() requires.
  ASSERT_TRUE(waitFor([&] { return received.back().type == "playlistSnapshot" && received.back().payload["currentCueId"] == "b"; }));

  finish(client.disconnect());
  ASSERT_TRUE(stored);
  // A fresh client knows nothing of the first one: it gets in with the stored credential alone,
  // without a new token.
  RemoteClient again(loop, sockets);
  finish(again.connect(*stored, "127.0.0.1", host->port()));
  EXPECT_TRUE(waitFor([&] { return again.state() == RemoteConnectionState::connected; }))
      << again.lastError().value_or("");
}

TEST_F(Loopback, BrowsersAndOversizedMessagesAreRefusedBySocket) {
  finish(host->ensureServerStarted());
  QUrl url(QString("ws://127.0.0.1:%1").arg(host->port()));
  QWebSocket browser;
  bool browserOpened = false, browserEnded = false;
  QObject::connect(&browser, &QWebSocket::connected, [&] { browserOpened = true; });
  QObject::connect(&browser, &QWebSocket::disconnected, [&] { browserEnded = true; });
  QNetworkRequest request(url);
  // Browsers send an Origin header with a WebSocket handshake, so this one header makes the Qt
  // client look like a browser. The refusal must come during the handshake: disconnected fires
  // without connected before it.
  request.setRawHeader("Origin", "http://evil.example");
  browser.open(request);
  EXPECT_TRUE(waitFor([&] { return browserEnded; }));
  EXPECT_FALSE(browserOpened);

  QWebSocket big;
  bool bigOpened = false, bigEnded = false;
  QObject::connect(&big, &QWebSocket::connected, [&] { bigOpened = true; });
  QObject::connect(&big, &QWebSocket::disconnected, [&] { bigEnded = true; });
  big.open(url);
  ASSERT_TRUE(waitFor([&] { return bigOpened; }));
  // The handshake succeeds here and the message itself ends the connection: 300,000 ASCII
  // characters are as many bytes in UTF-8.
  big.sendTextMessage(QString(300'000, 'x'));
  EXPECT_TRUE(waitFor([&] { return bigEnded; }));
  EXPECT_EQ(host->server().connectionCount(), 0u);
}

}  // namespace
}  // namespace corvane
