#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/remote/pairing_qr.h"
#include "app/remote/remote_client.h"
#include "app/remote/remote_identity_store.h"
#include "base/loop.h"
#include "base/state_holder.h"

namespace corvane {

inline constexpr const char* kDefaultPairingDeviceName = "Controle Windows";

// The second device's pairing screen shows one of these, in this priority.
enum class RemotePairingView { loading, connecting, scanning, storedPairing };
enum class RemotePairingError { none, invalidCode, couldNotConnect };

struct RemotePairingState {
  bool loading = true;
  bool scanning = false;
  bool detected = false;
  bool connecting = false;
  RemotePairingError error = RemotePairingError::none;
  // The watched client's state while connecting (for the status line).
  std::optional<RemoteConnectionState> clientState;
  // The stored pairing, as far as the screen shows it.
  bool hasPairing = false;
  std::string pairingName;
  bool pairingHasHost = false;
  // The text the name field should show (set on load, kept in step with the field).
  std::string nameText = kDefaultPairingDeviceName;

  RemotePairingView view() const;
  bool operator==(const RemotePairingState&) const = default;
};

// The name a device announces: the field's text trimmed, "Controle Windows" when empty, cut
// to 80 UTF-16 units at a code-point boundary.
std::string remoteDeviceNameFrom(const std::string& fieldText);

// The second device's pairing screen without its widgets: reads the stored pairing, takes
// scanned codes, runs one connection through a new RemoteClient and hands it on once it is
// connected. Loop thread only.
class RemotePairingModel final : public StateHolder<RemotePairingState> {
 public:
  using ClientFactory = std::function<std::shared_ptr<RemoteClient>()>;

  RemotePairingModel(Loop& loop, std::shared_ptr<RemoteIdentityStore> store, ClientFactory makeClient);
  ~RemotePairingModel() override;

  // Called once when the screen shows.
  void open();
  // The name field changed.
  void setName(std::string text);
  // The codes of one capture, in order; a capture item without text is skipped.
  void detect(const std::vector<std::optional<std::string>>& codes);
  // "Scan another code".
  void startScanner();
  // "Connect" (and, on open, a stored pairing with its host).
  void reconnectSaved();
  // The screen goes: a connection still in progress is stopped.
  void close() override;

  // The connected client, handed over once; the model keeps nothing of it afterwards.
  std::function<void(std::shared_ptr<RemoteClient> client, std::string deviceName)> onConnected;

  std::shared_ptr<RemoteIdentityStore> store() const { return _store; }

  static constexpr Millis kConnectLimitMs = 12'000;

 private:
  Task<void> loadSaved();
  Task<void> reconnectSavedTask();
  std::shared_ptr<RemoteClient> createClient();
  void watchConnection(std::shared_ptr<RemoteClient> client, bool fromScan);
  void settle(bool connected);
  Task<void> stopClient(std::shared_ptr<RemoteClient> client);
  void rebuild();

  Loop& _loop;
  std::shared_ptr<RemoteIdentityStore> _store;
  ClientFactory _makeClient;
  std::optional<RemotePairing> _pairing;
  RemotePairingState _draft;
  std::string _name = kDefaultPairingDeviceName;
  std::shared_ptr<RemoteClient> _watched;
  bool _watchFromScan = false;
  Subscription _watchSubscription;
  Timer _watchTimer;
  bool _reconnecting = false;
  bool _closed = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
