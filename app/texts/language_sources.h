#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The preference key of the chosen interface language; absent or empty: follow the platform.
inline constexpr const char* kAppLocalePreferenceKey = "app_locale";

// Where AppLocalizations::current finds the two things it resolves (resolveCatalogueLanguage).
struct LanguageSources {
  // The chosen interface language, absent when the user follows the platform.
  std::function<std::optional<std::string>()> savedLanguage;
  // The platform's preferred languages, most preferred first ("fr_CA", "en-US", ...).
  std::function<std::vector<std::string>()> platformLanguages;
};

// Replaces the sources, for example with the language service's own value or, in tests, with
// fixed answers. A member left empty falls back to its default. Thread-safe.
void setLanguageSources(LanguageSources sources);
void resetLanguageSources();

// The defaults: "app_locale" of PreferenceStore::instance() ...
std::optional<std::string> savedLanguageFromPreferences();
// ... and the POSIX locale environment: the entries of LANGUAGE, then the first of LC_ALL,
// LC_MESSAGES and LANG that is set. "C" and "POSIX" name no language and are skipped.
std::vector<std::string> platformLanguagesFromEnvironment();

// One of the eight codes, from the sources as they answer now. A source that throws counts as
// having no answer, so this never fails.
std::string currentCatalogueLanguage();

}  // namespace corvane
