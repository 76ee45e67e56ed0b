#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/texts/language_resolution.h"

namespace corvane {

// The catalogue's languages; the generated tables are indexed in this order.
enum class Language : std::uint8_t { de, en, es, fr, it, ja, pt, zh };
inline constexpr std::size_t kLanguageCount = 8;

// AppLocalizations::lookup of a language outside the eight.
class UnsupportedLocaleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every user-visible text, one member per key (app/texts/catalogue/*.json). A key without
// values is a member without arguments; a key with values takes them in the order of its
// row; a plural key takes its count and gives the one-form for exactly 1, the other-form for
// every other count. A member never fails.
//
// A language object holds nothing but its language and never changes: any thread may use
// one. Lookups make a new object each time, owned by the caller.
class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // "de", "en", "es", "fr", "it", "ja", "pt" or "zh".
  std::string_view localeTag() const;
  Language language() const { return _language; }

  // The language object for the locale's language code (deprecated codes canonicalised,
  // compared exactly; script and country ignored). Throws UnsupportedLocaleError for any
  // language outside the eight.
  static std::unique_ptr<AppLocalizations> lookup(const LocaleId& locale);
  // True exactly when lookup would succeed.
  static bool isSupported(const LocaleId& locale);

  // For code without a view, evaluated at each call: the saved interface language, else the
  // platform's preferred languages, else English (see language_sources.h). Never throws.
  static std::unique_ptr<AppLocalizations> current();

  // The language object of one of the eight languages.
  static std::unique_ptr<AppLocalizations> forLanguage(Language language);

#include "app/texts/app_localizations_keys.inc"

 protected:
  explicit AppLocalizations(Language language) : _language(language) {}

 private:
  std::size_t index() const {
    return static_cast<std::size_t>(_language);
  }

  Language _language;
};

class AppLocalizationsDe final : public AppLocalizations {
 public:
  AppLocalizationsDe() : AppLocalizations(Language::de) {}
};
class AppLocalizationsEn final : public AppLocalizations {
 public:
  AppLocalizationsEn() : AppLocalizations(Language::en) {}
};
class AppLocalizationsEs final : public AppLocalizations {
 public:
  AppLocalizationsEs() : AppLocalizations(Language::es) {}
};
class AppLocalizationsFr final : public AppLocalizations {
 public:
  AppLocalizationsFr() : AppLocalizations(Language::fr) {}
};
class AppLocalizationsIt final : public AppLocalizations {
 public:
  AppLocalizationsIt() : AppLocalizations(Language::it) {}
};
class AppLocalizationsJa final : public AppLocalizations {
 public:
  AppLocalizationsJa() : AppLocalizations(Language::ja) {}
};
class AppLocalizationsPt final : public AppLocalizations {
 public:
  AppLocalizationsPt() : AppLocalizations(Language::pt) {}
};
class AppLocalizationsZh final : public AppLocalizations {
 public:
  AppLocalizationsZh() : AppLocalizations(Language::zh) {}
};

}  // namespace corvane
