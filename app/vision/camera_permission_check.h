#pragma once

#include "base/task.h"
#include "platform/api/permissions.h"

namespace corvane {

// What the permission check shows when the camera is refused; the home screen provides it.
class CameraPermissionPrompts {
 public:
  virtual ~CameraPermissionPrompts() = default;
  // Whether the screen that asked is still shown.
  virtual bool isShown() const = 0;
  // The "Câmera bloqueada" dialog; true when the user chose to open the settings.
  virtual Task<bool> showBlockedDialog() = 0;
  virtual void showErrorNotice(const std::string& text) = 0;
};

inline constexpr const char* kCameraBlockedTitle = "Câmera bloqueada";
inline constexpr const char* kCameraBlockedText =
    "O Corvane Vision precisa da câmera. Ative a permissão de câmera nas configurações do app para usar gestos.";
inline constexpr const char* kCameraPermissionNeeded = "Permissão de câmera necessária para o Vision";

// True when the camera may be used: granted at once, or after one request. A permanent
// refusal offers the settings page; any other refusal shows the notice.
Task<bool> checkCameraPermission(PermissionsPlugin& permissions, CameraPermissionPrompts& prompts);

}  // namespace corvane
