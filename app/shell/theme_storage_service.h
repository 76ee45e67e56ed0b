#pragma once

#include <functional>
#include <string>

#include "base/task.h"

namespace corvane {

class PreferenceStore;

// The saved theme. Nothing in the application writes "selected_theme"; it is only read.
class ThemeStorageService {
 public:
  static constexpr const char* kKey = "selected_theme";

  // Default: PreferenceStore::instance(), looked up at each read.
  using StoreLookup = std::function<PreferenceStore&()>;
  explicit ThemeStorageService(StoreLookup store = {});

  // The saved name, "darkBlue" when there is none, when the store cannot be read or when it
  // holds something other than a text under the key (in those two cases the reason goes to
  // standard output).
  std::string loadTheme();
  // Applies the saved theme; a saved "light" starts in "darkBlue".
  Task<void> applySavedTheme();

 private:
  StoreLookup _store;
};

}  // namespace corvane
