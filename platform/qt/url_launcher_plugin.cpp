#include "platform/qt/url_launcher_plugin.h"

#include <QDesktopServices>
#include <QUrl>

namespace corvane {

bool QtUrlLauncher::openUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  // Only web addresses: a file: or custom-scheme address from outside must not launch things.
  if (!parsed.isValid() || (parsed.scheme() != "https" && parsed.scheme() != "http")) return false;
  return QDesktopServices::openUrl(parsed);
}

}  // namespace corvane
