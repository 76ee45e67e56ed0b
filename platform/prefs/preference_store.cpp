// The process-wide preference store of PreferenceStore's interface.
#include "platform/api/preference_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/prefs/json_preference_store.h"

namespace corvane {

namespace {

struct ProcessStore {
  std::mutex mutex;
  std::shared_ptr<PreferenceStore> current;
  // Replaced stores stay alive: callers hold plain references from instance().
  std::vector<std::shared_ptr<PreferenceStore>> retired;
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
  if (!ps.current) ps.current = std::make_shared<JsonPreferenceStore>(defaultPath());
  return *ps.current;
}

void PreferenceStore::setInstance(std::shared_ptr<PreferenceStore> store) {
  auto& ps = processStore();
  std::lock_guard lock(ps.mutex);
  if (ps.current) ps.retired.push_back(std::move(ps.current));
  ps.current = std::move(store);
}

}  // namespace corvane
