#pragma once

#include <QString>

#include "app/shell/file_dialog_folders.h"

class QFileDialog;

namespace corvane {

class PreferenceStore;

// Where a file dialog for `kind` opens (fileDialogStartFolder with the remembered folder,
// the user's music folder and the home folder). Null `prefs`: PreferenceStore::instance().
QString fileDialogFolder(FileDialogKind kind, PreferenceStore* prefs = nullptr);
// Remembers the folder of a file the operator picked or typed in a dialog for `kind`.
void rememberFileDialogChoice(FileDialogKind kind, const QString& chosenFile, PreferenceStore* prefs = nullptr);
// Opens `dialog` in the folder for `kind` and remembers the folder of the file it is
// accepted with.
void startFileDialogIn(QFileDialog* dialog, FileDialogKind kind, PreferenceStore* prefs = nullptr);

}  // namespace corvane
