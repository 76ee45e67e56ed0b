/*
 * Opens web addresses and local folders with the desktop's own programs, through Qt.
 */
#pragma once

#include "platform/api/url_launcher.h"

namespace corvane {

class QtUrlLauncher final : public UrlLauncher {
 public:
  bool available() const override { return true; }
  bool openUrl(const std::string& url) override;
  bool openFolder(const std::string& folderPath) override;
};

}  // namespace corvane
