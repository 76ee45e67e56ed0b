/*
 * Runs TuyaLocalClient through the Qt connector against a lamp served on a loopback port, so that
 * sessions, split data and hang-ups cross a real socket. LampServer passes incoming bytes to a
 * shared FakeTuyaLamp and writes back the chunks it returns, while the tests set the lamp's
 * misbehaviour or read its status directly. The server works on the test's own thread and moves
 * only while Qt events are processed, so a probe has to go through waitFor before its result is
 * read.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "app/devices/tuya_local_client.h"
#include "platform/net/qt_tcp_connector.h"
#include "platform/qt/qt_loop.h"
#include "tests/devices/fake_tuya_lamp.h"
#include "tests/devices/task_probe.h"

namespace corvane {
namespace {

// Qt's sockets, timers and event loops need an application object, so one is created before the
// first test and deleted after the last.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // These are static because QCoreApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "lamp_socket_tests";
    static char* argv[] = {name, nullptr};
    _app = new QCoreApplication(argc, argv);
  }
  void TearDown() override { delete _app; }

 private:
  QCoreApplication* _app = nullptr;
};
// Registering from a static initialiser puts the environment in place before main runs the tests.
// GoogleTest takes ownership and deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

const std::string kKey = "0123456789abcdef";

// Our own lamp on 127.0.0.1, port 0: every connection speaks to the same FakeTuyaLamp.
class LampServer {
 public:
  explicit LampServer(std::shared_ptr<FakeTuyaLamp> lamp) : _lamp(std::move(lamp)) {
    // Port 0 lets the system choose a free port, which port() then reports.
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      // One newConnection signal can stand for several waiting connections, so the queue is
      // emptied.
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(&_server);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // TCP keeps no message borders: this may be part of a frame or several at once, and it
          // goes to the lamp as it came.
          const QByteArray in = socket->readAll();
          const std::vector<std::uint8_t> bytes(in.begin(), in.end());
          for (const auto& chunk : _lamp->receive(bytes)) {
            socket->write(reinterpret_cast<const char*>(chunk.data()), static_cast<qint64>(chunk.size()));
          }
          // The flag is cleared so that only this connection is cut. disconnectFromHost() first
          // sends what is still queued, so the client receives the partial answer before the
          // close.
          if (_lamp->hangUp) {
            _lamp->hangUp = false;
            socket->disconnectFromHost();
          }
        });
      }
    });
  }
  std::uint16_t port() const { return _server.serverPort(); }

 private:
  std::shared_ptr<FakeTuyaLamp> _lamp;
  QTcpServer _server;
};

class LampSocketTest : public ::testing::Test {
 protected:
  QtLoop loop;
  std::shared_ptr<FakeTuyaLamp> lamp = std::make_shared<FakeTuyaLamp>(kKey, std::vector<std::uint8_t>(16, 7));
  LampServer server{lamp};
  std::shared_ptr<QtTcpConnector> connector = std::make_shared<QtTcpConnector>(loop);

  std::shared_ptr<TuyaLocalClient> client(std::uint16_t port) {
    TuyaLocalClient::Options options;
    options.port = port;
    return TuyaLocalClient::create(loop, connector, "127.0.0.1", kKey, options);
  }

  template <typename T>
  void waitFor(const Probe<T>& p) {
    // Events are processed here instead of blocking, since the lamp's side needs them too. The
    // guard is single-shot, so it turns inactive after ten seconds and ends the loop.
    QEventLoop events;
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(10'000);  // a safety net only: every case ends long before
    while (!p.done() && guard.isActive()) events.processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(p.done());
  }
};

TEST_F(LampSocketTest, WritesAndReadsBackOverARealSocket) {
  auto lampClient = client(server.port());
  auto written = probe(lampClient->setDataPoints(nlohmann::ordered_json{{"20", true}, {"22", 700}}));
  waitFor(written);
  EXPECT_EQ(written.error(), "");
  EXPECT_EQ(lamp->status["22"], 700);
  EXPECT_EQ(lamp->sessions, 1);
  auto status = probe(lampClient->queryStatus());
  waitFor(status);
  EXPECT_EQ(status.value()["20"], true);
  EXPECT_EQ(lamp->sessions, 1);  // the session carries on
}

TEST_F(LampSocketTest, ALampThatHangsUpMidFrameOrAnswersGarbage) {
  lamp->misbehaviour = FakeTuyaLamp::Misbehaviour::closeMidFrame;
  // The same client is used for all three queries, so the last one shows that it recovers from a
  // cut and from garbage without being rebuilt.
  auto lampClient = client(server.port());
  auto cut = probe(lampClient->queryStatus());
  waitFor(cut);
  EXPECT_EQ(cut.error(), "A lâmpada encerrou a conexão.");
  lamp->misbehaviour = FakeTuyaLamp::Misbehaviour::garbage;
  auto garbage = probe(lampClient->queryStatus());
  waitFor(garbage);
  EXPECT_EQ(garbage.error(), "Cabeçalho Tuya 3.5 inválido.");
  lamp->misbehaviour = FakeTuyaLamp::Misbehaviour::none;
  auto again = probe(lampClient->queryStatus());
  waitFor(again);
  EXPECT_EQ(again.error(), "");
}

TEST_F(LampSocketTest, NobodyListening) {
  std::uint16_t closedPort = 0;
  {
    // Binding a server and destroying it at the end of the scope yields a port number that nobody
    // listens on afterwards.
    QTcpServer probeServer;
    probeServer.listen(QHostAddress::LocalHost, 0);
    closedPort = probeServer.serverPort();
  }
  auto lampClient = client(closedPort);
  auto refused = probe(lampClient->queryStatus());
  waitFor(refused);
  // A refused connection gives the same message as a lamp that hangs up.
  EXPECT_EQ(refused.error(), "A lâmpada encerrou a conexão.");
}

TEST_F(LampSocketTest, TheConnectorRefusesHostNames) {
  // The server is listening on this port, so the failure comes from the name and not from an
  // absent peer. It is reported as a result with a null connection and not as an exception.
  auto attempt = probe(connector->connect("localhost", server.port(), 1000));
  waitFor(attempt);
  EXPECT_EQ(attempt.value().connection, nullptr);
  EXPECT_EQ(attempt.value().error, "not an address literal");
}

}  // namespace
}  // namespace corvane
