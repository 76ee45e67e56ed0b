#pragma once

#include <QDialog>
#include <cstdint>

#include "base/task.h"
#include "app/shell/windows_update.h"

class QLabel;
class QPushButton;

namespace corvane {

class AppLocalizations;
enum class Language : std::uint8_t;

// Offers a newer build: its version and release notes (plain text: they come from the
// manifest), "Not now" and "Download update".
class UpdateDialog final : public QDialog {
 public:
  UpdateDialog(const WindowsUpdate& update, const AppLocalizations& texts, QWidget* parent = nullptr);

  // Shows the dialog without blocking the loop; true when the user chose to download.
  // Closing it in any other way (or the parent going away) answers false.
  static Task<bool> show(QWidget* parent, WindowsUpdate update, Language language);

  static QString messageFor(const WindowsUpdate& update, const AppLocalizations& texts);

  QLabel* messageLabel() const { return _message; }
  QPushButton* notNowButton() const { return _notNow; }
  QPushButton* downloadButton() const { return _download; }

 private:
  QLabel* _message = nullptr;
  QPushButton* _notNow = nullptr;
  QPushButton* _download = nullptr;
};

}  // namespace corvane
