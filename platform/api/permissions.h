#pragma once

#include "base/task.h"
#include "platform/api/plugin_registry.h"

namespace corvane {

enum class PermissionStatus { granted, denied, permanentlyDenied, restricted, limited };

// Runtime permissions (the Permissions plug-in role). Loop thread only.
class PermissionsPlugin : public Plugin {
 public:
  PluginRole role() const override { return PluginRole::Permissions; }
  virtual Task<PermissionStatus> cameraStatus() = 0;
  // Asks the user once; the status afterwards.
  virtual Task<PermissionStatus> requestCamera() = 0;
  // Opens the system's settings page of the application; false when there is none.
  virtual Task<bool> openAppSettings() = 0;
};

}  // namespace corvane
