/*
 * Connects a host controller and a paired client in one process over real loopback sockets, and
 * lets tests wait on them by turning Qt's event loop. A wait handles events until its condition
 * holds or its time is up, and finish builds on that to run a coroutine from ordinary code. SetUp
 * pairs the first client this way, and TearDown disconnects it before shutting the host down. The
 * file helpers produce repeatable bytes for the tests to write and compare.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "app/remote/remote_client.h"
#include "app/remote/remote_host_controller.h"
#include "base/async.h"
#include "platform/net/qt_web_socket.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/qt/qt_loop.h"
#include "tests/support/memory_secret_store.h"

namespace corvane::mirrortest {

// Real sockets on 127.0.0.1 need Qt's loop: every wait is bounded.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Asked once more, so a condition met by the last turn counts even if the time has run out.
  return done();
}

// The state goes in as parameters because the coroutine's frame keeps those, while captures would
// end with the temporary lambda. An exception from the task is rethrown to the caller, and running
// out of time throws too.
template <typename T>
T finish(Task<T> task, int ms = 10000) {
  std::optional<T> out;
  std::exception_ptr error;
  spawn([](Task<T> t, std::optional<T>& o, std::exception_ptr& e) -> Task<void> {
    try {
      o.emplace(co_await std::move(t));
    } catch (...) {
      e = std::current_exception();
    }
  }(std::move(task), out, error));
  waitFor([&] { return out.has_value() || error; }, ms);
  if (error) std::rethrow_exception(error);
  if (!out) throw std::runtime_error("task did not finish in time");
  return std::move(*out);
}

// Running out of time returns quietly here, so callers check the state they need. The shared flag
// outlives this call if the task ends later.
inline void finish(Task<void> task, int ms = 10000) {
  auto done = std::make_shared<bool>(false);
  spawn([](Task<void> t, std::shared_ptr<bool> d) -> Task<void> {
    co_await std::move(t);
    *d = true;
  }(std::move(task), done));
  waitFor([&] { return *done; }, ms);
}

// The same seed gives the same bytes, and a shorter result is the beginning of a longer one.
// Content that must differ needs another seed.
inline std::string randomBytes(std::size_t n, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xff);
  return out;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A show computer's host controller and one paired remote client over 127.0.0.1.
struct PairedLoopback : ::testing::Test {
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "mirror_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  QtLoop loop;
  std::shared_ptr<QtWebSocketFactory> sockets = std::make_shared<QtWebSocketFactory>();
  std::unique_ptr<RemoteHostController> host;
  std::shared_ptr<RemoteClient> client;
  std::filesystem::path dir;
  std::string deviceId;

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("mirror_test_" + std::to_string(QCoreApplication::applicationPid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    RemoteServerOptions options;
    options.bindAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port, which pairClient reads back from the host.
    options.port = 0;
    host = std::make_unique<RemoteHostController>(loop, sockets, std::make_shared<MemorySecretStore>(),
                                                  std::make_shared<QtNetworkInfo>(),
                                                  std::make_shared<MemoryPreferenceStore>(), options);
    client = pairClient("Speaker");
    ASSERT_TRUE(client);
    deviceId = *host->connectedDeviceIds().begin();
  }

  std::shared_ptr<RemoteClient> pairClient(const std::string& name) {
    std::string token = finish(host->openPairing());
    auto c = std::make_shared<RemoteClient>(loop, sockets);
    const auto before = host->connectedDeviceIds().size();
    finish(c->connect(RemoteAuth::pair(name, token), "127.0.0.1", host->port()));
    // Both ends must agree: the client may be connected before the host lists its device.
    if (!waitFor([&] { return c->state() == RemoteConnectionState::connected && host->connectedDeviceIds().size() > before; }))
      return nullptr;
    return c;
  }

  void TearDown() override {
    if (client) finish(client->disconnect());
    client.reset();
    if (host) finish(host->shutdown());
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace corvane::mirrortest
