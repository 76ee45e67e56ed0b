#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

class AppLocalizations;

// The value label at the end of a slider row: the formatter's text when given, else the
// value as a rounded percentage, else the value with two decimals and the suffix.
std::string sliderValueLabel(double value, bool isPercent, const std::string& suffix);
// The sensitivity slider's own label: the value rounded, "/10".
std::string sensitivityLabel(double value);

// The language picker's options: the system default (no code) first, then the eight.
struct LanguageOption {
  std::optional<std::string> code;
  // Fixed names in every language; empty for the system default (a catalogue text).
  std::string name;
};
const std::vector<LanguageOption>& languageOptions();
// Whether the option is the current choice (both none, or the same language code).
bool languageOptionSelected(const LanguageOption& option, const std::optional<std::string>& chosen);
// The language row's second line.
std::string currentLanguageName(const std::optional<std::string>& chosen, const AppLocalizations& texts);

}  // namespace corvane
