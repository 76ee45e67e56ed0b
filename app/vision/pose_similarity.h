#pragma once

#include <limits>
#include <optional>
#include <vector>

#include "app/vision/pose_features.h"

namespace corvane {

// The result of analysing the samples of one recording.
struct PoseRecordingQualityReport {
  int sampleCount = 0;
  std::optional<HandPoseFeatures> meanFeatures;
  double meanDistance = std::numeric_limits<double>::infinity();
  double maxDistance = std::numeric_limits<double>::infinity();
  double consistencyScore = 0;
  double spatialStabilityScore = 0;
};

// Mean shapes of sets of samples.
class PoseFeatureExtractor {
 public:
  // The mean with the groups of the richest sample. Each value is averaged over the samples
  // that carry it, so a sample without an optional group is never read past its end and a
  // poorer sample does not drag a richer group's mean towards zero.
  static std::optional<HandPoseFeatures> averageFeatures(const std::vector<HandPoseFeatures>& samples);
  // Sums divided by the count: recordings of different lengths give comparable means.
  static std::optional<BodyPoseFeatures> averageBodyFeatures(const std::vector<BodyPoseFeatures>& samples);
};

// Distances between hand shapes and the analysis of one recording.
class PoseSafetyValidator {
 public:
  static constexpr double kOptionalWeight = 0.16;
  static constexpr double kOutlierFactor = 2.5;
  static constexpr double kOutlierOffset = 0.04;
  static constexpr double kSmallestCut = 0.2;
  static constexpr double kConsistencyScale = 0.16;
  static constexpr double kSpatialScale = 0.2;
  static constexpr std::size_t kBaseLength = 10;

  // Compares what both vectors carry: optional groups count only when both have them.
  static double featureDistance(const HandPoseFeatures& a, const HandPoseFeatures& b);
  // Euclidean distance of the twelve body values.
  static double bodyDistance(const BodyPoseFeatures& a, const BodyPoseFeatures& b);
  static double extraDeviationMean(const std::vector<double>& deviations);
  static PoseRecordingQualityReport analyzeRecording(const std::vector<HandPoseFeatures>& samples);
};

}  // namespace corvane
