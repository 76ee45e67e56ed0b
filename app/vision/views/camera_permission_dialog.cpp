/*
 * Puts the blocked-camera question and short error texts in front of the user while the page
 * behind them still exists. The question runs as a coroutine: the box's finished signal settles a
 * shared one-shot value, and the coroutine waiting on it returns whether the user chose to open
 * the settings.
 */
#include "app/vision/views/camera_permission_dialog.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "base/one_shot.h"

namespace corvane {

CameraPermissionDialogPrompts::CameraPermissionDialogPrompts(Loop& loop, QWidget* page, std::function<bool()> shown,
                                                             std::function<void(const std::string&)> notice)
    : _loop(loop), _page(page), _shown(std::move(shown)), _notice(std::move(notice)) {}

bool CameraPermissionDialogPrompts::isShown() const { return _page && (!_shown || _shown()); }

Task<bool> CameraPermissionDialogPrompts::showBlockedDialog() {
  if (!_page) co_return false;
  auto chosen = std::make_shared<OneShot<bool>>(_loop);
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kCameraBlockedTitle),
                              QString::fromUtf8(kCameraBlockedText), QMessageBox::NoButton, _page->window());
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->addButton(QMessageBox::Cancel)->setObjectName("cameraBlockedCancel");
  QPushButton* settings = box->addButton(QStringLiteral("Open Settings"), QMessageBox::AcceptRole);
  settings->setObjectName("cameraBlockedOpenSettings");
  // Cancel and Escape leave another button as the clicked one, so they settle false. The lambda
  // holds its own reference to chosen, which keeps the value alive beside the coroutine's.
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, settings, chosen](int) { chosen->settle(box->clickedButton() == settings); });
  box->open();
  Task<bool> waiting = chosen->wait();
  const bool open = co_await std::move(waiting);
  co_return open;
}

void CameraPermissionDialogPrompts::showErrorNotice(const std::string& text) {
  if (isShown() && _notice) _notice(text);
}

}  // namespace corvane
