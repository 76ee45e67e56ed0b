#pragma once

#include <QFileDialog>
#include <QString>
#include <optional>

#include "app/shell/file_dialog_folders.h"

namespace corvane {

class PreferenceStore;

// Where a file dialog for `kind` opens (fileDialogStartFolder with the remembered folder, the
// user's folder for the kind and the home folder). Null `prefs`: PreferenceStore::instance().
QString fileDialogFolder(FileDialogKind kind, PreferenceStore* prefs = nullptr);
// Remembers the folder of a file the operator picked or typed in a dialog for `kind`.
void rememberFileDialogChoice(FileDialogKind kind, const QString& chosenFile, PreferenceStore* prefs = nullptr);
// Opens `dialog` in the folder for `kind` and remembers the folder of the file it is
// accepted with.
void startFileDialogIn(QFileDialog* dialog, FileDialogKind kind, PreferenceStore* prefs = nullptr);

// What one of the application's file dialogs asks for.
struct FileDialogRequest {
  QString title{};
  // Qt's name filter ("Zip (*.zip)"); empty: every file.
  QString nameFilter{};
  QString objectName{};
  QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
  QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
  // The folder rule it opens by and remembers for; none: where Qt opens (the working folder).
  std::optional<FileDialogKind> kind{};
  // The platform's own dialog where it has one; false: Qt draws it, always.
  bool platformDialog = false;
  // Null: PreferenceStore::instance().
  PreferenceStore* prefs = nullptr;
};

// Every file dialog of the application, made here and not yet open (the caller opens it with
// open()): deleted once closed, started in the folder of its kind, and, when Qt draws it,
// sized to the window it opens over, with its size, type and date columns as wide as their
// texts in the language in force, so that they read whole.
QFileDialog* newFileDialog(QWidget* parent, const FileDialogRequest& request);

// The dialog's size over a window of `window` (the screen's free area without a window):
// large enough for its columns, never beyond the window.
QSize fileDialogSizeFor(QSize window);

}  // namespace corvane
