#pragma once

#include <array>
#include <optional>
#include <vector>

namespace corvane {

// The hand-shape vector: ten base values and three optional groups of extras
// (A = extra0..3, B = extra4..7, C = extra8). A group counts only with the groups before it.
struct HandPoseFeatures {
  std::array<double, 10> base{};
  std::array<std::optional<double>, 9> extra{};

  bool hasGroupA() const;
  bool hasGroupsAB() const;
  bool hasAllExtras() const;

  // 10, 14, 18 or 19 values.
  std::vector<double> toList() const;
  // Throws PoseFormatError for fewer than ten values; values beyond the last whole group
  // are ignored.
  static HandPoseFeatures fromList(const std::vector<double>& values);
};

// The body-shape vector: twelve values.
struct BodyPoseFeatures {
  std::array<double, 12> body{};

  std::vector<double> toList() const;
  // Throws PoseFormatError for fewer than twelve values.
  static BodyPoseFeatures fromList(const std::vector<double>& values);
};

}  // namespace corvane
