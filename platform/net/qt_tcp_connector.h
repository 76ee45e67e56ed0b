#pragma once

#include "platform/api/tcp_socket.h"

namespace corvane {

// TCP client connections over Qt Network. Time limits run on the given loop (the product's
// QtLoop); only address literals are accepted, so nothing is ever resolved by name. Loop
// thread only; needs a running Qt event loop.
class QtTcpConnector final : public TcpConnector {
 public:
  explicit QtTcpConnector(Loop& loop) : _loop(loop) {}
  Task<TcpConnectResult> connect(std::string host, std::uint16_t port, Millis timeout) override;

 private:
  Loop& _loop;
};

}  // namespace corvane
