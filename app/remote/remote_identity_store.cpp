/*
 * Keeps a remote device's pairing across restarts, split over two stores. The device id and secret
 * travel together as one JSON text in the secret store, while the name and last host are plain
 * preferences. Loading joins both, and the credential alone decides whether a pairing exists.
 */
#include "app/remote/remote_identity_store.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/remote/remote_text.h"
#include "base/json.h"

namespace corvane {

Task<std::optional<RemotePairing>> RemoteIdentityStore::loadPairing() {
  Task<SecretReadResult> reading = _secrets->read(kRemoteCredentialKey);
  SecretReadResult read = co_await std::move(reading);
  // A failed read looks the same to the caller as a missing credential: no pairing.
  if (read.outcome != SecretReadResult::Outcome::found || read.value.empty()) co_return std::nullopt;
  auto parsed = json::parse(read.value);
  if (!parsed || !parsed->is_object()) co_return std::nullopt;
  // A missing or non-text field becomes empty, which the check below rejects.
  auto text = [&](const char* key) {
    auto it = parsed->find(key);
    return it != parsed->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  RemotePairing pairing;
  pairing.deviceId = text("deviceId");
  pairing.deviceSecret = text("deviceSecret");
  if (pairing.deviceId.empty() || pairing.deviceSecret.empty()) co_return std::nullopt;
  pairing.deviceName = _preferences->getText(kRemoteDeviceNameKey).value_or("Controle Windows");
  // Host address and port may be absent; the pairing is still valid without them.
  pairing.hostIp = _preferences->getText(kRemoteLastHostIpKey);
  pairing.hostPort = _preferences->getInt(kRemoteLastHostPortKey);
  co_return pairing;
}

Task<void> RemoteIdentityStore::savePairing(std::string deviceId, std::string deviceSecret, std::string deviceName) {
  Json credential = Json::object();
  credential["deviceId"] = deviceId;
  credential["deviceSecret"] = deviceSecret;
  // The credential goes first, so a failure here leaves the stored name untouched. If the name
  // fails afterwards, the new credential stays stored.
  Task<SecretWriteResult> writing = _secrets->write(kRemoteCredentialKey, json::dump(credential));
  SecretWriteResult written = co_await std::move(writing);
  if (!written.ok) throw std::runtime_error("credential could not be stored: " + written.error);
  if (!_preferences->setText(kRemoteDeviceNameKey, deviceName)) throw std::runtime_error("device name not stored");
}

Task<void> RemoteIdentityStore::saveHost(std::string ip, std::int64_t port) {
  // If the address fails, the port is not written.
  if (!_preferences->setText(kRemoteLastHostIpKey, ip) || !_preferences->setInt(kRemoteLastHostPortKey, port))
    throw std::runtime_error("host not stored");
  co_return;
}

Task<void> RemoteIdentityStore::saveDeviceName(std::string name) {
  // Trimmed here, whereas savePairing stores the name as given.
  _preferences->setText(kRemoteDeviceNameKey, trimmedText(name));
  co_return;
}

Task<void> RemoteIdentityStore::clearCredential() {
  // The name and last host remain in the preferences.
  try {
    Task<SecretWriteResult> removing = _secrets->remove(kRemoteCredentialKey);
    co_await std::move(removing);
  } catch (...) {
  }
}

}  // namespace corvane
