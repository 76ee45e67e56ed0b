/*
 * Checks the distance, averaging and recording-analysis arithmetic for hand and body features
 * against hand-computed values. Shapes come from handShape, some of them altered in their optional
 * extra values, and go straight into static functions, so the tests share no state and may run in
 * any order. Most expectations rest on two rules: base differences count in full and extra ones
 * with weight 0.16 on the square, and an extra group counts only where both sides carry it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/vision/pose_similarity.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane {
namespace {

using testing::handShape;
using V = PoseSafetyValidator;

struct DistanceCase {
  const char* name;
  HandPoseFeatures a;
  HandPoseFeatures b;
  double expected;
};

// Changes one extra, which isolates its weight: a difference of 0.5 gives sqrt(0.16 * 0.25) = 0.2.
HandPoseFeatures withExtra0(double v) {
  auto f = handShape(0, true);
  f.extra[0] = v;
  return f;
}

HandPoseFeatures allExtras(double v) {
  auto f = handShape(0);
  for (auto& e : f.extra) e = v;
  return f;
}

TEST(FeatureDistance, Table) {
  const DistanceCase cases[] = {
      {"equal", handShape(0.3, true), handShape(0.3, true), 0.0},
      {"oneBaseValue", [] { auto f = handShape(0); f.base[3] = 0.5; return f; }(), handShape(0), 0.5},
      {"extra0 by 0.5", withExtra0(0.5), withExtra0(0.0), 0.2},
      {"group A only on one side", [] { auto f = handShape(0, true); f.extra[0] = 9; return f; }(), handShape(0), 0.0},
      {"all groups", allExtras(1), allExtras(0), std::sqrt(0.16 * 9)},
      {"C only counts with both", allExtras(1), [] { auto f = allExtras(0); f.extra[8].reset(); return f; }(),
       std::sqrt(0.16 * 8)},
  };
  // Both argument orders are tried because a group may be missing on either side. A group that one
  // side lacks adds nothing, so even the value 9 against no value leaves the distance at 0.
  for (const auto& c : cases) {
    EXPECT_NEAR(V::featureDistance(c.a, c.b), c.expected, 1e-12) << c.name;
    EXPECT_NEAR(V::featureDistance(c.b, c.a), c.expected, 1e-12) << c.name << " (symmetric)";
  }
}

TEST(AverageFeatures, MixedGroupsAverageEachValueOverTheSamplesThatCarryIt) {
  auto rich = handShape(1.0, true);
  auto poor = handShape(0.0);
  auto mean = PoseFeatureExtractor::averageFeatures({rich, poor});
  ASSERT_TRUE(mean && mean->hasGroupA());
  EXPECT_DOUBLE_EQ(mean->base[0], 0.5);
  EXPECT_DOUBLE_EQ(*mean->extra[0], 1.0);  // not halved by the sample without the group
  EXPECT_FALSE(PoseFeatureExtractor::averageFeatures({}));
}

TEST(AverageBodyFeatures, SumsAreDividedByTheCount) {
  BodyPoseFeatures a, b, c;
  a.body.fill(1);
  b.body.fill(2);
  c.body.fill(6);
  auto two = PoseFeatureExtractor::averageBodyFeatures({a, b});
  auto three = PoseFeatureExtractor::averageBodyFeatures({a, b, c});
  EXPECT_DOUBLE_EQ(two->body[11], 1.5);
  EXPECT_DOUBLE_EQ(three->body[0], 3.0);
  // The mean of 1, 2 and 6 is 3, which is 3 away from c in each of the 12 values, hence 12 * 9
  // under the root.
  EXPECT_NEAR(V::bodyDistance(*three, c), std::sqrt(12 * 9.0), 1e-12);
}

TEST(AnalyzeRecording, OneSampleIsPerfect) {
  auto r = V::analyzeRecording({handShape(0.4, true)});
  EXPECT_EQ(r.sampleCount, 1);
  EXPECT_EQ(r.meanDistance, 0);
  EXPECT_EQ(r.maxDistance, 0);
  EXPECT_EQ(r.consistencyScore, 1);
  EXPECT_EQ(r.spatialStabilityScore, 1);
}

TEST(AnalyzeRecording, EmptyGivesTheEmptyReport) {
  auto r = V::analyzeRecording({});
  EXPECT_EQ(r.sampleCount, 0);
  EXPECT_FALSE(r.meanFeatures);
  EXPECT_TRUE(std::isinf(r.meanDistance));
  EXPECT_EQ(r.consistencyScore, 0);
}

TEST(AnalyzeRecording, FarSampleIsDroppedAsOutlier) {
  std::vector<HandPoseFeatures> samples;
  for (int i = 0; i < 10; ++i) samples.push_back(handShape(0.5 + 0.001 * i));
  // If this sample stayed in, the mean would be about 0.731 instead of 0.5045, so the mean must be
  // taken again from the ten samples kept.
  samples.push_back(handShape(3.0));
  auto r = V::analyzeRecording(samples);
  EXPECT_EQ(r.sampleCount, 10);
  EXPECT_NEAR(r.meanFeatures->base[0], 0.5045, 1e-9);
}

TEST(AnalyzeRecording, TwoSamplesAreBothInliers) {
  auto r = V::analyzeRecording({handShape(0.0), handShape(0.1)});
  EXPECT_EQ(r.sampleCount, 2);
}

TEST(AnalyzeRecording, ScoresFromDistanceAndDeviation) {
  // Base values differ by ±0.08/sqrt(10) each around the mean: every distance is 0.08.
  const double d = 0.08 / std::sqrt(10.0);
  auto a = handShape(0.5 + d, true);
  auto b = handShape(0.5 - d, true);
  for (int i = 0; i < 4; ++i) {
    a.extra[i] = 0.6;
    b.extra[i] = 0.4;
  }
  // The extras add 0.16 * 4 * 0.01 = 0.0064 under the root; scores are checked with that.
  auto r = V::analyzeRecording({a, b});
  // e is about 0.1131, so the consistency score is 1 - 0.1131 / 0.16, about 0.293.
  const double e = std::sqrt(0.08 * 0.08 + 0.0064);
  EXPECT_NEAR(r.meanDistance, e, 1e-12);
  EXPECT_NEAR(r.consistencyScore, 1 - e / 0.16, 1e-12);
  EXPECT_NEAR(r.spatialStabilityScore, 0.5, 1e-12);  // deviation 0.1 on every extra
}

TEST(AnalyzeRecording, MixedGroupsNeverReadPastTheShorterSample) {
  auto r = V::analyzeRecording({handShape(0.2, true), handShape(0.2), handShape(0.2, true)});
  EXPECT_EQ(r.sampleCount, 3);
  EXPECT_TRUE(r.meanFeatures->hasGroupA());
  EXPECT_EQ(r.spatialStabilityScore, 1);
}

TEST(ExtraDeviationMean, OnlyValuesBeyondTheBase) {
  EXPECT_EQ(V::extraDeviationMean(std::vector<double>(10, 5.0)), 0);
  std::vector<double> d(14, 9.0);
  // The first ten entries belong to the base and are skipped. Counting them would give about 6.46
  // here instead of 0.1.
  d[10] = d[11] = d[12] = d[13] = 0.1;
  EXPECT_NEAR(V::extraDeviationMean(d), 0.1, 1e-12);
}

}  // namespace
}  // namespace corvane
