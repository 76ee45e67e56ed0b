#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/remote/remote_crypto.h"
#include "app/remote/remote_message.h"
#include "app/remote/secure_session.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "platform/api/web_socket.h"

namespace corvane {

enum class RemoteConnectionState { idle, connecting, authenticating, connected, reconnecting, failed };
// "RemoteConnectionState." + the member name.
std::string remoteConnectionStateText(RemoteConnectionState state);

// The credential of one connection. Its text form leaves token and secret out.
struct RemoteAuth {
  std::string mode;  // "pair" or "resume"
  std::optional<std::string> pairingToken;
  std::optional<std::string> deviceId;
  std::optional<std::string> deviceSecret;
  std::string deviceName;

  static RemoteAuth pair(std::string deviceName, std::string pairingToken);
  static RemoteAuth resume(std::string deviceId, std::string deviceName, std::string deviceSecret);
  std::string text() const { return "RemoteAuth(" + mode + ")"; }
};

struct RemoteClientOptions {
  Millis connectTimeoutMs = 4'000;
  Millis handshakeTimeoutMs = 60'000;
  Millis heartbeatIntervalMs = 1'000;
  Millis silenceLimitMs = 4'000;
  Millis staleOnResumeMs = 6'000;
  Millis hostResolverTimeoutMs = 2'000;
  std::size_t maxFrameUnits = 65'536;
};

// The second device's end of the remote channel: one encrypted session with the show
// computer, heartbeats, and reconnecting with a bounded back-off until told to stop or met
// by a fatal reason. Loop thread only. It writes no log lines and shows nothing.
class RemoteClient {
 public:
  RemoteClient(Loop& loop, std::shared_ptr<WebSocketFactory> sockets, RemoteClientOptions options = {});
  ~RemoteClient();
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;

  Task<void> connect(RemoteAuth auth, std::string host, std::uint16_t port);
  Task<void> disconnect();
  void dispose();
  void send(RemoteMessage message);
  void onAppResumed();

  const std::string& clientId() const { return _clientId; }
  std::string clientHash() const { return RemoteCrypto::sha256HexOfText(_clientId); }
  RemoteConnectionState state() const { return _state; }
  const std::optional<std::string>& lastError() const { return _lastError; }
  bool stopped() const { return _stopped; }
  bool fatal() const { return _fatal; }
  bool wasConnected() const { return _wasConnected; }
  bool needsPairing() const {
    return _state == RemoteConnectionState::failed && (_lastError == "device_revoked" || _lastError == "invalid_credential");
  }
  int retries() const { return _retries; }
  const std::optional<RemoteAuth>& auth() const { return _auth; }

  // Hooks of the owner; each may be empty.
  std::function<Task<void>(std::string deviceId, std::string deviceSecret, std::string deviceName)> persistPairing;
  std::function<Task<void>(std::string ip, std::uint16_t port)> saveHost;
  std::function<Task<void>()> clearCredential;
  std::function<Task<std::optional<std::string>>(std::string savedHost)> hostResolver;

  // Every change of state (also to the same state) and every heartbeat of the host.
  Subscription listen(std::function<void()> fn) { return _listeners.add(std::move(fn)); }
  // What the host sends apart from the acknowledgement, heartbeats and errors.
  Subscription onMessage(std::function<void(const RemoteMessage&)> fn) { return _messages.add(std::move(fn)); }

 private:
  struct Attempt;

  void setState(RemoteConnectionState state);
  void openAttempt(std::uint64_t generation, std::string host);
  bool isCurrent(const std::shared_ptr<Attempt>& attempt) const;
  void enqueueFrame(const std::shared_ptr<Attempt>& attempt, std::optional<std::string> text);
  Task<void> drain(std::shared_ptr<Attempt> attempt);
  Task<void> handleFrame(std::shared_ptr<Attempt> attempt, std::string text);
  void handleClearError(const std::shared_ptr<Attempt>& attempt, const RemoteMessage& message);
  void handleChallenge(const std::shared_ptr<Attempt>& attempt, const std::string& text);
  Task<void> handleAck(std::shared_ptr<Attempt> attempt, RemoteMessage message);
  void handleMessage(const std::shared_ptr<Attempt>& attempt, RemoteMessage message);
  void failAttempt(const std::shared_ptr<Attempt>& attempt, const std::string& reason);
  void dropAttempt(const std::shared_ptr<Attempt>& attempt, std::optional<std::string> error);
  void retire(const std::shared_ptr<Attempt>& attempt);
  void closeAttempt(Attempt& attempt);
  void startHeartbeat();
  void stopHeartbeat();
  void scheduleReconnect(std::uint64_t generation);
  Task<void> reconnect();
  void teardown();
  void sendOn(const std::shared_ptr<Attempt>& attempt, const RemoteMessage& message);

  Loop& _loop;
  std::shared_ptr<WebSocketFactory> _sockets;
  RemoteClientOptions _options;
  std::string _clientId;
  std::shared_ptr<Attempt> _attempt;
  std::uint64_t _generation = 0;
  Timer _heartbeatTimer;
  Timer _reconnectTimer;
  std::optional<std::string> _host;
  std::optional<std::uint16_t> _port;
  std::optional<RemoteAuth> _auth;
  RemoteConnectionState _state = RemoteConnectionState::idle;
  std::optional<std::string> _lastError;
  bool _stopped = true;
  bool _fatal = false;
  bool _wasConnected = false;
  int _retries = 0;
  bool _disposed = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Listeners<> _listeners;
  Listeners<RemoteMessage> _messages;
};

// A command id that stays unique within the process even for two commands in one clock tick.
std::string makeRemoteCommandId(const std::string& prefix, Millis wallNow);

}  // namespace corvane
