#pragma once

#include <memory>

#include "platform/api/network_info.h"
#include "platform/api/web_socket.h"

namespace corvane {

// WebSocket listener and client over Qt WebSockets (plain ws://, no TLS). Qt's thread only:
// signals arrive on the Qt event loop, which is the application's loop.
class QtWebSocketFactory : public WebSocketFactory {
 public:
  std::unique_ptr<WebSocketListener> makeListener() override;
  std::shared_ptr<WebSocketConnection> connect(const std::string& url, Millis timeoutMs,
                                               WebSocketLimits limits) override;
};

// The machine's IPv4 addresses through QNetworkInterface; the Wi-Fi address is that of the
// first running wireless interface Qt can tell.
class QtNetworkInfo : public NetworkInfo {
 public:
  std::optional<std::string> wifiIPv4() override;
  std::vector<InterfaceAddress> interfaceAddresses() override;
};

}  // namespace corvane
