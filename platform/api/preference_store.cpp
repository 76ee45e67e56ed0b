// The process-wide slot of PreferenceStore. It lives with the interface, so a library that
// reaches the store through instance() links wherever it is linked; the store in the slot
// comes from the program (setInstance), else from the maker that the adapter it links puts
// in place.
#include "platform/api/preference_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace corvane {

namespace {

struct ProcessStore {
  std::mutex mutex;
  std::shared_ptr<PreferenceStore> current;
  // Replaced stores stay alive: callers hold plain references from instance().
  std::vector<std::shared_ptr<PreferenceStore>> retired;
  PreferenceStore::Maker makeDefault;
};

ProcessStore& processStore() {
  static ProcessStore* store = new ProcessStore();  // never destroyed: used until exit
  return *store;
}

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string homeFolder() {
  std::string home = envText("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

}  // namespace

std::string PreferenceStore::defaultPath() {
  if (auto dir = envText("CORVANE_CONFIG_DIR"); !dir.empty()) return dir + "/preferences.json";
  std::string config = envText("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  if (config.empty() || config.front() != '/') {
    const std::string home = homeFolder();
    config = (home.empty() ? std::string(".") : home) + "/.config";
  }
  return config + "/corvane/preferences.json";
}

PreferenceStore& PreferenceStore::instance() {
  auto& ps = processStore();
  std::lock_guard lock(ps.mutex);
  if (!ps.current && ps.makeDefault) ps.current = ps.makeDefault();
  if (!ps.current) {
    // A program that reads preferences links a store adapter or installs a store; going on
    // with none would lose what the user sets.
    std::fputs("PreferenceStore::instance(): no store is installed and no store adapter is linked\n", stderr);
    std::abort();
  }
  return *ps.current;
}

void PreferenceStore::setInstance(std::shared_ptr<PreferenceStore> store) {
  auto& ps = processStore();
  std::lock_guard lock(ps.mutex);
  if (ps.current) ps.retired.push_back(std::move(ps.current));
  ps.current = std::move(store);
}

void PreferenceStore::setDefaultMaker(Maker make) {
  auto& ps = processStore();
  std::lock_guard lock(ps.mutex);
  ps.makeDefault = std::move(make);
}

}  // namespace corvane
