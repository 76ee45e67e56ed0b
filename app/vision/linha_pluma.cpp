/*
 * Turns line-control enums and results into display text and a paint stroke, and holds the
 * clamping of the controller's settings. The stroke depends on its argument alone, so a repaint
 * with an equal result looks the same. Settings are corrected silently and never rejected, so the
 * getters can return other numbers than the ones passed in.
 */
#include "app/vision/linha_pluma.h"

#include <algorithm>

namespace corvane {

std::string toString(LinhaPlumaState state) {
  return state == LinhaPlumaState::desarmado ? "LinhaPlumaState.desarmado" : "LinhaPlumaState.armado";
}

std::string toString(LinhaPlumaControlMode mode) {
  switch (mode) {
    case LinhaPlumaControlMode::neutral: return "LinhaPlumaControlMode.neutral";
    case LinhaPlumaControlMode::subindo: return "LinhaPlumaControlMode.subindo";
    case LinhaPlumaControlMode::descendo: return "LinhaPlumaControlMode.descendo";
  }
  return "LinhaPlumaControlMode.neutral";
}

LinhaPlumaStroke linhaPlumaStroke(const LinhaPlumaResult& result) {
  constexpr std::uint32_t kWhite54 = 0x8AFFFFFF;  // 0.54 * 255 = 138
  constexpr std::uint32_t kWhite70 = 0xB3FFFFFF;  // 0.70 * 255 = 179
  constexpr std::uint32_t kCyanAccent = 0xFF18FFFF;
  constexpr std::uint32_t kAmberAccent = 0xFFFFD740;
  LinhaPlumaStroke stroke;
  // The state is tested before the mode, so a disarmed result stays dim whatever mode it carries.
  if (result.state == LinhaPlumaState::desarmado) {
    stroke.argb = kWhite54;
  } else if (result.mode == LinhaPlumaControlMode::neutral) {
    stroke.argb = kWhite70;
  } else if (result.mode == LinhaPlumaControlMode::subindo) {
    stroke.argb = kCyanAccent;
  } else {
    stroke.argb = kAmberAccent;
  }
  return stroke;
}

void LinhaPlumaController::configure(double powerRate, double lateralSensitivity, double maximumDistance,
                                     double minimumDistance, double motionSensitivity) {
  // The minimum is settled first because the maximum is measured from it: 0.5 with a maximum of
  // 0.3 gives 0.55.
  _minimumDistance = std::clamp(minimumDistance, 0.02, 0.9);
  if (maximumDistance < _minimumDistance + 0.05) maximumDistance = _minimumDistance + 0.05;
  // This clamp cannot undo the gap, as the largest minimum, 0.9, needs only 0.95.
  _maximumDistance = std::clamp(maximumDistance, 0.07, 1.2);
  _motionSensitivity = std::clamp(motionSensitivity, 0.5, 2.0);
  _lateralSensitivity = std::clamp(lateralSensitivity, 0.25, 2.0);
  _powerRate = std::clamp(powerRate, 0.05, 0.4);
}

}  // namespace corvane
