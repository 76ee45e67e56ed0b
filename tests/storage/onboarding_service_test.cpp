/*
 * Checks that onboarding counts as done only with both the completed flag and the current version
 * in the store, and that a failed write reaches the caller as an OnboardingError.
 */
#include "app/storage/onboarding_service.h"

#include <gtest/gtest.h>

#include "tests/storage/playlist_fixture.h"

using namespace corvane;
using namespace corvane::testing_support;

namespace {

using OnboardingTest = PlaylistFixture;

TEST_F(OnboardingTest, OnlyACompletionOfTheCurrentVersionCounts) {
  OnboardingService onboarding(store);
  EXPECT_FALSE(run(onboarding.isOnboardingCompleted()));
  store->setBool(OnboardingService::kCompletedKey, true);
  EXPECT_FALSE(run(onboarding.isOnboardingCompleted()));  // no version
  store->setInt(OnboardingService::kVersionKey, 1);
  // Version 1 is an earlier completion; marking it again stores 2, which is the one that counts.
  EXPECT_FALSE(run(onboarding.isOnboardingCompleted()));

  run(onboarding.markOnboardingCompleted());
  EXPECT_TRUE(run(onboarding.isOnboardingCompleted()));
  EXPECT_EQ(store->getInt(OnboardingService::kVersionKey), 2);

  EXPECT_FALSE(run(onboarding.coachMarksSeen()));
  run(onboarding.markCoachMarksSeen());
  EXPECT_TRUE(run(onboarding.coachMarksSeen()));

  run(onboarding.reset());
  EXPECT_FALSE(run(onboarding.isOnboardingCompleted()));
  EXPECT_FALSE(run(onboarding.coachMarksSeen()));
  // Reset removes the keys instead of storing false, so the store looks as it did before the first
  // start.
  EXPECT_TRUE(store->keys().empty());
}

TEST_F(OnboardingTest, AFailedWriteReachesTheCaller) {
  OnboardingService onboarding(store);
  // Both calls must throw, or the caller would take a completion for saved that is gone after a
  // restart.
  store->failWrites(true);
  EXPECT_THROW(run(onboarding.markOnboardingCompleted()), OnboardingError);
  EXPECT_THROW(run(onboarding.markCoachMarksSeen()), OnboardingError);
  store->failWrites(false);
}

}  // namespace
