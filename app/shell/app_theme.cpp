/*
 * Keeps a fixed table of colour themes and one process-wide choice among them, stored as an index
 * into that table. Name and colours are both read through the index, so they cannot disagree, and
 * references handed out earlier stay valid after a switch but still show the old theme. The
 * luminance functions depend only on the colours passed in.
 */
#include "app/shell/app_theme.h"

#include <cmath>

namespace corvane {

namespace {

constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kBlack = 0xFF000000;

const std::vector<std::pair<std::string, AppThemeData>> kThemes = {
    {"darkBlue", {{0xFF48ACC0, 0xFF182845, 0xFF1E1E2C, kWhite, 0xFFF3A22D}}},
    {"darkPurple", {{0xFF9C27B0, 0xFF1A0E2E, 0xFF251639, kWhite, 0xFFFF9800}}},
    {"darkGreen", {{0xFF4CAF50, 0xFF1B2A1F, 0xFF1E2E22, kWhite, 0xFFFF9800}}},
    {"light", {{0xFF2196F3, 0xFFF5F5F5, kWhite, kBlack, 0xFFF57C00}}},
    {"highContrast", {{kWhite, kBlack, 0xFF1A1A1A, kWhite, 0xFFFFFF00}}},
};

struct Registry {
  std::size_t current = 0;
  Listeners<> listeners;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Converts one 8-bit channel to linear light; shift 16 picks red, 8 green and 0 blue.
double channel(Argb colour, int shift) {
  const double c = static_cast<double>((colour >> shift) & 0xFF) / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(Argb colour) {
  return 0.2126 * channel(colour, 16) + 0.7152 * channel(colour, 8) + 0.0722 * channel(colour, 0);
}

bool isLightBackground(const ThemeColors& colors) {
  // The light theme's background 0xFFF5F5F5 gives about 0.91, so it counts as light.
  return relativeLuminance(colors.background) > 0.5;
}

const std::vector<std::pair<std::string, AppThemeData>>& AppTheme::available() {
  return kThemes;
}

const AppThemeData* AppTheme::find(const std::string& name) {
  for (const auto& [n, data] : kThemes)
    if (n == name) return &data;
  return nullptr;
}

const AppThemeData& AppTheme::current() {
  return kThemes[registry().current].second;
}
const std::string& AppTheme::currentName() {
  return kThemes[registry().current].first;
}

void AppTheme::setTheme(const std::string& name) {
  for (std::size_t i = 0; i < kThemes.size(); ++i) {
    if (kThemes[i].first != name) continue;
    // Moved before notifying, so a listener that reads current() gets the new theme. Choosing the
    // theme already in use notifies too.
    registry().current = i;
    registry().listeners.notify();
    return;
  }
}

Subscription AppTheme::addListener(std::function<void()> listener) {
  return registry().listeners.add(std::move(listener));
}

void AppTheme::resetForTesting() {
  registry().current = 0;
}

}  // namespace corvane
