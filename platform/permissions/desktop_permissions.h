#pragma once

#include "platform/api/permissions.h"

namespace corvane {

// Runtime permissions on this desktop: cameras need no runtime grant here, so the camera
// is always granted and there is no settings page to open.
class DesktopPermissions final : public PermissionsPlugin {
 public:
  bool available() const override { return true; }
  Task<PermissionStatus> cameraStatus() override { co_return PermissionStatus::granted; }
  Task<PermissionStatus> requestCamera() override { co_return PermissionStatus::granted; }
  Task<bool> openAppSettings() override { co_return false; }
};

}  // namespace corvane
