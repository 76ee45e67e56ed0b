#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A language as the platform or a caller names it: language code, optional script and
// country ("zh", "Hant", "TW").
struct LocaleId {
  std::string languageCode;
  std::string scriptCode;
  std::string countryCode;

  // "zh_Hant_TW", "pt_BR", "fr": the parts that are present, joined with "_".
  std::string toString() const;
  bool operator==(const LocaleId&) const = default;
};

// The catalogue's languages, in their fixed order.
inline constexpr std::string_view kCatalogueLanguageCodes[] = {"de", "en", "es", "fr", "it", "ja", "pt", "zh"};

bool isCatalogueLanguageCode(std::string_view code);

// A deprecated language subtag replaced by its current one ("iw" -> "he", "in" -> "id");
// any other code comes back unchanged, case included.
std::string canonicalLanguageCode(std::string_view code);

// The language part of a preferred-language entry as the resolver compares it: canonical,
// lower case, cut at the first "_" or "-" (and, for POSIX locale names such as
// "pt_BR.UTF-8" or "de_DE@euro", at "." or "@"). "PT_BR" -> "pt", "iw" -> "he".
std::string preferredLanguageCode(std::string_view entry);

// The supported language that the first matching preferred language names, else English when
// it is supported, else the first supported one (English when none is). Script and country
// of the preferred languages play no part.
LocaleId resolvePlatformLocale(const std::vector<LocaleId>& preferred, const std::vector<LocaleId>& supported);

// The catalogue language, one rule for the views and for code without a view: a saved choice
// (absent or empty: follow the platform) is resolved alone, so it gives itself when it names
// one of the eight and English otherwise; only when nothing is saved is the platform asked
// (its first preferred language that names one of the eight, else English). A saved choice
// outside the eight must not fall through to the platform: notices would speak the platform's
// language while the screen speaks English. Pure: never fails.
std::string resolveCatalogueLanguage(const std::optional<std::string>& savedCode,
                                     const std::vector<std::string>& platformLanguages);

}  // namespace corvane
