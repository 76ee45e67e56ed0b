/*
 * Averages feature vectors, measures distances between them and rates how steady a recording is.
 * analyzeRecording uses the other functions twice over: a first mean exposes the outliers, then a
 * second mean over the remaining samples yields the distances and scores. Optional values take
 * part only where they are present.
 */
#include "app/vision/pose_similarity.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Ten base values, then optional groups of 4, 4 and 1, giving 10, 14, 18 or 19. The richest case
// is tested first.
std::size_t listLength(const HandPoseFeatures& f) {
  return f.hasAllExtras() ? 19 : f.hasGroupsAB() ? 18 : f.hasGroupA() ? 14 : 10;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

std::optional<HandPoseFeatures> PoseFeatureExtractor::averageFeatures(const std::vector<HandPoseFeatures>& samples) {
  if (samples.empty()) return std::nullopt;
  std::size_t n = 10;
  for (const auto& s : samples) n = std::max(n, listLength(s));
  std::vector<double> sums(n, 0.0);
  std::vector<int> counts(n, 0);
  for (const auto& s : samples) {
    const auto values = s.toList();
    for (std::size_t k = 0; k < values.size() && k < n; ++k) {
      sums[k] += values[k];
      ++counts[k];
    }
  }
  // With one sample of 14 values and one of 10, positions 0 to 9 are divided by 2 and positions 10
  // to 13 by 1.
  for (std::size_t k = 0; k < n; ++k) sums[k] /= counts[k];
  return HandPoseFeatures::fromList(sums);
}

std::optional<BodyPoseFeatures> PoseFeatureExtractor::averageBodyFeatures(const std::vector<BodyPoseFeatures>& samples) {
  if (samples.empty()) return std::nullopt;
  BodyPoseFeatures mean;
  for (const auto& s : samples) {
    for (std::size_t k = 0; k < mean.body.size(); ++k) mean.body[k] += s.body[k];
  }
  for (auto& v : mean.body) v /= static_cast<double>(samples.size());
  return mean;
}

double PoseSafetyValidator::featureDistance(const HandPoseFeatures& a, const HandPoseFeatures& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.base.size(); ++i) s += (a.base[i] - b.base[i]) * (a.base[i] - b.base[i]);
  auto addExtras = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const double d = *a.extra[i] - *b.extra[i];
      s += kOptionalWeight * d * d;
    }
  };
  // The groups are nested, and these checks must come before addExtras, which dereferences the
  // optional values. A difference of 0.5 in one extra adds 0.16 * 0.25 = 0.04 to the sum, a
  // distance of 0.2 if nothing else differs.
  if (a.hasGroupA() && b.hasGroupA()) {
    addExtras(0, 4);
    if (a.hasGroupsAB() && b.hasGroupsAB()) {
      addExtras(4, 8);
      if (a.hasAllExtras() && b.hasAllExtras()) addExtras(8, 9);
    }
  }
  return std::sqrt(s);
}

double PoseSafetyValidator::bodyDistance(const BodyPoseFeatures& a, const BodyPoseFeatures& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.body.size(); ++i) s += (a.body[i] - b.body[i]) * (a.body[i] - b.body[i]);
  return std::sqrt(s);
}

double PoseSafetyValidator::extraDeviationMean(const std::vector<double>& deviations) {
  // Without extras the mean is 0, which gives a full spatial score. With 14 deviations the last
  // four are averaged.
  if (deviations.size() <= kBaseLength) return 0;
  double sum = 0;
  for (std::size_t k = kBaseLength; k < deviations.size(); ++k) sum += deviations[k];
  return sum / static_cast<double>(deviations.size() - kBaseLength);
}

PoseRecordingQualityReport PoseSafetyValidator::analyzeRecording(const std::vector<HandPoseFeatures>& samples) {
  // Returned when nothing can be rated: zero scores and infinite distances, not a perfect-looking
  // zero distance.
  const PoseRecordingQualityReport empty;
  if (samples.empty()) return empty;
  const auto m = *PoseFeatureExtractor::averageFeatures(samples);

  std::vector<double> distances;
  distances.reserve(samples.size());
  for (const auto& s : samples) distances.push_back(featureDistance(s, m));
  // Sorted as a copy because distances must keep the order of samples for the inlier loop. For an
  // even count the upper middle is taken: index 2 of four.
  auto sorted = distances;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  // A median of 0.1 gives a cut of 0.29. A median of 0.05 gives 0.165, raised to 0.2 so that a
  // very steady recording does not lose samples over tiny differences.
  double cut = median * kOutlierFactor + kOutlierOffset;
  if (cut < kSmallestCut) cut = kSmallestCut;

  std::vector<HandPoseFeatures> inliers;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A NaN distance or cut compares false and so never qualifies.
    if (distances[i] <= cut) inliers.push_back(samples[i]);
  }
  if (inliers.empty()) return empty;

  // Averaged again so that the outliers no longer pull the mean.
  const auto m2 = *PoseFeatureExtractor::averageFeatures(inliers);
  double sum = 0;
  double maxDistance = 0;
  for (const auto& s : inliers) {
    const double e = featureDistance(s, m2);
    sum += e;
    maxDistance = std::max(maxDistance, e);
  }
  const double meanDistance = sum / static_cast<double>(inliers.size());

  // Each deviation is taken over the inliers that carry the value, like the mean.
  const auto mean = m2.toList();
  std::vector<double> deviations(mean.size(), 0.0);
  std::vector<int> counts(mean.size(), 0);
  for (const auto& s : inliers) {
    const auto values = s.toList();
    for (std::size_t k = 0; k < values.size() && k < mean.size(); ++k) {
      deviations[k] += (values[k] - mean[k]) * (values[k] - mean[k]);
      ++counts[k];
    }
  }
  for (std::size_t k = 0; k < mean.size(); ++k) deviations[k] = std::sqrt(deviations[k] / counts[k]);

  PoseRecordingQualityReport report;
  report.sampleCount = static_cast<int>(inliers.size());
  report.meanFeatures = m2;
  report.meanDistance = meanDistance;
  report.maxDistance = maxDistance;
  // A mean distance of 0.04 scores 1 - 0.04 / 0.16 = 0.75; from 0.16 upwards the score is 0.
  report.consistencyScore = clamp01(1 - meanDistance / kConsistencyScale);
  report.spatialStabilityScore = clamp01(1 - extraDeviationMean(deviations) / kSpatialScale);
  return report;
}

}  // namespace corvane
