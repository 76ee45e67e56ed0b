#include "platform/qt/url_launcher_plugin.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace corvane {

bool QtUrlLauncher::openUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  // Only web addresses: a file: or custom-scheme address from outside must not launch things.
  if (!parsed.isValid() || (parsed.scheme() != "https" && parsed.scheme() != "http")) return false;
  return QDesktopServices::openUrl(parsed);
}

bool QtUrlLauncher::openFolder(const std::string& folderPath) {
  // Only a folder we were handed as a local path: opening it shows its files, it runs none.
  const QFileInfo info(QString::fromStdString(folderPath));
  if (folderPath.empty() || !info.isDir()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

}  // namespace corvane
