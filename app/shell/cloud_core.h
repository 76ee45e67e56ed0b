#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/task.h"

namespace corvane {

class Plugin;

// Identifies the deployment's cloud project to the cloud core. Deployment configuration,
// read from the environment at start-up; nothing is built in. The web API key is a secret:
// it never reaches a log line, an error text or the screen (see redactedDescription).
struct CloudCoreOptions {
  std::string apiKey;
  std::string appId;
  std::string messagingSenderId;
  std::string projectId;
  std::string authDomain;
  std::string storageBucket;

  // CORVANE_CLOUD_API_KEY, CORVANE_CLOUD_APP_ID, CORVANE_CLOUD_MESSAGING_SENDER_ID,
  // CORVANE_CLOUD_PROJECT_ID, CORVANE_CLOUD_AUTH_DOMAIN, CORVANE_CLOUD_STORAGE_BUCKET; each
  // "" when unset.
  static CloudCoreOptions fromEnvironment();
  // Every field but the key, which shows only whether it is set.
  std::string redactedDescription() const;
  bool operator==(const CloudCoreOptions&) const = default;
};

// What initialising the default cloud app gave.
struct CloudAppHandle {
  std::string name = "[DEFAULT]";
  std::string projectId;
  // False in this build: the cloud plug-ins are offline stand-ins and nothing is sent.
  bool online = false;
  // Why the app is offline, for diagnostics; never contains the key.
  std::string offlineReason;
};

// The cloud service's core initialisation, the only part of the cloud kit start-up uses.
// Loop thread only.
class CloudCore {
 public:
  // Finds the platform's cloud-core plug-in; called once, on the first initialisation.
  using PluginLookup = std::function<std::shared_ptr<Plugin>()>;
  CloudCore(PluginLookup lookup, CloudCoreOptions options);

  Task<CloudAppHandle> initializeCloudCore();
  const std::optional<CloudAppHandle>& app() const { return _app; }

 private:
  PluginLookup _lookup;
  CloudCoreOptions _options;
  bool _looked = false;
  std::shared_ptr<Plugin> _plugin;
  std::optional<CloudAppHandle> _app;
};

}  // namespace corvane
