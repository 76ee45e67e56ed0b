#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/api/secret_store.h"
#include "platform/secrets/file_secret_store.h"

namespace corvane {

// The desktop's Secret Service through qtkeychain. Where no Secret Service runs, it keeps
// the secrets in a FileSecretStore instead and says so once through `log` (never with a
// value). Any other keychain failure (access denied, a locked keyring) is reported as a
// failure, never as a missing entry. Qt's thread only.
class KeychainSecretStore : public SecretStore {
 public:
  using Log = std::function<void(const std::string& line)>;
  KeychainSecretStore(std::string service, std::shared_ptr<FileSecretStore> fallback, Log log);

  Task<SecretReadResult> read(std::string key) override;
  Task<SecretWriteResult> write(std::string key, std::string value) override;
  Task<SecretWriteResult> remove(std::string key) override;

  bool usingFallback() const { return _fallbackActive; }

 private:
  void fallBack(const std::string& why);
  void probe();
  bool _probed = false;
  std::string _service;
  std::shared_ptr<FileSecretStore> _fallback;
  Log _log;
  bool _fallbackActive = false;
};

}  // namespace corvane
