/*
 * Checks how failures compare and how Result carries them. A failure is wrapped in Failure and
 * held in a Result, and the tests then look at it through equality, toString and map to see that
 * its class, message and identity are kept.
 */
#include "app/models/result.h"

#include <gtest/gtest.h>

#include "app/models/app_failure.h"

using namespace corvane;

TEST(AppFailure, EqualityIsByClassAndMessage) {
  EXPECT_EQ(AudioPlaybackFailure("x"), AudioPlaybackFailure("x"));
  EXPECT_NE(AudioPlaybackFailure("x"), AudioPlaybackFailure("y"));
  // The message is the same on both sides, so only the class can make them differ.
  EXPECT_NE(AudioPlaybackFailure("x"), AudioFailure("x"));
  EXPECT_NE(AudioFailure("x"), AppFailure("x"));
  EXPECT_EQ(AudioPlaybackFailure::fromError("device lost").message(), "Falha na reprodução: device lost");
}

TEST(Result, PlaybackOutcomes) {
  const Result<void> ok = Success<>{};
  const Result<void> alsoOk = Success<>{};
  const Result<void> failed = Failure<>(AudioPlaybackFailure("Falha na reprodução: boom"));
  const Result<void> sameFailure = Failure<>(AudioPlaybackFailure("Falha na reprodução: boom"));
  // This has the same text as the playback failures above, so the inequality below rests on the
  // class alone.
  const Result<void> audioFailure = Failure<>(AudioFailure("Falha na reprodução: boom"));

  EXPECT_TRUE(ok.isSuccess());
  EXPECT_TRUE(failed.isFailure());
  EXPECT_EQ(ok, alsoOk);
  EXPECT_EQ(failed, sameFailure);
  EXPECT_NE(failed, audioFailure);
  EXPECT_NE(ok, failed);
  // The derived class survives being held as an AppFailure.
  EXPECT_EQ(failed.failure().className(), "AudioPlaybackFailure");
  EXPECT_EQ(ok.toString(), "Success()");
  EXPECT_EQ(failed.toString(), "Failure(AudioPlaybackFailure(Falha na reprodução: boom))");
}

TEST(Result, MapPassesTheSameFailureOn) {
  const Result<void> failed = Failure<>(AudioPlaybackFailure("boom"));
  const auto mapped = failed.map<int>([] { return 1; });
  ASSERT_TRUE(mapped.isFailure());
  // Comparing shared() shows that map hands on the same failure object, not an equal copy, and
  // that the result type may change from void to int.
  EXPECT_EQ(mapped.asFailure().shared(), failed.asFailure().shared());

  const Result<int> value = Success<int>(20);
  // The function runs on the held value and may change its type: 20 becomes the text "40".
  const auto doubled = value.map<std::string>([](int v) { return std::to_string(v * 2); });
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled.value(), "40");
  EXPECT_EQ(value.toString(), "Success(20)");
  EXPECT_EQ(value, Result<int>(Success<int>(20)));
  EXPECT_NE(value, Result<int>(Success<int>(21)));
}
