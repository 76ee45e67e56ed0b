// How playbacks end: end points, fades into them, counted and endless loops, the end
// fallback, natural ends. Each runs against a voice that cuts the region itself (our mixer)
// and one that ignores it, since the engine must end cues right with either.
#include <gtest/gtest.h>

#include "tests/audio/engine_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// Starts cues with end points, fades and loops, then measures in virtual time when their completed
// event arrives. The constructor picks the kind of voice before a cue can start. An end point can
// be noticed through position reports or, failing those, by a fallback timer that falls due 500 ms
// after the expected end. The fallback tests stop the reports or shift the sound against that
// timer by pausing and seeking, to show that it neither ends a cue early nor forgets it. The last
// tests cut fades with a pause and check that the cue can still be heard and still ends.
class EngineEnds : public EngineFixture, public ::testing::WithParamInterface<bool> {
 protected:
  EngineEnds() { plugin->world.enforceRegion = GetParam(); }

  PlayOptions cue(const std::string& path) {
    PlayOptions o;
    o.path = path;
    return o;
  }
  // Advances in small steps until `id` completes; the time it took, or -1.
  Millis untilCompleted(const std::string& id, Millis limit) {
    // The time is measured from this call, not from the start of the cue, and is accurate to one
    // 10 ms step.
    const Millis start = loop.now();
    while (loop.now() - start < limit) {
      if (count(EngineEventType::completed, id) > 0) return loop.now() - start;
      loop.advance(10);
    }
    // The last step may both reach the limit and complete the cue, so the events are looked at
    // once more before giving up.
    return count(EngineEventType::completed, id) > 0 ? loop.now() - start : -1;
  }
};

}  // namespace

TEST_P(EngineEnds, AnEndPointEndsAndReleasesTheCueWithItsPlaybackId) {
  PlayOptions o = cue(sound("a.wav", 10));
  o.endAt = 2.0;
  ASSERT_TRUE(play("a", o).ok);
  // Kept before the end, because the completed event has to carry the id of the same playback.
  const auto playingId = last(EngineEventType::playing, "a")->extra;
  const Millis took = untilCompleted("a", 3000);
  EXPECT_GE(took, 2000);
  EXPECT_LE(took, 2060);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 1);
  EXPECT_EQ(last(EngineEventType::completed, "a")->extra, playingId);
  // Reaching an end point releases the player, unlike a natural end, which keeps it.
  EXPECT_EQ(engine->playerCount(), 0u);
  loop.advance(3000);  // the fallback has nothing left to end
  EXPECT_EQ(count(EngineEventType::completed, "a"), 1);
}

TEST_P(EngineEnds, AFadeOutLeadsIntoTheEndPoint) {
  PlayOptions o = cue(sound("a.wav", 10));
  o.endAt = 3.0;
  o.fadeOut = 1.0;
  ASSERT_TRUE(play("a", o).ok);
  auto& r = plugin->last();
  // The fade starts at endAt - fadeOut = 2.0 s, so 10 ms before that the level is still full. At
  // 2510 ms the fade is about half done, near 0.5.
  loop.advance(1990);
  EXPECT_DOUBLE_EQ(r.volume(), 1.0);
  loop.advance(520);
  EXPECT_LT(r.volume(), 0.6);
  EXPECT_GT(r.volume(), 0.0);
  const Millis took = untilCompleted("a", 2000);
  // These bounds use the clock, since `took` counts only from 2510 ms. `took` merely shows that
  // the wait did not time out with -1.
  EXPECT_GE(loop.now(), 2990);
  EXPECT_LE(loop.now(), 3100);
  EXPECT_GE(took, 0);
  EXPECT_EQ(r.volume(), 0.0);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 1);
}

TEST_P(EngineEnds, ACountedLoopPlaysItsPassesThenCompletesOnce) {
  PlayOptions o = cue(sound("a.wav", 10));
  o.loop = true;
  o.loopCount = 3;
  o.startAt = 0.5;
  o.endAt = 1.5;
  ASSERT_TRUE(play("a", o).ok);
  EXPECT_EQ(engine->loopsLeft("a"), std::optional<int>(3));
  // A counted loop leaves the player in stop mode; loop mode is for endless loops, which have no
  // last pass.
  EXPECT_EQ(plugin->last().live->releaseMode(), ReleaseMode::stop);
  // Each pass runs from 0.5 to 1.5 s and lasts one second. At 1.1 s one pass is done and two are
  // left; at 2.9 s the third is still playing, and the end is due at 3.0 s.
  loop.advance(1100);
  EXPECT_EQ(engine->loopsLeft("a"), std::optional<int>(2));
  loop.advance(1800);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 0);
  const Millis took = untilCompleted("a", 500);
  EXPECT_GE(took, 0);
  EXPECT_LE(loop.now(), 3100);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 1);
  EXPECT_EQ(count(EngineEventType::error, "a"), 0);
}

TEST_P(EngineEnds, FinishLoopLetsOnlyTheCurrentPassOfACountedLoopEnd) {
  PlayOptions o = cue(sound("a.wav", 10));
  o.loop = true;
  o.loopCount = 4;
  o.endAt = 1.0;
  ASSERT_TRUE(play("a", o).ok);
  // In the middle of the second pass, so three are left, counting the one now playing.
  loop.advance(1500);
  EXPECT_EQ(engine->loopsLeft("a"), std::optional<int>(3));
  const auto r = await(engine->finishLoop("a"));
  EXPECT_EQ(r.value, std::optional<bool>(true));
  // Only the current pass remains. It has 500 ms to run, which the bounds below surround.
  EXPECT_EQ(engine->loopsLeft("a"), std::optional<int>(1));
  const Millis took = untilCompleted("a", 2000);
  EXPECT_GE(took, 450);
  EXPECT_LE(took, 600);
}

TEST_P(EngineEnds, AnEndlessLoopRunsUntilFinishLoopThenEndsAtTheEndOfTheFile) {
  PlayOptions o = cue(sound("a.wav", 3));
  o.loop = true;
  // A count of 0 means endless, just as a negative one does.
  o.loopCount = 0;
  o.endAt = 2.0;
  ASSERT_TRUE(play("a", o).ok);
  EXPECT_EQ(plugin->last().live->releaseMode(), ReleaseMode::loop);
  loop.advance(10'000);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 0);
  EXPECT_LT(plugin->last().live->position(), 2'040'000);  // never past the end point for long
  EXPECT_EQ(await(engine->finishLoop("a")).value, std::optional<bool>(true));
  // Read after finishLoop() so that the remaining time can be worked out from it. The end point at
  // 2 s no longer holds, and the sound plays on to the 3 s end of the file: from a position of 0.1
  // s that takes about 2900 ms.
  const Micros at = plugin->last().live->position();
  const Millis took = untilCompleted("a", 4000);
  EXPECT_GE(took, (3'000'000 - at) / 1000 - 30);
  EXPECT_LE(took, (3'000'000 - at) / 1000 + 60);
  // A natural end keeps the player, no longer preloaded.
  EXPECT_EQ(engine->playerCount(), 1u);
  EXPECT_FALSE(engine->isPreloaded("a"));

  EXPECT_EQ(await(engine->finishLoop("a")).value, std::optional<bool>(false));  // not playing
}

TEST_P(EngineEnds, WithoutEndPointTheSoundEndsNaturallyAndKeepsItsPlayer) {
  ASSERT_TRUE(play("a", cue(sound("a.wav", 1.5))).ok);
  // The fallback timer is tied to an end point; without one the player's own completion is enough.
  EXPECT_FALSE(engine->hasEndFallback("a"));
  const auto playingId = last(EngineEventType::playing, "a")->extra;
  const Millis took = untilCompleted("a", 2000);
  EXPECT_GE(took, 1500);
  EXPECT_LE(took, 1560);
  EXPECT_EQ(last(EngineEventType::completed, "a")->extra, playingId);
  EXPECT_EQ(engine->playerCount(), 1u);
  EXPECT_FALSE(engine->isPreloaded("a"));
  EXPECT_FALSE(engine->isPlaying("a"));

  // Played again, the kept player starts from the top and ends once more.
  ASSERT_TRUE(play("a", {}).ok);
  // 1490 and 1560 ms lie on either side of the 1.5 s length. A player that had not gone back to
  // the start would complete too early.
  loop.advance(1490);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 1);
  loop.advance(70);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 2);
}

INSTANTIATE_TEST_SUITE_P(Voices, EngineEnds, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "RegionVoice" : "PlainVoice"; });

// --- the end fallback, with a plain voice so that only the engine ends the cue ---

namespace {

class EngineFallback : public EngineFixture {
 protected:
  EngineFallback() { plugin->world.enforceRegion = false; }
  // Both the limit and the result are absolute clock times here, unlike in untilCompleted; -1
  // again means that the cue never completed.
  Millis completedAt(const std::string& id, Millis limit) {
    while (loop.now() < limit) {
      if (count(EngineEventType::completed, id) > 0) return loop.now();
      loop.advance(10);
    }
    return count(EngineEventType::completed, id) > 0 ? loop.now() : -1;
  }
  PlayOptions endingAt(double endAt) {
    PlayOptions o;
    // The file is far longer than the end points used, so a natural end cannot pass for the
    // fallback's work.
    o.path = sound("a.wav", 10);
    o.endAt = endAt;
    return o;
  }
};

}  // namespace

TEST_F(EngineFallback, EndsTheCueWhenPositionReportsStop) {
  // Off before the start, so the engine never gets a position and the timer alone can end the cue.
  // It is due at 2.0 s plus 500 ms, between the two advances below.
  plugin->world.positionEvents = false;
  ASSERT_TRUE(play("a", endingAt(2.0)).ok);
  EXPECT_TRUE(engine->hasEndFallback("a"));
  loop.advance(2490);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 0);
  loop.advance(20);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 1);
  EXPECT_EQ(engine->playerCount(), 0u);
}

TEST_F(EngineFallback, DoesNotEndACueEarlyAfterAPauseAndResume) {
  ASSERT_TRUE(play("a", endingAt(3.0)).ok);
  loop.advance(1000);
  awaitVoid(engine->pause("a"));
  loop.advance(2000);
  awaitVoid(engine->togglePause("a"));
  // The timer armed at the start falls due at 3.5 s with the sound at 1.5 s.
  const Millis at = completedAt("a", 8000);
  // One second played, two paused, two still to play: the end belongs at 5 s, not at the timer's
  // 3.5 s.
  EXPECT_GE(at, 4990);
  EXPECT_LE(at, 5060);
}

TEST_F(EngineFallback, DoesNotEndACueEarlyAfterASeekBack) {
  ASSERT_TRUE(play("a", endingAt(3.0)).ok);
  loop.advance(2000);
  // At 2 s the sound goes back to the top and needs its full 3 s again, so the end moves to 5 s.
  awaitVoid(engine->seek("a", 0));
  const Millis at = completedAt("a", 8000);
  EXPECT_GE(at, 4990);
  EXPECT_LE(at, 5060);
}

TEST_F(EngineFallback, StillEndsWhenReportsStopAfterARearm) {
  ASSERT_TRUE(play("a", endingAt(3.0)).ok);
  loop.advance(1000);
  awaitVoid(engine->pause("a"));
  loop.advance(2000);
  awaitVoid(engine->togglePause("a"));
  loop.advance(100);
  plugin->world.positionEvents = false;  // the reports die after the resume
  const Millis at = completedAt("a", 10'000);
  EXPECT_GT(at, 0);
  // With the two-second pause the true end is 5.0 s, and the fallback margin makes it 5.5 s. The
  // rest is tolerance.
  EXPECT_LE(at, 5700);
}

TEST_F(EngineFallback, RearmsAFullWindowWhileTheCueIsPaused) {
  ASSERT_TRUE(play("a", endingAt(3.0)).ok);
  // Only 100 ms are left to play. However long the pause, those 100 ms must remain after the
  // resume, with the timer still armed.
  loop.advance(2900);
  awaitVoid(engine->pause("a"));
  loop.advance(10'000);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 0);
  EXPECT_TRUE(engine->hasEndFallback("a"));
  awaitVoid(engine->togglePause("a"));
  const Millis resumedAt = loop.now();
  const Millis at = completedAt("a", resumedAt + 1000);
  EXPECT_GE(at - resumedAt, 90);
  EXPECT_LE(at - resumedAt, 160);
}

// --- faults a cut fade could leave behind ---

TEST_F(EngineFixture, APlayAfterACutStopFadeIsAudibleThroughGainChangesAndReportsItsEnd) {
  PlayOptions o;
  o.path = sound("a.wav", 6);
  ASSERT_TRUE(play("a", o).ok);
  auto& r = plugin->last();
  awaitVoid(engine->stop("a", 2.0));
  loop.advance(1000);
  awaitVoid(engine->pause("a"));  // cuts the stop's fade: silent, paused, still loaded
  EXPECT_EQ(r.volume(), 0.0);
  EXPECT_EQ(count(EngineEventType::stopped, "a"), 0);
  EXPECT_EQ(engine->playerCount(), 1u);

  ASSERT_TRUE(play("a", {}).ok);
  // The new play has to undo the silence left by the cut fade. The gain change below shows that
  // the fade factor itself is back at 1, since any gain times 0 would stay silent.
  EXPECT_DOUBLE_EQ(r.volume(), 1.0);
  awaitVoid(engine->setGain("a", 0.5, 0));
  EXPECT_DOUBLE_EQ(r.volume(), 0.5);
  // One second was heard before the pause, so 5 s of the 6 s file remain. 5200 ms is enough only
  // because play() continues from there.
  loop.advance(5200);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 1);
}

TEST_F(EngineFixture, APauseDuringTheFadeIntoTheEndStillLetsTheCueEnd) {
  // This fixture does not choose a voice, so the plain one is set here, leaving the end point to
  // the engine.
  plugin->world.enforceRegion = false;
  PlayOptions o;
  o.path = sound("a.wav", 10);
  o.endAt = 3.0;
  o.fadeOut = 1.0;
  ASSERT_TRUE(play("a", o).ok);
  // Half-way through the fade that runs from 2.0 to 3.0 s, with 500 ms of sound left before the
  // end point.
  loop.advance(2500);
  awaitVoid(engine->pause("a"));
  loop.advance(1000);
  awaitVoid(engine->togglePause("a"));
  // Silent after the cut, it runs its fade again from silence and ends.
  loop.advance(1100);
  EXPECT_EQ(count(EngineEventType::completed, "a"), 1);
  EXPECT_FALSE(engine->isPlaying("a"));
}
