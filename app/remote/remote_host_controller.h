#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "app/remote/api/remote_show_control.h"
#include "app/remote/remote_server.h"
#include "platform/api/preference_store.h"

namespace corvane {

inline constexpr const char* kRemoteHostActiveKey = "corvane_remote_host_active";

// The show computer's side of remote control above the transport: who holds control, the
// commands, their acknowledgements and the playlist snapshots. Owns the only RemoteServer.
// The composition root makes one and hands it to whoever needs it. Loop thread only.
class RemoteHostController {
 public:
  using CompanionHandler = std::function<void(const std::string& deviceId, const RemoteMessage& message)>;

  RemoteHostController(Loop& loop, std::shared_ptr<WebSocketFactory> sockets, std::shared_ptr<SecretStore> secrets,
                       std::shared_ptr<NetworkInfo> network, std::shared_ptr<PreferenceStore> preferences,
                       RemoteServerOptions options = {});
  ~RemoteHostController();

  // The home screen installs its show control at start and clears it when it goes.
  void installShowControl(std::shared_ptr<RemoteShowControl> control) { _show = std::move(control); }
  CompanionHandler companionHandler;

  Task<void> restoreRemoteHost();
  void broadcastSnapshot();
  Task<void> shutdown();

  Task<void> ensureServerStarted();
  Task<std::string> openPairing();
  Task<std::optional<std::string>> refreshAddress();
  Task<void> stopHosting();
  Task<void> stopServer();

  bool isRunning() const { return _server.isRunning(); }
  std::uint16_t port() const { return _server.port(); }
  std::optional<Millis> pairingExpiresAt() const { return _server.pairingExpiresAt(); }
  void closePairing() { _server.closePairingWindow(); }
  const std::vector<AuthorizedDevice>& pairedDevices() { return _server.store().devices(); }
  Task<bool> revokeDevice(std::string deviceId) { return _server.revokeDevice(std::move(deviceId)); }
  Task<void> revokeAll() { return _server.revokeAll(); }
  std::set<std::string> connectedDeviceIds() const { return _server.connectedDeviceIds(); }
  bool sendTo(const std::string& deviceId, const RemoteMessage& message) { return _server.sendTo(deviceId, message); }
  bool sendSealedAside(const std::string& deviceId, RemoteMessage message) {
    return _server.sendSealedAside(deviceId, std::move(message));
  }
  std::optional<Millis> lastSeenOf(const std::string& deviceId) const { return _server.lastSeenOf(deviceId); }
  const std::optional<std::string>& controllerClientId() const { return _controllerClientId; }
  std::int64_t revision() const { return _revision; }
  RemoteServer& server() { return _server; }

  Subscription listen(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

  // The snapshot's payload, kept within one frame: a playlist too long for it is sent as the
  // window of cues around the current one, with "cuesOffset" and "cuesTotal" saying where
  // the window lies.
  static Json snapshotPayload(const std::optional<RemotePlaylistSnapshot>& snapshot,
                              const std::optional<std::string>& controllerClientId);
  // Bytes of inner JSON a snapshot may take so that its envelope stays within one frame.
  static constexpr std::size_t kSnapshotBudgetBytes = 46'000;

 private:
  Task<void> handleCommand(RemoteMessage message, std::string clientId, std::string deviceId,
                           RemoteServer::Reply reply);
  Task<bool> invokeHook(int which, std::string cueId, const RemoteMessage& message, RemoteServer::Reply& reply,
                        const char* rejectedReason);
  RemoteMessage nextSnapshot();
  void onServerChange();

  Loop& _loop;
  std::shared_ptr<PreferenceStore> _preferences;
  RemoteServer _server;
  std::shared_ptr<RemoteShowControl> _show;
  std::int64_t _revision = 0;
  std::deque<std::string> _recentCommandIds;
  std::unordered_set<std::string> _recentCommandSet;
  std::optional<std::string> _controllerClientId;
  std::map<std::string, Millis> _holdStarts;
  Subscription _serverSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Listeners<> _listeners;
};

}  // namespace corvane
