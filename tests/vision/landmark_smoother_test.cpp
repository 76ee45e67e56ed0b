/*
 * Feeds timed samples, in milliseconds, through a single-value filter and through the smoother
 * that applies such filtering to hand landmarks. Both keep history between calls, so each test is
 * one sequence in which later results depend on the samples before them.
 */
#include <gtest/gtest.h>

#include "app/vision/landmark_smoother.h"

namespace corvane {
namespace {

TEST(OneEuroFilter, SteadySignalPassesAndAJumpIsDamped) {
  OneEuroFilter f;
  EXPECT_DOUBLE_EQ(f.filter(0.5, 0), 0.5);
  EXPECT_DOUBLE_EQ(f.filter(0.5, 33), 0.5);
  const double after = f.filter(0.9, 66);
  EXPECT_GT(after, 0.5);
  EXPECT_LT(after, 0.9);
  double v = after;
  // The input stays at 0.9 until 2970 ms, long enough for the output to settle.
  for (Millis t = 99; t < 3000; t += 33) v = f.filter(0.9, t);
  EXPECT_NEAR(v, 0.9, 1e-3);
  f.reset();
  EXPECT_TRUE(f.isEmpty());
  EXPECT_DOUBLE_EQ(f.filter(0.1, 4000), 0.1);
}

TEST(FrameLandmarkSmoother, EachHandHasItsOwnHistoryAndResetEmptiesBoth) {
  FrameLandmarkSmoother smoother;
  CorvaneHandPose right;
  right.handedness = Handedness::right;
  right.landmarks.assign(21, Landmark{0.2, 0.2, 0});
  CorvaneHandPose left = right;
  left.handedness = Handedness::left;
  left.landmarks.assign(21, Landmark{0.8, 0.8, 0});
  smoother.smooth(right, 0);
  // The left hand's first sample is its own, not pulled towards the right hand.
  EXPECT_DOUBLE_EQ(smoother.smooth(left, 33).landmarks[0].x, 0.8);
  EXPECT_FALSE(smoother.isEmpty());
  smoother.reset();
  EXPECT_TRUE(smoother.isEmpty());
}

}  // namespace
}  // namespace corvane
