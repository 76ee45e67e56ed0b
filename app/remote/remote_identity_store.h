#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/task.h"
#include "platform/api/preference_store.h"
#include "platform/api/secret_store.h"

namespace corvane {

inline constexpr const char* kRemoteCredentialKey = "corvane_remote_credential";
inline constexpr const char* kRemoteDeviceNameKey = "corvane_remote_device_name";
inline constexpr const char* kRemoteLastHostIpKey = "corvane_remote_last_host_ip";
inline constexpr const char* kRemoteLastHostPortKey = "corvane_remote_last_host_port";

// What the second device remembers of its pairing. Its text form leaves the secret out.
struct RemotePairing {
  std::string deviceId;
  std::string deviceSecret;
  std::string deviceName;
  std::optional<std::string> hostIp;
  std::optional<std::int64_t> hostPort;
  std::string text() const { return "RemotePairing(" + deviceName + ")"; }
};

// The credential in the secret store, the name and the last host in the preferences.
class RemoteIdentityStore {
 public:
  RemoteIdentityStore(std::shared_ptr<SecretStore> secrets, std::shared_ptr<PreferenceStore> preferences)
      : _secrets(std::move(secrets)), _preferences(std::move(preferences)) {}

  Task<std::optional<RemotePairing>> loadPairing();
  // Throw std::runtime_error when a write fails.
  Task<void> savePairing(std::string deviceId, std::string deviceSecret, std::string deviceName);
  Task<void> saveHost(std::string ip, std::int64_t port);
  Task<void> saveDeviceName(std::string name);
  // Never fails.
  Task<void> clearCredential();

 private:
  std::shared_ptr<SecretStore> _secrets;
  std::shared_ptr<PreferenceStore> _preferences;
};

}  // namespace corvane
