#include "platform/net/dbus_keep_awake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "base/async.h"

namespace corvane {

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";
constexpr int kCallTimeoutMs = 2000;

struct PendingCall {
  detail::Waiter waiter;
  bool finished = false;
  bool timedOut = false;  // read by StateAwaiter
  QDBusMessage reply;
};

// Sends a method call and resumes when the answer (or the bus's time-out error) is there.
Task<QDBusMessage> call(QDBusMessage message) {
  auto state = std::make_shared<PendingCall>();
  QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs);
  auto* watcher = new QDBusPendingCallWatcher(pending);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [state](QDBusPendingCallWatcher* w) {
    state->reply = w->reply();
    state->finished = true;
    w->deleteLater();
    state->waiter.resume();
  });
  detail::StateAwaiter<PendingCall> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  co_return state->reply;
}

}  // namespace

// The inhibition cookie outlives this object's callers: a reply that arrives after a change
// of mind (or after destruction) still releases what it took.
struct DBusKeepAwake::Shared {
  std::optional<std::uint32_t> cookie;
  bool busy = false;
};

DBusKeepAwake::DBusKeepAwake() : _shared(std::make_shared<Shared>()) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return;
  _available = bus.interface()->isServiceRegistered(kService).value();
}

DBusKeepAwake::~DBusKeepAwake() {
  if (_shared->cookie) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
    message << *_shared->cookie;
    QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
  }
}

Task<void> DBusKeepAwake::setEnabled(bool enabled) {
  _wanted = enabled;
  if (!_available || _shared->busy) co_return;  // the running change looks at _wanted again
  _shared->busy = true;
  // Settle on whatever is wanted by the time each call returns.
  while (true) {
    if (_wanted && !_shared->cookie) {
      co_await inhibit();
      if (!_shared->cookie) break;  // refused: nothing more to do until the next change
    } else if (!_wanted && _shared->cookie) {
      co_await uninhibit();
    } else {
      break;
    }
  }
  _shared->busy = false;
}

Task<void> DBusKeepAwake::inhibit() {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
  message << QStringLiteral("Corvane") << QStringLiteral("Live show in progress");
  QDBusMessage reply = co_await call(message);
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    _shared->cookie = reply.arguments().first().toUInt();
  }
}

Task<void> DBusKeepAwake::uninhibit() {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
  message << *_shared->cookie;
  _shared->cookie.reset();
  co_await call(message);
}

}  // namespace corvane
