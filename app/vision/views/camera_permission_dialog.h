#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "app/vision/camera_permission_check.h"
#include "base/loop.h"

namespace corvane {

// The camera check's prompts over a page: the "Câmera bloqueada" question as a window-modal
// box opened without a nested loop, and the short notice through the page's own banner.
class CameraPermissionDialogPrompts final : public CameraPermissionPrompts {
 public:
  // `shown`: whether the screen that asked is still up; `notice`: its error banner.
  CameraPermissionDialogPrompts(Loop& loop, QWidget* page, std::function<bool()> shown,
                                std::function<void(const std::string&)> notice);
  bool isShown() const override;
  Task<bool> showBlockedDialog() override;
  void showErrorNotice(const std::string& text) override;

 private:
  Loop& _loop;
  QPointer<QWidget> _page;
  std::function<bool()> _shown;
  std::function<void(const std::string&)> _notice;
};

}  // namespace corvane
