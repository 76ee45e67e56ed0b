#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async_mutex.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "platform/api/secret_store.h"

namespace corvane {

inline constexpr const char* kRemoteTeamKey = "corvane_remote_team";
inline constexpr const char* kDefaultRemoteDeviceName = "Aparelho de controle";

struct AuthorizedDevice {
  std::string id;
  std::string name;
  std::string secretHash;  // hex of SHA-256 of the pairing token; never shown or logged
  // "AuthorizedDevice(" id ", " name ")": the secret stays out.
  std::string debugText() const;
  bool operator==(const AuthorizedDevice&) const = default;
};

// The paired devices, kept whole in one secret-store entry. Loop thread only.
//
// A read that fails (a locked keyring, a store that does not answer) is not taken for an
// empty list: writes are refused until a read has succeeded, so a passing failure can never
// erase the paired devices.
class AuthorizedDeviceStore {
 public:
  AuthorizedDeviceStore(Loop& loop, std::shared_ptr<SecretStore> secrets);

  // Reads once per process; later calls return at once, except that after a failed read the
  // next write tries again.
  Task<void> load();
  bool loaded() const { return _loaded; }
  bool readSucceeded() const { return _readOk; }
  const std::vector<AuthorizedDevice>& devices() const { return _devices; }
  std::optional<AuthorizedDevice> lookup(const std::string& id) const;

  // Each fails (throws std::runtime_error) when the write fails; the list is then unchanged.
  Task<void> add(std::string id, std::string name, std::string secretHash);
  Task<bool> remove(std::string id);
  Task<void> clear();
  // Waits until every write queued so far has finished.
  Task<void> flush();

  Subscription listen(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

 private:
  Task<void> readNow();
  Task<void> writeList(std::vector<AuthorizedDevice> next);

  std::shared_ptr<SecretStore> _secrets;
  std::vector<AuthorizedDevice> _devices;
  bool _loaded = false;
  bool _readOk = false;
  AsyncMutex _writes;
  Listeners<> _listeners;
};

}  // namespace corvane
