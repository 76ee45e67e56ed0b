#include "app/shell/views/file_dialog_start.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/api/preference_store.h"

namespace corvane {

namespace {
PreferenceStore& storeOr(PreferenceStore* prefs) {
  return prefs ? *prefs : PreferenceStore::instance();
}
}  // namespace

QString fileDialogFolder(FileDialogKind kind, PreferenceStore* prefs) {
  const std::string folder = fileDialogStartFolder(
      storeOr(prefs).getText(lastFolderKey(kind)),
      QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString(), QDir::homePath().toStdString(),
      [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).isDir(); });
  return QString::fromStdString(folder);
}

void rememberFileDialogChoice(FileDialogKind kind, const QString& chosenFile, PreferenceStore* prefs) {
  const QFileInfo file(chosenFile);
  if (chosenFile.isEmpty() || !file.isAbsolute()) return;
  const std::string folder = file.absolutePath().toStdString();
  PreferenceStore& store = storeOr(prefs);
  if (store.getText(lastFolderKey(kind)) == folder) return;
  store.setText(lastFolderKey(kind), folder);
}

void startFileDialogIn(QFileDialog* dialog, FileDialogKind kind, PreferenceStore* prefs) {
  dialog->setDirectory(fileDialogFolder(kind, prefs));
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [kind, prefs](const QStringList& files) {
    if (!files.isEmpty()) rememberFileDialogChoice(kind, files.front(), prefs);
  });
}

}  // namespace corvane
