#pragma once

#include <cstddef>
#include <vector>

namespace corvane::assets {

// Equal-power gains for a pan position in [-1, 1]; computed once per voice, not per sample.
struct Pan {
  double left = 0.0;
  double right = 0.0;
  static Pan at(double position);
};

// Synthesis works in double precision, one vector per channel; only the writers quantise.
struct StereoBuffer {
  std::vector<double> left;
  std::vector<double> right;

  explicit StereoBuffer(size_t frames = 0) : left(frames, 0.0), right(frames, 0.0) {}
  size_t frames() const { return left.size(); }

  void addPanned(size_t frame, double sample, const Pan& pan) {
    left[frame] += sample * pan.left;
    right[frame] += sample * pan.right;
  }
  void add(const StereoBuffer& other) {
    for (size_t i = 0; i < frames() && i < other.frames(); ++i) {
      left[i] += other.left[i];
      right[i] += other.right[i];
    }
  }
};

}  // namespace corvane::assets
