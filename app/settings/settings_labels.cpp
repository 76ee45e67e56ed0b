/*
 * Turns raw setting values into the short texts that the slider rows and the language picker show.
 * The functions keep no state beyond one fixed option table, from which the chosen language's name
 * is also looked up.
 */
#include "app/settings/settings_labels.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/texts/app_localizations.h"

namespace corvane {

std::string sliderValueLabel(double value, bool isPercent, const std::string& suffix) {
  // Rounded, not cut: 0.856 gives 85.6 and so 86%. The suffix is not used here.
  if (isPercent) return std::to_string(static_cast<long long>(std::round(value * 100.0))) + "%";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer + suffix;
}

std::string sensitivityLabel(double value) {
  return std::to_string(static_cast<long long>(std::round(value))) + "/10";
}

const std::vector<LanguageOption>& languageOptions() {
  static const std::vector<LanguageOption> options = {
      {std::nullopt, ""},          {"pt", "Português"}, {"en", "English"}, {"es", "Español"},
      {"fr", "Français"},          {"de", "Deutsch"},   {"it", "Italiano"}, {"ja", "日本語"},
      {"zh", "中文"},
  };
  return options;
}

bool languageOptionSelected(const LanguageOption& option, const std::optional<std::string>& chosen) {
  // With a code missing on either side, they match only when both are missing; past this line both
  // can be read.
  if (!option.code || !chosen) return !option.code && !chosen;
  return *option.code == *chosen;
}

std::string currentLanguageName(const std::optional<std::string>& chosen, const AppLocalizations& texts) {
  if (!chosen) return texts.systemDefault();
  for (const auto& option : languageOptions())
    if (option.code && *option.code == *chosen) return option.name;
  // A code outside the table is shown in capitals, so "nl" reads NL.
  std::string upper = *chosen;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace corvane
