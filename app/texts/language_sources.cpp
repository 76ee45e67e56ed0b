/*
 * Feeds the language resolver from two replaceable functions, one for the saved choice and one for
 * the platform's list. A mutex guards the installed pair; currentCatalogueLanguage() copies it
 * through snapshot(), which fills empty members with the defaults, and then calls both functions.
 * The calls happen outside the lock, so a source may itself replace the sources without deadlock.
 */
#include "app/texts/language_sources.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "app/texts/language_resolution.h"
#include "platform/api/preference_store.h"

namespace corvane {
namespace {

// A function-local static is built on first use, so even a call during static initialisation finds
// a constructed mutex.
std::mutex& sourcesMutex() {
  static std::mutex mutex;
  return mutex;
}

LanguageSources& installedSources() {
  static LanguageSources sources;
  return sources;
}

LanguageSources snapshot() {
  std::lock_guard lock(sourcesMutex());
  LanguageSources sources = installedSources();
  if (!sources.savedLanguage) sources.savedLanguage = savedLanguageFromPreferences;
  if (!sources.platformLanguages) sources.platformLanguages = platformLanguagesFromEnvironment;
  return sources;
}

bool namesNoLanguage(std::string_view value) {
  // The encoding or modifier is cut first, so "C.UTF-8" counts as "C". Without either, `cut` is
  // npos and substr keeps the whole value.
  const auto cut = value.find_first_of(".@");
  const auto name = value.substr(0, cut);
  return name.empty() || name == "C" || name == "POSIX";
}

}  // namespace

void setLanguageSources(LanguageSources sources) {
  std::lock_guard lock(sourcesMutex());
  installedSources() = std::move(sources);
}

void resetLanguageSources() {
  setLanguageSources({});
}

std::optional<std::string> savedLanguageFromPreferences() {
  auto code = PreferenceStore::instance().getText(kAppLocalePreferenceKey);
  if (!code || code->empty()) return std::nullopt;
  return code;
}

std::vector<std::string> platformLanguagesFromEnvironment() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset. The first non-empty one decides even when it is "C":
    // LC_ALL=C hides LANG=fr_FR.
    if (value && *value) {
      locale = value;
      break;
    }
  }
  std::vector<std::string> languages;
  // As gettext does: the LANGUAGE list counts only when the locale is not the C locale.
  if (const char* list = std::getenv("LANGUAGE"); list && *list && !namesNoLanguage(locale)) {
    std::string_view rest(list);
    // "fr_CA::C:en" yields "fr_CA" and "en"; the empty entry and "C" are skipped, and the last
    // entry ends the loop because no colon follows it.
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const auto entry = rest.substr(0, colon);
      if (!namesNoLanguage(entry)) languages.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // Added last, so LANGUAGE entries rank above it. Its encoding suffix may stay, since the
  // resolver cuts it off.
  if (!namesNoLanguage(locale)) languages.push_back(locale);
  return languages;
}

std::string currentCatalogueLanguage() {
  const auto sources = snapshot();
  std::optional<std::string> saved;
  std::vector<std::string> platform;
  // Each source has its own try block, so a failing saved choice still lets the platform's
  // languages decide.
  try {
    saved = sources.savedLanguage();
  } catch (...) {
    saved.reset();
  }
  try {
    platform = sources.platformLanguages();
  } catch (...) {
    platform.clear();
  }
  return resolveCatalogueLanguage(saved, platform);
}

}  // namespace corvane
