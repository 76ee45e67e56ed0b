/*
 * Runs WebSocket servers and clients on Qt WebSockets and lists the machine's IPv4 addresses.
 * Accepted and outgoing sockets are both wrapped in a QtConnection, which turns Qt's signals into
 * calls of the handlers set by its user. The listener accepts TCP sockets itself, passes them to a
 * QWebSocketServer for the upgrade and gives each upgraded one to the connection handler. An
 * outgoing connection differs in that it also runs a connect timer.
 */
#include "platform/net/qt_web_socket.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace corvane {

namespace {

// Wraps one QWebSocket and owns it. `_closed` is set once, by close() or by the first failure or
// disconnect; from then on messages are dropped, sends do nothing and the closed handler is not
// called again.
class QtConnection : public WebSocketConnection {
 public:
  QtConnection(QWebSocket* socket, WebSocketLimits limits) : _socket(socket) {
    _socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(limits.maxFrameBytes));
    _socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(limits.maxMessageBytes));
    // This class is no QObject, so the lambdas that capture `this` are tied to this helper;
    // deleting it cuts all of them at once.
    _context = new QObject();
    // Does nothing for a client yet, as its TCP socket does not exist before open(); the connected
    // handler below therefore calls it again.
    lowerDelay();
    QObject::connect(_socket, &QWebSocket::connected, _context, [this] {
      lowerDelay();
      _connectTimer.stop();
      if (_handlers.opened) _handlers.opened();
    });
    QObject::connect(_socket, &QWebSocket::textMessageReceived, _context, [this](const QString& text) {
      if (!_closed && _handlers.text) _handlers.text(text.toStdString());
    });
    // The payload is not passed on; the handler learns only that a binary message came.
    QObject::connect(_socket, &QWebSocket::binaryMessageReceived, _context, [this](const QByteArray&) {
      if (!_closed && _handlers.binary) _handlers.binary();
    });
    // A lost connection can bring both an error and a disconnect. finish() reports whichever comes
    // first, and an empty text means a close without an error.
    QObject::connect(_socket, &QWebSocket::disconnected, _context, [this] { finish({}); });
    // `error` is both a signal and a getter in QWebSocket, so the signal has to be selected by its
    // argument.
    QObject::connect(_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), _context,
                     [this](QAbstractSocket::SocketError) { finish(_socket->errorString().toStdString()); });
    _connectTimer.setSingleShot(true);
    QObject::connect(&_connectTimer, &QTimer::timeout, _context, [this] {
      // Reported before the abort, whose own signals would otherwise reach finish() first and hide
      // the timeout.
      finish("connection timed out");
      _socket->abort();
    });
  }
  ~QtConnection() override {
    // Must precede the abort below, which can emit signals that would call handlers on a
    // half-destroyed object.
    delete _context;  // no signal reaches this object any more
    if (_socket) {
      _socket->abort();
      _socket->deleteLater();
    }
  }
  void startTimer(Millis ms) { _connectTimer.start(static_cast<int>(ms)); }
  void setHandlers(Handlers handlers) override { _handlers = std::move(handlers); }
  void sendText(const std::string& utf8) override {
    if (!_closed && _socket) _socket->sendTextMessage(QString::fromStdString(utf8));
  }
  // With `_closed` set first, the disconnect that follows is ignored by finish(): the closed
  // handler is not told of a close made from this side.
  void close() override {
    if (_closed) return;
    _closed = true;
    _connectTimer.stop();
    if (_socket) _socket->close();
  }
  std::string peerAddress() const override {
    if (!_socket) return {};
    // An IPv4 peer accepted on an IPv6 socket has a mapped IPv6 address; it is returned in plain
    // IPv4 form, other IPv6 addresses as they are.
    QHostAddress address = _socket->peerAddress();
    bool ok = false;
    QHostAddress v4(address.toIPv4Address(&ok));
    return (ok ? v4 : address).toString().toStdString();
  }

 private:
  // Every message of the channel is answered (acknowledgements, chunks, plays): with Nagle's
  // algorithm a small frame waits for the delayed ACK of the one before, 40 ms on Linux. A
  // client's TCP socket is its WebSocket's child from the connect on; the listener sets its
  // own sockets before the upgrade.
  void lowerDelay() {
    if (!_socket) return;
    if (auto* tcp = _socket->findChild<QAbstractSocket*>()) tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  }
  void finish(std::string error) {
    if (_closed) return;
    _closed = true;
    _connectTimer.stop();
    // Called through a copy, since the handler may call setHandlers() and so destroy the function
    // that is running.
    auto closed = _handlers.closed;
    if (closed) closed(std::move(error));
  }
  QPointer<QWebSocket> _socket;
  QObject* _context = nullptr;
  QTimer _connectTimer;
  Handlers _handlers;
  bool _closed = false;
};

class QtListener : public WebSocketListener {
 public:
  QtListener() : _server("corvane", QWebSocketServer::NonSecureMode) {}
  ~QtListener() override { close(); }

  // Returns an empty string on success, otherwise the reason why the address or port could not be
  // taken.
  std::string listen(const WebSocketListenOptions& options, ConnectionHandler onConnection) override {
    _limits = options.limits;
    _handler = std::move(onConnection);
    _server.setHandshakeTimeout(static_cast<int>(options.upgradeTimeoutMs));
    // Without a slot on this signal Qt accepts every origin.
    if (options.refuseOrigin)
      QObject::connect(&_server, &QWebSocketServer::originAuthenticationRequired, &_server,
                       [](QWebSocketCorsAuthenticator* authenticator) {
                         // Our client sends no Origin; a browser page always does.
                         authenticator->setAllowed(authenticator->origin().isEmpty());
                       });
    QObject::connect(&_server, &QWebSocketServer::newConnection, &_server, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied each time.
      while (_server.hasPendingConnections()) {
        QWebSocket* socket = _server.nextPendingConnection();
        if (!socket) continue;
        // The handler has to keep this pointer: nothing here does, and the destructor aborts the
        // socket.
        _handler(std::make_shared<QtConnection>(socket, _limits));
      }
    });
    // The TCP sockets are accepted here, so that they send without delay (see lowerDelay),
    // and handed to the WebSocket server for their upgrade.
    QObject::connect(&_tcp, &QTcpServer::newConnection, &_tcp, [this] {
      while (QTcpSocket* socket = _tcp.nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        _server.handleConnection(socket);
      }
    });
    if (!_tcp.listen(QHostAddress(QString::fromStdString(options.address)), options.port))
      return _tcp.errorString().toStdString();
    return {};
  }
  // With options.port 0 the system picks a free port, and this tells which one. It is 0 while not
  // listening.
  std::uint16_t port() const override { return _tcp.serverPort(); }
  // Ends accepting only; connections already handed out are not closed here.
  void close() override {
    if (_tcp.isListening()) _tcp.close();
  }

 private:
  QTcpServer _tcp;
  // Does not listen itself; its sockets come from `_tcp` through handleConnection().
  QWebSocketServer _server;
  WebSocketLimits _limits;
  ConnectionHandler _handler;
};

}  // namespace

std::unique_ptr<WebSocketListener> QtWebSocketFactory::makeListener() { return std::make_unique<QtListener>(); }

// Returns while the connection is still being set up; success arrives later through the opened
// handler.
std::shared_ptr<WebSocketConnection> QtWebSocketFactory::connect(const std::string& url, Millis timeoutMs,
                                                                 WebSocketLimits limits) {
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
  auto connection = std::make_shared<QtConnection>(socket, limits);
  // The time covers the TCP connect and the upgrade together, because `connected` is emitted only
  // after the handshake and stops the timer.
  connection->startTimer(timeoutMs);
  socket->open(QUrl(QString::fromStdString(url)));
  return connection;
}

// A running wireless interface without an IPv4 address is passed over and the search goes on; none
// at all gives nullopt.
std::optional<std::string> QtNetworkInfo::wifiIPv4() {
  for (const auto& iface : QNetworkInterface::allInterfaces()) {
    if (iface.type() != QNetworkInterface::Wifi || !(iface.flags() & QNetworkInterface::IsRunning)) continue;
    for (const auto& entry : iface.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) return entry.ip().toString().toStdString();
  }
  return std::nullopt;
}

// An interface with two IPv4 addresses yields two entries under the same name.
std::vector<InterfaceAddress> QtNetworkInfo::interfaceAddresses() {
  std::vector<InterfaceAddress> out;
  for (const auto& iface : QNetworkInterface::allInterfaces())
    for (const auto& entry : iface.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
        out.push_back({entry.ip().toString().toStdString(), iface.name().toStdString()});
  return out;
}

}  // namespace corvane
