/*
 * Checks the order in which documentsFolder looks for its answer: the override variable, then the
 * desktop's user-dirs.dirs entry, then Documents under HOME. One test walks through these cases on
 * a temporary home, changing the environment or a file and asking again, so an answer kept from an
 * earlier call would fail it.
 */
#include "app/foundation/documents_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvScope {
 public:
  ~EnvScope() {
    for (auto& [name, value] : _saved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    // Saves a value on the first change only; a second set of the same name would otherwise record
    // the test's own value as the old one.
    if (!_saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      _saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> _saved;
};

}  // namespace

TEST(DocumentsFolder, OverrideThenDesktopEntryThenHomeDocuments) {
  std::string pattern = (fs::temp_directory_path() / "corvane-docs-XXXXXX").string();
  // mkdtemp writes the final name into the buffer, so pattern must be writable and is read
  // afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path home = pattern;
  EnvScope env;
  env.set("HOME", home.string());
  env.set("XDG_CONFIG_HOME", std::nullopt);

  env.set("CORVANE_DOCUMENTS_DIR", "/srv/show/docs");
  EXPECT_EQ(documentsFolder(), "/srv/show/docs");
  // An empty override counts as none.
  env.set("CORVANE_DOCUMENTS_DIR", "");
  EXPECT_EQ(documentsFolder(), (home / "Documents").string());

  fs::create_directories(home / ".config");
  std::ofstream(home / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n";
  EXPECT_EQ(documentsFolder(), (home / "Documentos").string());

  env.set("XDG_CONFIG_HOME", (home / "cfg").string());
  fs::create_directories(home / "cfg");
  std::ofstream(home / "cfg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/mnt/shows/\"\n";
  // The configured folder wins over the .config file still present, and the trailing slash is
  // dropped.
  EXPECT_EQ(documentsFolder(), "/mnt/shows");

  fs::remove_all(home);
}
