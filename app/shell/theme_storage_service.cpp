/*
 * Reads the saved theme name from the preference store and hands it to AppTheme, falling back to
 * "darkBlue" so that a store problem does not stop start-up.
 */
#include "app/shell/theme_storage_service.h"

#include <cstdio>
#include <stdexcept>

#include "app/shell/app_theme.h"
#include "base/async.h"
#include "platform/api/preference_store.h"

namespace corvane {

ThemeStorageService::ThemeStorageService(StoreLookup store) : _store(std::move(store)) {
  if (!_store) _store = []() -> PreferenceStore& { return PreferenceStore::instance(); };
}

std::string ThemeStorageService::loadTheme() {
  try {
    PreferenceStore& store = _store();
    // A typed read gives nothing for another kind; that is a broken value, not a missing one.
    if (auto kind = store.kindOf(kKey); kind && *kind != PreferenceKind::Text) {
      throw std::runtime_error(std::string("preference \"") + kKey + "\" holds a " + preferenceKindName(*kind) +
                               ", not a text");
    }
    return store.getText(kKey).value_or("darkBlue");
  } catch (...) {
    std::printf("Erro ao carregar tema: %s\n", describeException(std::current_exception()).c_str());
    std::fflush(stdout);
    return "darkBlue";
  }
}

Task<void> ThemeStorageService::applySavedTheme() {
  std::string name = loadTheme();
  // Only the name applied now changes; the stored preference keeps "light".
  if (name == "light") name = "darkBlue";
  AppTheme::setTheme(name);
  co_return;
}

}  // namespace corvane
