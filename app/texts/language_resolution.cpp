/*
 * Reduces language names to comparable codes and chooses a supported language from them.
 * resolveCatalogueLanguage() builds the candidate list, and resolvePlatformLocale() normalises
 * each candidate with preferredLanguageCode() and takes the first match. The functions share only
 * constant tables, so they can be called in any order and from any thread.
 */
#include "app/texts/language_resolution.h"

#include <algorithm>
#include <utility>

namespace corvane {
namespace {

// Deprecated language subtags that locale types still meet, with their current form. None of
// them leads to a catalogue language; mapping them keeps "iw" from matching anything by
// accident and gives the lookup error the language's real name.
constexpr std::pair<std::string_view, std::string_view> kDeprecatedCodes[] = {
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"aam", "aas"},
};

// Only A to Z change, whatever the C locale is, and the bytes of non-ASCII text stay as they are.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

std::string LocaleId::toString() const {
  std::string out = languageCode;
  if (!scriptCode.empty()) out += "_" + scriptCode;
  if (!countryCode.empty()) out += "_" + countryCode;
  return out;
}

bool isCatalogueLanguageCode(std::string_view code) {
  return std::find(std::begin(kCatalogueLanguageCodes), std::end(kCatalogueLanguageCodes), code) !=
         std::end(kCatalogueLanguageCodes);
}

std::string canonicalLanguageCode(std::string_view code) {
  for (const auto& [old, current] : kDeprecatedCodes) {
    if (code == old) return std::string(current);
  }
  return std::string(code);
}

std::string preferredLanguageCode(std::string_view entry) {
  // "zh-Hant_TW" is cut at position 2 and gives "zh". An empty entry, or one that starts with a
  // separator, gives an empty code, which matches no catalogue language.
  const auto cut = entry.find_first_of("_-.@");
  const std::string_view language = cut == std::string_view::npos ? entry : entry.substr(0, cut);
  // Lowering comes before the lookup because the deprecated codes are stored in lower case: "IW"
  // becomes "iw", then "he".
  return lowerAscii(canonicalLanguageCode(lowerAscii(language)));
}

LocaleId resolvePlatformLocale(const std::vector<LocaleId>& preferred, const std::vector<LocaleId>& supported) {
  // Expects a code already in lower case. The pointer refers into `supported`, so the result is
  // copied out before returning.
  auto supportedWith = [&](const std::string& code) -> const LocaleId* {
    for (const auto& locale : supported) {
      if (lowerAscii(canonicalLanguageCode(locale.languageCode)) == code) return &locale;
    }
    return nullptr;
  };
  // The outer loop follows the preferences, so their ranking beats the order of `supported`:
  // {"sv", "fr", "de"} against the catalogue gives "fr", although "de" stands first there. The
  // supported entry is returned, not the preferred one.
  for (const auto& locale : preferred) {
    if (const auto* match = supportedWith(preferredLanguageCode(locale.languageCode))) return *match;
  }
  if (const auto* english = supportedWith("en")) return *english;
  if (!supported.empty()) return supported.front();
  return LocaleId{"en", {}, {}};
}

std::string resolveCatalogueLanguage(const std::optional<std::string>& savedCode,
                                     const std::vector<std::string>& platformLanguages) {
  std::vector<LocaleId> preferred;
  // Only one source fills the list: with platform {"fr_CA"}, a saved "sv" gives "en", while no
  // saved code gives "fr".
  if (savedCode && !savedCode->empty()) {
    preferred.push_back(LocaleId{*savedCode, {}, {}});
  } else {
    for (const auto& entry : platformLanguages) preferred.push_back(LocaleId{entry, {}, {}});
  }
  std::vector<LocaleId> catalogue;
  for (auto code : kCatalogueLanguageCodes) catalogue.push_back(LocaleId{std::string(code), {}, {}});
  return resolvePlatformLocale(preferred, catalogue).languageCode;
}

}  // namespace corvane
