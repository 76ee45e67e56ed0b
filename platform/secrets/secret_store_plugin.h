#pragma once

#include <memory>

#include "platform/api/plugin_registry.h"
#include "platform/api/secret_store.h"

namespace corvane {

// The SecretStore role: the keychain store with its file fallback.
class SecretStorePlugin final : public Plugin {
 public:
  explicit SecretStorePlugin(std::shared_ptr<SecretStore> store) : _store(std::move(store)) {}
  PluginRole role() const override { return PluginRole::SecretStore; }
  bool available() const override { return true; }
  const std::shared_ptr<SecretStore>& store() const { return _store; }

 private:
  std::shared_ptr<SecretStore> _store;
};

// The product's store: the Secret Service under "corvane", else secrets.json in the config
// folder; the fall-back is said once on standard error (the application's log is not up yet
// when the platform registers).
std::shared_ptr<SecretStore> makeDesktopSecretStore();

}  // namespace corvane
