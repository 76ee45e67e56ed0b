/*
 * Runs the update check and the Qt HTTP client against a small local server over real sockets and
 * a real event loop. A test picks the server's answer or its way of failing, starts a request as a
 * task and pumps Qt events until the task ends. The server lives on the test's own thread, so it
 * answers only while events are being processed. The update tests look at the decided update, the
 * client tests at the outcome of the response itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

#include "app/shell/windows_update_service.h"
#include "platform/net/qt_http_client.h"
#include "platform/qt/qt_loop.h"

namespace corvane {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QCoreApplication keeps references to argc and argv, so they are static to outlive it.
    static int argc = 1;
    static char name[] = "update_http_tests";
    static char* argv[] = {name, nullptr};
    _app = new QCoreApplication(argc, argv);
  }
  void TearDown() override { delete _app; }

 private:
  QCoreApplication* _app = nullptr;
};
// Registered during static initialization, before the tests run; GoogleTest takes ownership of the
// environment object.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A tiny HTTP/1.1 server on 127.0.0.1 with one canned way of answering.
class ManifestServer {
 public:
  enum class Mode { respond, stall, streamWithoutLength };

  ManifestServer() {
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(&_server);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRequest(socket); });
      }
    });
  }

  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(_server.serverPort()) + "/corvane-windows/latest.json";
  }

  void respond(int status, std::string body) {
    mode = Mode::respond;
    _status = status;
    _body = std::move(body);
  }

  Mode mode = Mode::respond;
  int requests = 0;

 private:
  void onRequest(QTcpSocket* socket) {
    // A request head may arrive in several reads, so bytes are gathered until the blank line. One
    // buffer serves the whole server, which fits requests made one at a time.
    _pending += socket->readAll();
    if (!_pending.contains("\r\n\r\n")) return;
    _pending.clear();
    // Counted before the mode is looked at, so a stalled request is visible to a test too.
    ++requests;
    if (mode == Mode::stall) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(_status) + " Canned\r\nContent-Type: application/json\r\n";
    if (mode == Mode::respond) {
      head += "Content-Length: " + QByteArray::number(static_cast<qsizetype>(_body.size())) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (mode == Mode::streamWithoutLength) {
      const QByteArray chunk(4096, ' ');
      for (int i = 0; i < 12; ++i) socket->write(chunk);  // 48 KiB, no length announced
    } else {
      socket->write(QByteArray::fromStdString(_body));
    }
    socket->disconnectFromHost();
  }

  QTcpServer _server;
  QByteArray _pending;
  int _status = 200;
  std::string _body;
};

template <typename T>
Task<void> capture(Task<T> task, std::optional<T>* out) {
  out->emplace(co_await std::move(task));
}

// Runs the task on the real event loop, bounded generously in real time.
template <typename T>
T runOnQt(Task<T> task) {
  std::optional<T> result;
  // The runner holds a pointer to result, so it is declared after it and destroyed first, also
  // when the time bound ends the loop with the task unfinished.
  Task<void> runner = capture(std::move(task), &result);
  runner.start();
  QElapsedTimer bound;
  bound.start();
  while (!runner.done() && bound.elapsed() < 15'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_TRUE(runner.done()) << "the request never ended";
  if (!result) return T{};
  return std::move(*result);
}

std::string manifestJson(const std::string& version, int build, const std::string& notes) {
  // Nothing is escaped, so notes reach the server byte for byte, including the cut-off UTF-8
  // sequence of one test case.
  return "{\"version\":\"" + version + "\",\"buildNumber\":" + std::to_string(build) + ",\"releaseNotes\":\"" + notes +
         "\"}";
}

class UpdateHttpTest : public ::testing::Test {
 protected:
  std::optional<WindowsUpdate> check(Millis timeoutMs = 4000) {
    WindowsUpdateService::Options options;
    options.manifestUri = server.url();
    options.timeoutMs = timeoutMs;
    WindowsUpdateService service(http, options);
    return runOnQt(service.checkForUpdate(387, "2.2.0"));
  }

  QtLoop loop;
  QtHttpClient http{loop};
  ManifestServer server;
};

TEST_F(UpdateHttpTest, NewerVersionIsAnUpdate) {
  server.respond(200, manifestJson("2.3.0", 401, "  Faster preload.  "));
  const auto update = check();
  ASSERT_TRUE(update);
  EXPECT_EQ(*update, (WindowsUpdate{"2.3.0", 401, "Faster preload."}));
  EXPECT_EQ(server.requests, 1);
}

struct NoUpdateCase {
  const char* name;
  int status;
  std::string body;
};

class NoUpdateTest : public UpdateHttpTest, public ::testing::WithParamInterface<NoUpdateCase> {};

TEST_P(NoUpdateTest, AnswersNone) {
  server.respond(GetParam().status, GetParam().body);
  EXPECT_FALSE(check());
  // Shows that the server was really asked, so an empty result does not come from a request that
  // failed to arrive.
  EXPECT_EQ(server.requests, 1);
}

// The notFound and oversized bodies hold a valid newer manifest, leaving the status or the size as
// the sole reason to refuse. Trailing spaces are valid JSON and bring the oversized one to 32,769
// bytes, one past the limit.
INSTANTIATE_TEST_SUITE_P(Manifests, NoUpdateTest,
                         ::testing::Values(NoUpdateCase{"same", 200, manifestJson("2.2.0", 387, "")},
                                           NoUpdateCase{"malformed", 200, "{\"version\": \"2.3.0\", "},
                                           NoUpdateCase{"array", 200, "[\"2.3.0\", 401, \"\"]"},
                                           NoUpdateCase{"notFound", 404, manifestJson("2.3.0", 401, "")},
                                           NoUpdateCase{"notModified", 304, ""},
                                           NoUpdateCase{"invalidUtf8", 200, manifestJson("2.3.0", 401, "caf\xC3")},
                                           NoUpdateCase{
                                               "oversized", 200,
                                               manifestJson("2.3.0", 401, "") +
                                                   std::string(32'769 - manifestJson("2.3.0", 401, "").size(), ' ')}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(UpdateHttpTest, ABodyOfExactlyTheLimitIsRead) {
  const std::string json = manifestJson("2.3.0", 401, "");
  server.respond(200, json + std::string(32'768 - json.size(), ' '));
  EXPECT_TRUE(check());
}

TEST_F(UpdateHttpTest, StalledServerIsAbandonedAtTheTimeLimit) {
  server.mode = ManifestServer::Mode::stall;
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_FALSE(check(300));
  // The lower bound allows 10 ms of timer tolerance; the upper one is the default limit of
  // check(), so the 300 ms passed in must have been applied.
  EXPECT_GE(elapsed.elapsed(), 290);
  EXPECT_LT(elapsed.elapsed(), 4000);
}

TEST_F(UpdateHttpTest, ClientCutsOffAnUnannouncedOversizedBody) {
  // The server sends 12 * 4096 = 49,152 bytes without announcing them, so the client has to count
  // what arrives to notice 32,768 being passed.
  server.mode = ManifestServer::Mode::streamWithoutLength;
  HttpRequest request;
  request.url = server.url();
  request.maxBodyBytes = 32'768;
  const HttpResponse response = runOnQt(http.get(request));
  EXPECT_EQ(response.outcome, HttpResponse::Outcome::tooLarge);
  EXPECT_TRUE(response.body.empty());
}

TEST_F(UpdateHttpTest, ClientReportsTimeoutRefusalAndBadAddresses) {
  server.mode = ManifestServer::Mode::stall;
  HttpRequest stalled;
  stalled.url = server.url();
  stalled.timeoutMs = 200;
  EXPECT_EQ(runOnQt(http.get(stalled)).outcome, HttpResponse::Outcome::timedOut);

  // Listening and closing again yields a port where nothing should be listening, so the connection
  // is refused.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const auto port = closed.serverPort();
  closed.close();
  HttpRequest refused;
  refused.url = "http://127.0.0.1:" + std::to_string(port) + "/latest.json";
  EXPECT_EQ(runOnQt(http.get(refused)).outcome, HttpResponse::Outcome::networkError);

  for (const char* bad : {"file:///etc/passwd", "not a url", "ftp://127.0.0.1/x"}) {
    HttpRequest r;
    r.url = bad;
    EXPECT_EQ(runOnQt(http.get(r)).outcome, HttpResponse::Outcome::invalidUrl) << bad;
  }
}

TEST_F(UpdateHttpTest, DestroyingTheClientEndsRequestsInFlight) {
  server.mode = ManifestServer::Mode::stall;
  auto client = std::make_unique<QtHttpClient>(loop);
  HttpRequest request;
  request.url = server.url();
  std::optional<HttpResponse> result;
  Task<void> runner = capture(client->get(request), &result);
  runner.start();
  QElapsedTimer bound;
  bound.start();
  // Waits for the server to have seen the request, so that the client is destroyed with it in
  // flight.
  while (server.requests == 0 && bound.elapsed() < 10'000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // The task must still end, with a network error, instead of staying suspended for good.
  client.reset();
  while (!runner.done() && bound.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_TRUE(runner.done());
  EXPECT_EQ(result->outcome, HttpResponse::Outcome::networkError);
}

}  // namespace
}  // namespace corvane
