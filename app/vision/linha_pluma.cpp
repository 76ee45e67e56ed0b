#include "app/vision/linha_pluma.h"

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

}  // namespace corvane
