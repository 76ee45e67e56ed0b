#pragma once

#include <utility>
#include <vector>

#include "platform/api/plugin_registry.h"

namespace corvane {

// The registration entry of each role, in the launcher's fixed order.
std::vector<std::pair<PluginRole, PluginRegistrationEntry>> platformPluginEntries();

// The typed services beside the roles (HTTP client, keep-awake), registered after them.
void registerPlatformServices(PluginRegistrar& registrar);

}  // namespace corvane
