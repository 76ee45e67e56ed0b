/*
 * Computes how much of the image a hand covers as its bounding box's width times height: 0.4 by
 * 0.5 gives 0.2.
 */
#include "app/vision/vision_samples.h"

#include <algorithm>

namespace corvane {

double CorvaneHandPose::area() const {
  if (landmarks.empty()) return 0;
  double minX = 1, minY = 1, maxX = 0, maxY = 0;
  for (const auto& l : landmarks) {
    minX = std::min(minX, l.x);
    maxX = std::max(maxX, l.x);
    minY = std::min(minY, l.y);
    maxY = std::max(maxY, l.y);
  }
  return std::max(0.0, maxX - minX) * std::max(0.0, maxY - minY);
}

}  // namespace corvane
