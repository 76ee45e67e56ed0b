/*
 * Maps asset keys to file paths below one folder kept for the whole process.
 */
#include "app/shell/views/assets.h"

#include <QDir>

namespace corvane {

namespace {
std::string& folderSlot() {
  static std::string folder;
  return folder;
}
}  // namespace

void setAssetsFolder(std::string folder) {
  folderSlot() = std::move(folder);
}

QString assetPath(const std::string& key) {
  std::string relative = key;
  // Strips the prefix only at the start of the key, so "images/x.png" and "assets/images/x.png"
  // give the same path.
  if (relative.rfind("assets/", 0) == 0) relative.erase(0, 7);
  return QDir(QString::fromStdString(folderSlot())).filePath(QString::fromStdString(relative));
}

}  // namespace corvane
