/*
 * Maps pan positions onto a quarter circle: -1 gives (1, 0), 0 gives about 0.707 each.
 */
#include "tools/asset_synth/stereo_buffer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::assets {

Pan Pan::at(double position) {
  const double angle = (std::clamp(position, -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
  return {std::cos(angle), std::sin(angle)};
}

}  // namespace corvane::assets
