/*
 * Turns a locale into a language object in two steps: its canonical code is searched in
 * kCatalogueLanguageCodes, and the position found becomes the Language value from which
 * forLanguage() picks the class. lookup() and isSupported() share that search, which keeps their
 * answers in agreement. current() enters with a code already resolved from the language sources.
 */
#include "app/texts/app_localizations.h"

#include "app/texts/language_sources.h"

namespace corvane {
namespace {

// The cast holds only while the code table and the Language enum keep the same order: "fr" is at
// position 3, which is Language::fr. The match is exact, so "FR" gives nullopt.
std::optional<Language> languageOfCode(std::string_view code) {
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    if (kCatalogueLanguageCodes[i] == code) return static_cast<Language>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view AppLocalizations::localeTag() const {
  return kCatalogueLanguageCodes[index()];
}

std::unique_ptr<AppLocalizations> AppLocalizations::forLanguage(Language language) {
  switch (language) {
    case Language::de:
      return std::make_unique<AppLocalizationsDe>();
    case Language::en:
      return std::make_unique<AppLocalizationsEn>();
    case Language::es:
      return std::make_unique<AppLocalizationsEs>();
    case Language::fr:
      return std::make_unique<AppLocalizationsFr>();
    case Language::it:
      return std::make_unique<AppLocalizationsIt>();
    case Language::ja:
      return std::make_unique<AppLocalizationsJa>();
    case Language::pt:
      return std::make_unique<AppLocalizationsPt>();
    case Language::zh:
      return std::make_unique<AppLocalizationsZh>();
  }
  // Reached only by a value outside the enumerators, such as one cast from a number; callers still
  // get an object instead of null.
  return std::make_unique<AppLocalizationsEn>();
}

bool AppLocalizations::isSupported(const LocaleId& locale) {
  // The code is not cut at a separator here: language "pt" with country "BR" is supported, but a
  // languageCode of "pt_BR" is not.
  return languageOfCode(canonicalLanguageCode(locale.languageCode)).has_value();
}

std::unique_ptr<AppLocalizations> AppLocalizations::lookup(const LocaleId& locale) {
  if (auto language = languageOfCode(canonicalLanguageCode(locale.languageCode))) return forLanguage(*language);
  throw UnsupportedLocaleError(
      "AppLocalizations.delegate failed to load unsupported locale \"" + locale.toString() +
      "\". This is likely an issue with the localizations generation tool. Please report it with a "
      "reproducible sample and the catalogue files and generator options that produced the build.");
}

std::unique_ptr<AppLocalizations> AppLocalizations::current() {
  // currentCatalogueLanguage() only ever answers one of the eight codes.
  return forLanguage(languageOfCode(currentCatalogueLanguage()).value_or(Language::en));
}

}  // namespace corvane
