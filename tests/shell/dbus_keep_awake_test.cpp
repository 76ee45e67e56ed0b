/*
 * Checks keep-awake requests over a real session bus, with the screen-saver service played by the
 * test process itself. A request goes from DBusKeepAwake to FakeScreenSaver, which logs it and
 * replies, and runAll turns the event loop until the tasks have finished. The service and its
 * object must be on the bus before DBusKeepAwake is built. The calls logged by the fake are
 * compared only after the last task is done.
 */
#include "platform/net/dbus_keep_awake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>

namespace corvane {
namespace {

// The desktop's screen-saver service, played by this process on the session bus.
class FakeScreenSaver final : public QDBusVirtualObject {
 public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == "Inhibit") {
      calls.push_back("Inhibit " + message.arguments().value(0).toString().toStdString());
      // The cookie is raised before it is sent, so a fresh fake hands out 42 and then 43.
      connection.send(message.createReply(QVariantList{QVariant::fromValue<uint>(++cookie)}));
      return true;
    }
    if (message.member() == "UnInhibit") {
      calls.push_back("UnInhibit " + std::to_string(message.arguments().value(0).toUInt()));
      connection.send(message.createReply());
      return true;
    }
    return false;
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<std::string> calls;
  uint cookie = 41;
};

// Starts every task before turning the event loop, so tasks in one vector overlap while separate
// calls run in turn. The ten-second bound makes a lost reply a failure rather than a hang.
void runAll(std::vector<Task<void>>& tasks) {
  for (auto& t : tasks) t.start();
  QElapsedTimer bound;
  bound.start();
  auto done = [&] {
    for (auto& t : tasks)
      if (!t.done()) return false;
    return true;
  };
  while (!done() && bound.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(done());
}

TEST(DBusKeepAwakeTest, WithoutTheServiceEveryChangeIsANoOp) {
  DBusKeepAwake keepAwake;
  if (keepAwake.serviceAvailable()) GTEST_SKIP() << "a real screen saver answers on this bus";
  std::vector<Task<void>> tasks;
  tasks.push_back(keepAwake.setEnabled(true));
  runAll(tasks);
  EXPECT_TRUE(keepAwake.enabled());
}

TEST(DBusKeepAwakeTest, InhibitsAndReleasesThroughTheSessionBus) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  FakeScreenSaver fake;
  ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));
  ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/ScreenSaver", &fake));
  {
    DBusKeepAwake keepAwake;
    ASSERT_TRUE(keepAwake.serviceAvailable());
    std::vector<Task<void>> first;
    first.push_back(keepAwake.setEnabled(true));
    runAll(first);
    std::vector<Task<void>> second;
    second.push_back(keepAwake.setEnabled(false));
    runAll(second);
    // A change of mind while the inhibition is on its way still ends released.
    std::vector<Task<void>> racing;
    racing.push_back(keepAwake.setEnabled(true));
    racing.push_back(keepAwake.setEnabled(false));
    runAll(racing);
    EXPECT_FALSE(keepAwake.enabled());
  }
  bus.unregisterObject("/org/freedesktop/ScreenSaver");
  bus.unregisterService("org.freedesktop.ScreenSaver");
  // Two pairs in exactly this order: each release carries the cookie of the inhibition before it,
  // also in the race, where nothing may stay held.
  EXPECT_THAT(fake.calls, ::testing::ElementsAre("Inhibit Corvane", "UnInhibit 42", "Inhibit Corvane", "UnInhibit 43"));
}

}  // namespace
}  // namespace corvane
