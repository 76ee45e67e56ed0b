/*
 * Finds the documents folder by trying the override variable, then the desktop's user-dirs file,
 * then Documents under the home folder. An empty string from one source passes control to the
 * next. Only path text is built; the folder's existence is not checked.
 */
#include "app/foundation/documents_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace corvane {

namespace {

std::string envText(const char* name) {
  const char* value = std::getenv(name);
  // getenv gives null for an unset name, so unset and empty look alike to callers.
  return value ? std::string(value) : std::string();
}

std::string homeFolder() {
  std::string home = envText("HOME");
  if (!home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 when there is no fixed limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

// The documents entry of the desktop's user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
// Only "$HOME/..." and absolute values are taken, as the desktop's own tools write them.
std::string xdgDocuments(const std::string& home) {
  std::string config = envText("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is treated as if unset.
  if (config.empty() || config.front() != '/') {
    if (home.empty()) return {};
    config = home + "/.config";
  }
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // The key must open the line, so commented-out entries are skipped; the first match decides
    // the result.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return {};
      // Skips the 5 characters of $HOME: with home /home/u, "$HOME/Docs" becomes /home/u/Docs.
      value = home + value.substr(5);
    }
    if (value.empty() || value.front() != '/') return {};
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
  }
  return {};
}

}  // namespace

std::string documentsFolder() {
  std::string overridden = envText("CORVANE_DOCUMENTS_DIR");
  if (!overridden.empty()) return overridden;
  std::string home = homeFolder();
  std::string xdg = xdgDocuments(home);
  if (!xdg.empty()) return xdg;
  if (home.empty()) return {};
  return home + "/Documents";
}

}  // namespace corvane
