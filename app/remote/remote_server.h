#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/remote/authorized_device_store.h"
#include "app/remote/remote_crypto.h"
#include "app/remote/remote_message.h"
#include "app/remote/secure_session.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "platform/api/network_info.h"
#include "platform/api/web_socket.h"

namespace corvane {

struct RemoteServerOptions {
  std::string bindAddress = "0.0.0.0";
  std::uint16_t port = 8765;
  Millis pairingWindowMs = 120'000;
  Millis handshakeTimeoutMs = 60'000;
  std::size_t maxPendingConnections = 8;
  Millis sweepIntervalMs = 2'000;
  Millis silenceLimitMs = 5'000;
  // A command hook that has not answered by then is refused as "handler_error", so one hung
  // hook cannot stall every remote's commands.
  Millis commandTimeoutMs = 5'000;
  std::size_t maxFrameUnits = 65'536;
};

// The remote control's listener on the show computer: the host side of the handshake, the
// paired devices, liveness, and every authenticated command handed to one hook. Loop thread
// only. Sealing and opening envelopes are plain calls, so each connection's frames and sends
// keep their order without chains; commands of all connections go through one queue.
class RemoteServer {
 public:
  using Reply = std::function<void(RemoteMessage)>;
  using CommandHook =
      std::function<Task<void>(RemoteMessage message, std::string clientId, std::string deviceId, Reply reply)>;
  using NewClientHook = std::function<void(Reply reply)>;

  RemoteServer(Loop& loop, std::shared_ptr<WebSocketFactory> sockets, std::shared_ptr<SecretStore> secrets,
               std::shared_ptr<NetworkInfo> network, RemoteServerOptions options = {});
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  // Throws std::runtime_error when the listener cannot be bound.
  Task<void> start();
  Task<void> stop();
  bool isRunning() const { return _listener != nullptr; }
  std::uint16_t port() const;
  const std::optional<std::string>& advertisedAddress() const { return _advertisedAddress; }
  std::optional<std::string> refreshAdvertisedAddress();

  // The token is a secret: it leaves only through the pairing code.
  std::string openPairingWindow();
  void closePairingWindow();
  bool isPairingOpen() const;
  std::optional<Millis> pairingExpiresAt() const { return _pairingExpiresAt; }

  Task<bool> revokeDevice(std::string deviceId);
  Task<void> revokeAll();

  std::vector<std::string> authenticatedClientIds() const;
  std::set<std::string> connectedDeviceIds() const;
  std::optional<Millis> lastSeenOf(const std::string& deviceId) const;
  bool sendTo(const std::string& deviceId, const RemoteMessage& message);
  // sendTo for a message large enough that sealing it would hold the loop up (a sound's
  // chunk): it is sealed on a worker, and what is sent to the device after it waits behind
  // it, so the frames still leave in the order of their sequence numbers.
  bool sendSealedAside(const std::string& deviceId, RemoteMessage message);
  void broadcast(const RemoteMessage& message);

  AuthorizedDeviceStore& store() { return _store; }
  std::size_t connectionCount() const { return _clients.size(); }
  std::size_t pendingCount() const;

  CommandHook onCommand;
  NewClientHook onNewClient;
  Subscription listen(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

 private:
  struct Pending;
  struct Client;
  struct Command {
    std::weak_ptr<Client> client;
    RemoteMessage message;
  };

  void onConnection(std::shared_ptr<WebSocketConnection> socket);
  void onFrame(const std::shared_ptr<Client>& client, const std::string& text);
  void onAuthenticatedFrame(const std::shared_ptr<Client>& client, const std::string& text);
  void handleHello(const std::shared_ptr<Client>& client, const std::string& text);
  Task<void> handleProof(std::shared_ptr<Client> client, std::string text);
  void failHandshake(const std::shared_ptr<Client>& client, const std::string& reason);
  void send(const std::shared_ptr<Client>& client, const RemoteMessage& message);
  // `deliver` to each open, authenticated session of the device; whether one is still open.
  template <typename Deliver>
  bool deliverTo(const std::string& deviceId, Deliver deliver);
  void sendAside(const std::shared_ptr<Client>& client, RemoteMessage message);
  Task<void> sealAside(std::weak_ptr<Client> client, std::shared_ptr<std::optional<std::string>> slot,
                       Task<std::optional<std::string>> sealing);
  // Sends the envelopes at the head of the client's queue that are sealed.
  void flushOutbox(const std::shared_ptr<Client>& client);
  void removeAndClose(const std::shared_ptr<Client>& client, bool notifyListeners = true);
  void closeClient(Client& client);
  void enqueueCommand(const std::shared_ptr<Client>& client, RemoteMessage message);
  Task<void> runCommands();
  void sweep();
  Task<void> dropClientsWhere(std::function<bool(const Client&)> match);
  std::optional<std::string> pickAddress();
  void notify() { _listeners.notify(); }

  Loop& _loop;
  std::shared_ptr<WebSocketFactory> _sockets;
  std::shared_ptr<NetworkInfo> _network;
  RemoteServerOptions _options;
  AuthorizedDeviceStore _store;
  std::unique_ptr<WebSocketListener> _listener;
  std::vector<std::shared_ptr<Client>> _clients;
  std::deque<Command> _commands;
  bool _commandsRunning = false;
  std::optional<std::string> _advertisedAddress;
  Timer _sweepTimer;
  std::optional<std::string> _pairingToken;
  std::optional<Millis> _pairingExpiresAt;
  bool _starting = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Listeners<> _listeners;
};

// The address choice of the pairing code, on its two inputs.
bool isPrivateIPv4(const std::string& text);
int interfaceRank(const std::string& name);
std::optional<std::string> pickAdvertisedAddress(const std::optional<std::string>& wifi,
                                                 std::vector<InterfaceAddress> interfaces);

}  // namespace corvane
