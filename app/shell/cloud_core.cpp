/*
 * Reads the cloud settings from environment variables and answers each initialisation with a
 * handle that stays offline. What the plug-in lookup found decides only the reason text in the
 * handle. The latest handle is kept for app(), which is empty until an initialisation has run.
 */
#include "app/shell/cloud_core.h"

#include <cstdlib>

#include "platform/api/plugin_registry.h"

namespace corvane {

namespace {
std::string env(const char* name) {
  // getenv returns null for an unset variable, and a std::string must not be built from null;
  // unset and set-but-empty variables therefore look the same to callers.
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

CloudCoreOptions CloudCoreOptions::fromEnvironment() {
  CloudCoreOptions o;
  o.apiKey = env("CORVANE_CLOUD_API_KEY");
  o.appId = env("CORVANE_CLOUD_APP_ID");
  o.messagingSenderId = env("CORVANE_CLOUD_MESSAGING_SENDER_ID");
  o.projectId = env("CORVANE_CLOUD_PROJECT_ID");
  o.authDomain = env("CORVANE_CLOUD_AUTH_DOMAIN");
  o.storageBucket = env("CORVANE_CLOUD_STORAGE_BUCKET");
  return o;
}

std::string CloudCoreOptions::redactedDescription() const {
  return "CloudCoreOptions(apiKey: " + std::string(apiKey.empty() ? "<empty>" : "<set>") + ", appId: " + appId +
         ", messagingSenderId: " + messagingSenderId + ", projectId: " + projectId + ", authDomain: " + authDomain +
         ", storageBucket: " + storageBucket + ")";
}

CloudCore::CloudCore(PluginLookup lookup, CloudCoreOptions options)
    : _lookup(std::move(lookup)), _options(std::move(options)) {}

Task<CloudAppHandle> CloudCore::initializeCloudCore() {
  if (!_looked) {
    // Set before the lookup runs, so one that finds nothing or throws is not repeated; later calls
    // reuse the stored plug-in but build a new handle.
    _looked = true;
    if (_lookup) _plugin = _lookup();
  }
  CloudAppHandle handle;
  handle.projectId = _options.projectId;
  // The cloud plug-ins of this build are offline stand-ins: the options are taken, nothing is
  // contacted. A real core would be initialised here with _options.
  if (!_plugin) {
    handle.offlineReason = "no cloud core on this platform";
  } else if (!_plugin->available()) {
    handle.offlineReason = _plugin->unavailableReason();
  } else {
    handle.offlineReason = "cloud services are offline in this build";
  }
  _app = handle;
  co_return handle;
}

}  // namespace corvane
