/*
 * Steadies hand landmarks with one-euro filters, which smooth a slow value strongly and let a fast
 * one through with less lag. Each hand has its own set, so left and right samples never mix their
 * histories.
 */
#include "app/vision/landmark_smoother.h"

#include <cmath>
#include <numbers>

namespace corvane {

namespace {
// The share of a new value that is taken in: cutoff 1 and 0.1 s give tau 0.159 and a result of
// about 0.39.
double alpha(double cutoff, double dtSeconds) {
  const double tau = 1.0 / (2 * std::numbers::pi * cutoff);
  return 1.0 / (1.0 + tau / dtSeconds);
}
}  // namespace

double OneEuroFilter::filter(double value, Millis at) {
  if (!_value) {
    _value = value;
    _derivative = 0;
    _last = at;
    return value;
  }
  // Two samples at one instant: the later one is taken as if a millisecond had passed.
  const double dt = std::max<Millis>(1, at - _last) / 1000.0;
  _last = at;
  const double rawDerivative = (value - *_value) / dt;
  // The speed is smoothed first, so that jitter alone does not raise the cutoff much.
  _derivative += alpha(kDerivativeCutoff, dt) * (rawDerivative - _derivative);
  const double cutoff = kMinCutoff + kBeta * std::fabs(_derivative);
  *_value += alpha(cutoff, dt) * (value - *_value);
  return *_value;
}

std::vector<Landmark> HandLandmarkSmoother::smooth(const std::vector<Landmark>& landmarks, Millis at) {
  std::vector<Landmark> out = landmarks;
  // Points beyond kLandmarks pass through unfiltered.
  for (std::size_t i = 0; i < out.size() && i < kLandmarks; ++i) {
    out[i].x = _slots[i][0].filter(out[i].x, at);
    out[i].y = _slots[i][1].filter(out[i].y, at);
  }
  return out;
}

void HandLandmarkSmoother::reset() {
  for (auto& slot : _slots) {
    for (auto& f : slot) f.reset();
  }
}

bool HandLandmarkSmoother::isEmpty() const {
  for (const auto& slot : _slots) {
    for (const auto& f : slot) {
      if (!f.isEmpty()) return false;
    }
  }
  return true;
}

CorvaneHandPose FrameLandmarkSmoother::smooth(const CorvaneHandPose& sample, Millis at) {
  CorvaneHandPose out = sample;
  // Any handedness other than left uses the right hand's filters.
  auto& hand = sample.handedness == Handedness::left ? _left : _right;
  out.landmarks = hand.smooth(sample.landmarks, at);
  return out;
}

}  // namespace corvane
