#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/vision/vision_samples.h"
#include "base/loop.h"

namespace corvane {

// A one-euro filter over one coordinate: steady landmarks are smoothed hard, fast moves
// pass with little lag.
class OneEuroFilter {
 public:
  static constexpr double kMinCutoff = 1.0;
  static constexpr double kBeta = 0.007;
  static constexpr double kDerivativeCutoff = 1.0;

  double filter(double value, Millis at);
  void reset() {
    _value.reset();
    _derivative = 0;
  }
  bool isEmpty() const { return !_value; }

 private:
  std::optional<double> _value;
  double _derivative = 0;
  Millis _last = 0;
};

// The 21 landmarks of one hand, two coordinates each.
class HandLandmarkSmoother {
 public:
  static constexpr std::size_t kLandmarks = 21;
  std::vector<Landmark> smooth(const std::vector<Landmark>& landmarks, Millis at);
  void reset();
  bool isEmpty() const;

 private:
  std::array<std::array<OneEuroFilter, 2>, kLandmarks> _slots;
};

// One smoother per hand; a sample of unknown side counts as the right hand.
class FrameLandmarkSmoother {
 public:
  CorvaneHandPose smooth(const CorvaneHandPose& sample, Millis at);
  void reset() {
    _left.reset();
    _right.reset();
  }
  bool isEmpty() const { return _left.isEmpty() && _right.isEmpty(); }

 private:
  HandLandmarkSmoother _left;
  HandLandmarkSmoother _right;
};

}  // namespace corvane
