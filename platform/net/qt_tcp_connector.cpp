/*
 * Opens TCP connections to address literals and offers reads and writes as tasks with a time
 * limit. The socket's signals put incoming bytes into a queue in a shared SocketState, record the
 * end or an error there, and wake the waiting task. The state has a single waiter, so connect,
 * read and write must follow one another and not overlap. connect() deletes the socket itself when
 * it fails and otherwise leaves it to the QtTcpConnection it returns.
 */
#include "platform/net/qt_tcp_connector.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <deque>

#include "base/async.h"

namespace corvane {

namespace {

// What one socket's Qt connections, its time limits and the waiting task share. Whoever
// runs last frees it.
struct SocketState {
  QPointer<QTcpSocket> socket;
  // One entry for each readyRead that brought bytes. Bytes arriving while nobody reads stay here
  // until read() takes them.
  std::deque<std::vector<std::uint8_t>> inbound;
  bool ended = false;
  // Stays empty when the peer simply closes; with `ended` set, that is how read() tells
  // endOfStream from error.
  std::string error;

  // The one wait in progress (connect, read or write).
  detail::Waiter waiter;
  bool finished = false;
  bool timedOut = false;
  Timer deadline;

  void wake() {
    finished = true;
    deadline.cancel();
    waiter.resume();
  }
  // Prepares the state for the next wait. A signal between two waits also calls wake() and leaves
  // finished true; without the reset the deadline callback would take the new wait for a completed
  // one and return.
  void arm(Loop& loop, Millis ms, const std::shared_ptr<SocketState>& self) {
    finished = false;
    timedOut = false;
    waiter.resumed = false;  // one state serves every wait of the socket, one after another
    deadline.cancel();
    // The state owns the timer, so a strong pointer in the timer's callback would let the state
    // keep itself alive.
    std::weak_ptr<SocketState> weak = self;
    deadline = loop.after(ms, [weak] {
      auto state = weak.lock();
      if (!state || state->finished) return;
      state->timedOut = true;
      state->waiter.resume();
    });
  }
};

class QtTcpConnection final : public TcpConnection {
 public:
  QtTcpConnection(Loop& loop, std::shared_ptr<SocketState> state) : _loop(loop), _state(std::move(state)) {}
  // close() comes first so that a task still waiting is woken. The socket is deleted later because
  // this may run inside one of its signals.
  ~QtTcpConnection() override {
    close();
    if (_state->socket) _state->socket->deleteLater();
  }

  Task<TcpReadResult> read(Millis timeout) override {
    // The local copy keeps the state alive if the connection is destroyed during the wait; after
    // the wait only this copy is used.
    std::shared_ptr<SocketState> state = _state;
    if (state->inbound.empty() && !state->ended) {
      state->arm(_loop, timeout, state);
      detail::StateAwaiter<SocketState> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
      co_await awaiter;
    }
    // Queued data goes out before the end is reported: with two chunks queued when the peer
    // closes, two reads return data and the third returns endOfStream.
    if (!state->inbound.empty()) {
      TcpReadResult out{TcpReadResult::Kind::data, std::move(state->inbound.front()), {}};
      state->inbound.pop_front();
      co_return out;
    }
    if (state->ended) {
      co_return TcpReadResult{state->error.empty() ? TcpReadResult::Kind::endOfStream : TcpReadResult::Kind::error,
                              {},
                              state->error};
    }
    co_return TcpReadResult{TcpReadResult::Kind::timedOut, {}, {}};
  }

  Task<bool> write(std::vector<std::uint8_t> bytes, Millis timeout) override {
    std::shared_ptr<SocketState> state = _state;
    if (state->ended || !state->socket) co_return false;
    const auto size = static_cast<qint64>(bytes.size());
    if (state->socket->write(reinterpret_cast<const char*>(bytes.data()), size) != size) co_return false;
    if (state->socket->bytesToWrite() > 0) {
      state->arm(_loop, timeout, state);
      detail::StateAwaiter<SocketState> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
      co_await awaiter;
    }
    // True means that Qt's buffer has drained to the system, not that the peer has received the
    // bytes. False does not mean that nothing was sent, as a part may have left already.
    co_return !state->ended && state->socket && state->socket->bytesToWrite() == 0;
  }

  // Chunks already queued remain readable after this. wake() runs even if the stream had ended
  // before.
  void close() override {
    if (!_state->ended) {
      _state->ended = true;
      if (_state->socket) _state->socket->abort();
    }
    _state->wake();
  }

 private:
  Loop& _loop;
  std::shared_ptr<SocketState> _state;
};

}  // namespace

Task<TcpConnectResult> QtTcpConnector::connect(std::string host, std::uint16_t port, Millis timeout) {
  QHostAddress address;
  // A name such as "localhost" does not parse and is refused before a socket exists.
  if (!address.setAddress(QString::fromStdString(host))) {
    co_return TcpConnectResult{nullptr, false, "not an address literal"};
  }
  auto state = std::make_shared<SocketState>();
  auto* socket = new QTcpSocket();
  state->socket = socket;
  std::weak_ptr<SocketState> weak = state;
  QObject::connect(socket, &QTcpSocket::connected, socket, [weak] {
    if (auto s = weak.lock()) s->wake();
  });
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [weak] {
    auto s = weak.lock();
    if (!s || !s->socket) return;
    const QByteArray bytes = s->socket->readAll();
    if (bytes.isEmpty()) return;
    s->inbound.emplace_back(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                            reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size());
    s->wake();
  });
  // Qt emits this for each portion written, so the wait ends only once the buffer is empty.
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [weak] {
    auto s = weak.lock();
    if (s && s->socket && s->socket->bytesToWrite() == 0) s->wake();
  });
  QObject::connect(socket, &QTcpSocket::disconnected, socket, [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->ended = true;
    s->wake();
  });
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [weak](QAbstractSocket::SocketError error) {
    auto s = weak.lock();
    if (!s || !s->socket) return;
    // The peer closing is the end of the stream, not a failure.
    if (error != QAbstractSocket::RemoteHostClosedError) s->error = s->socket->errorString().toStdString();
    s->ended = true;
    s->wake();
  });

  // Armed before connecting: arm() clears `finished`, and doing that after a signal had come would
  // wipe out the result.
  state->arm(_loop, timeout, state);
  socket->connectToHost(address, port);
  detail::StateAwaiter<SocketState> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  if (state->timedOut || state->ended || socket->state() != QAbstractSocket::ConnectedState) {
    const bool timedOut = state->timedOut;
    // A timeout takes precedence, then the socket's own text; a close without any text gets a
    // general message.
    std::string error = timedOut ? "connect timed out" : (state->error.empty() ? "connection closed" : state->error);
    socket->abort();
    socket->deleteLater();
    co_return TcpConnectResult{nullptr, timedOut, std::move(error)};
  }
  co_return TcpConnectResult{std::make_unique<QtTcpConnection>(_loop, state), false, {}};
}

}  // namespace corvane
