#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/loop.h"

namespace corvane {

// One WebSocket connection, either end. Loop thread only; handlers run on the loop. After
// close() (or once `closed` ran) nothing more is delivered and sends are dropped.
class WebSocketConnection {
 public:
  struct Handlers {
    std::function<void()> opened;                    // client connections: the upgrade succeeded
    std::function<void(std::string utf8)> text;      // one whole text message
    std::function<void()> binary;                    // a binary message arrived (its bytes are dropped)
    std::function<void(std::string error)> closed;   // the connection ended (error empty when orderly)
  };
  virtual ~WebSocketConnection() = default;
  virtual void setHandlers(Handlers handlers) = 0;
  virtual void sendText(const std::string& utf8) = 0;
  virtual void close() = 0;
  virtual std::string peerAddress() const = 0;
};

struct WebSocketLimits {
  // Frames and messages larger than this are refused by the socket before they are
  // buffered. 65,536 UTF-16 units take at most 196,608 bytes of UTF-8.
  std::int64_t maxMessageBytes = 196'608;
  std::int64_t maxFrameBytes = 196'608;
};

struct WebSocketListenOptions {
  std::string address = "0.0.0.0";
  std::uint16_t port = 8765;
  WebSocketLimits limits;
  // Time an HTTP upgrade may take before the socket is dropped.
  Millis upgradeTimeoutMs = 5'000;
  // Upgrade requests with an Origin header come from browsers, never from our client.
  bool refuseOrigin = true;
};

class WebSocketListener {
 public:
  using ConnectionHandler = std::function<void(std::shared_ptr<WebSocketConnection>)>;
  virtual ~WebSocketListener() = default;
  // Empty on success, else why it failed (port in use, ...).
  virtual std::string listen(const WebSocketListenOptions& options, ConnectionHandler onConnection) = 0;
  virtual std::uint16_t port() const = 0;
  virtual void close() = 0;
};

// Makes listeners and client connections (a typed service of the registry).
class WebSocketFactory {
 public:
  virtual ~WebSocketFactory() = default;
  virtual std::unique_ptr<WebSocketListener> makeListener() = 0;
  // Starts connecting at once; `opened` or `closed` (with the error) tells how it went,
  // `closed` also when the connection is not set up within timeoutMs.
  virtual std::shared_ptr<WebSocketConnection> connect(const std::string& url, Millis timeoutMs,
                                                       WebSocketLimits limits) = 0;
};

}  // namespace corvane
