#pragma once

#include <string>

#include "platform/api/plugin_registry.h"

namespace corvane {

// Opens a web address in the user's external browser.
class UrlLauncher : public Plugin {
 public:
  PluginRole role() const override { return PluginRole::UrlLauncher; }
  // False when the address is not http(s) or the system could not open it.
  virtual bool openUrl(const std::string& url) = 0;
  // Shows an existing local folder in the file manager (never a file: nothing is run). False
  // when the path is no folder or the system could not show it.
  virtual bool openFolder(const std::string& folderPath) {
    (void)folderPath;
    return false;
  }
};

}  // namespace corvane
