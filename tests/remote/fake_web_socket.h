/*
 * Joins clients to listeners inside one process, so remote code can be tested on a loop the test
 * drives. A listener enters itself in the hub's map under its port; connectFrom returns the client
 * end at once and posts the work of finding that port, making the server end and linking the two.
 * After that, text, binary signals and closing reach the peer as posted tasks, so nothing arrives
 * until the loop runs. The tasks hold weak references and look at the receiver's closed flag on
 * delivery.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/loop.h"
#include "platform/api/web_socket.h"

namespace corvane {

// In-memory WebSocket pairs on a loop: every delivery is posted, as a real socket's would be.
class FakeSocketHub : public WebSocketFactory, public std::enable_shared_from_this<FakeSocketHub> {
 public:
  class Connection : public WebSocketConnection {
   public:
    Connection(Loop& loop, std::string address) : _loop(loop), _address(std::move(address)) {}
    void setHandlers(Handlers handlers) override { _handlers = std::move(handlers); }
    void sendText(const std::string& utf8) override {
      // A closed end drops the text unrecorded. An open one adds it to `sent` even if no peer is
      // linked yet, in which case it is not delivered.
      if (_closed) return;
      sent.push_back(utf8);
      if (auto peer = _peer.lock()) {
        std::weak_ptr<Connection> weak = peer;
        _loop.post([weak, utf8] {
          if (auto p = weak.lock(); p && !p->_closed && p->_handlers.text) p->_handlers.text(utf8);
        });
      }
    }
    void sendBinary() {
      if (auto peer = _peer.lock()) {
        std::weak_ptr<Connection> weak = peer;
        _loop.post([weak] {
          if (auto p = weak.lock(); p && !p->_closed && p->_handlers.binary) p->_handlers.binary();
        });
      }
    }
    void close() override {
      if (_closed) return;
      // Set at once, so this end's own `closed` handler is not called; the peer's is, when the
      // loop runs.
      _closed = true;
      if (auto peer = _peer.lock()) {
        std::weak_ptr<Connection> weak = peer;
        _loop.post([weak] {
          if (auto p = weak.lock(); p && !p->_closed) {
            p->_closed = true;
            if (p->_handlers.closed) p->_handlers.closed("");
          }
        });
      }
    }
    std::string peerAddress() const override { return _address; }
    bool closed() const { return _closed; }
    std::vector<std::string> sent;

    Loop& _loop;
    std::string _address;
    std::weak_ptr<Connection> _peer;
    Handlers _handlers;
    bool _closed = false;
  };

  class Listener : public WebSocketListener {
   public:
    explicit Listener(FakeSocketHub& hub) : _hub(hub) {}
    ~Listener() override { close(); }
    std::string listen(const WebSocketListenOptions& options, ConnectionHandler onConnection) override {
      if (_hub.refuseListen) return "address in use";
      // Port 0 becomes 40000, so two such listeners on one hub get the same number and the later
      // one takes the map entry.
      _port = options.port == 0 ? 40000 : options.port;
      _hub._listeners[_port] = this;
      _handler = std::move(onConnection);
      return {};
    }
    std::uint16_t port() const override { return _port; }
    void close() override {
      auto it = _hub._listeners.find(_port);
      // A newer listener may have taken this port; closing the older one must not unregister it.
      if (it != _hub._listeners.end() && it->second == this) _hub._listeners.erase(it);
    }
    FakeSocketHub& _hub;
    std::uint16_t _port = 0;
    ConnectionHandler _handler;
  };

  explicit FakeSocketHub(Loop& loop) : _loop(loop) {}

  std::unique_ptr<WebSocketListener> makeListener() override { return std::make_unique<Listener>(*this); }

  // url is "ws://host:port"; the client end is returned, its `opened` posted.
  std::shared_ptr<WebSocketConnection> connect(const std::string& url, Millis, WebSocketLimits) override {
    return connectFrom(url, "127.0.0.1");
  }
  std::shared_ptr<Connection> connectFrom(const std::string& url, const std::string& fromAddress) {
    auto client = std::make_shared<Connection>(_loop, "server");
    auto colon = url.rfind(':');
    auto port = static_cast<std::uint16_t>(std::stoi(url.substr(colon + 1)));
    std::weak_ptr<Connection> weakClient = client;
    // Throws unless a shared_ptr owns the hub.
    std::weak_ptr<FakeSocketHub> weakHub = shared_from_this();
    // Posted, so the caller can set handlers on the returned client before it opens or is refused.
    _loop.post([weakHub, weakClient, port, fromAddress] {
      auto hub = weakHub.lock();
      auto c = weakClient.lock();
      if (!hub || !c || c->_closed) return;
      auto it = hub->_listeners.find(port);
      if (it == hub->_listeners.end()) {
        c->_closed = true;
        if (c->_handlers.closed) c->_handlers.closed("connection refused");
        return;
      }
      auto server = std::make_shared<Connection>(hub->_loop, fromAddress);
      server->_peer = c;
      c->_peer = server;
      hub->serverEnds.push_back(server);
      // Runs before `opened`, so the server side can set its handlers before the client sends its
      // first text.
      it->second->_handler(server);
      if (c->_handlers.opened) c->_handlers.opened();
    });
    return client;
  }

  bool refuseListen = false;
  std::vector<std::shared_ptr<Connection>> serverEnds;

 private:
  Loop& _loop;
  // Plain pointers: a listener removes itself in its destructor and reaches the hub by reference,
  // so the hub must outlive it.
  std::map<std::uint16_t, Listener*> _listeners;
};

}  // namespace corvane
