#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/state_holder.h"

namespace corvane {

// ARGB, 0xAARRGGBB.
using Argb = std::uint32_t;

// The palette entries the application reads. (The full palette had further entries that no
// screen reads; they are not kept.)
struct ThemeColors {
  Argb primary = 0;
  Argb background = 0;
  Argb surface = 0;
  Argb textPrimary = 0;
  Argb warning = 0;
  bool operator==(const ThemeColors&) const = default;
};

struct AppThemeData {
  ThemeColors colors;
  bool operator==(const AppThemeData&) const = default;
};

// The WCAG relative luminance of a colour (alpha ignored), 0..1.
double relativeLuminance(Argb colour);
// Light exactly when the background's luminance is above 0.5.
bool isLightBackground(const ThemeColors& colors);

// The theme registry: five themes, one of them current ("darkBlue" at first). Loop thread
// only.
class AppTheme {
 public:
  AppTheme() = delete;

  // "darkBlue", "darkPurple", "darkGreen", "light", "highContrast", in this order.
  static const std::vector<std::pair<std::string, AppThemeData>>& available();
  static const AppThemeData* find(const std::string& name);

  static const AppThemeData& current();
  static const std::string& currentName();

  // An unknown name changes nothing and calls nobody; a known one becomes current and every
  // listener is called, in the order added.
  static void setTheme(const std::string& name);
  static Subscription addListener(std::function<void()> listener);

  // Tests: back to "darkBlue" (listeners stay).
  static void resetForTesting();
};

}  // namespace corvane
