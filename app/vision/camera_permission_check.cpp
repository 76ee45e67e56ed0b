/*
 * Turns the camera permission into a yes or no through awaited steps: the current status, one
 * request if that can still help, and a dialog or notice when the answer stays no.
 */
#include "app/vision/camera_permission_check.h"

namespace corvane {

Task<bool> checkCameraPermission(PermissionsPlugin& permissions, CameraPermissionPrompts& prompts) {
  Task<PermissionStatus> asking = permissions.cameraStatus();
  PermissionStatus status = co_await std::move(asking);
  if (status == PermissionStatus::granted) co_return true;
  const auto blocked = [](PermissionStatus s) {
    return s == PermissionStatus::permanentlyDenied || s == PermissionStatus::restricted;
  };
  if (!blocked(status)) {
    Task<PermissionStatus> requesting = permissions.requestCamera();
    status = co_await std::move(requesting);
    if (status == PermissionStatus::granted) co_return true;
  }
  // Tested again because the request itself may have ended in a permanent refusal.
  if (blocked(status)) {
    // The asking screen may have closed during the waits above.
    if (prompts.isShown()) {
      Task<bool> dialog = prompts.showBlockedDialog();
      const bool openSettings = co_await std::move(dialog);
      if (openSettings) {
        Task<bool> opening = permissions.openAppSettings();
        // The outcome is dropped: the answer stays false, and a grant made in the settings counts
        // only at the next check.
        co_await std::move(opening);
      }
    }
    co_return false;
  }
  prompts.showErrorNotice(kCameraPermissionNeeded);
  co_return false;
}

}  // namespace corvane
