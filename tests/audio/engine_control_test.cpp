// Pause and resume, gain and master volume, seek, forced unload and the queries.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/audio/engine_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// Plays cues on fake players in virtual time and checks each engine call from two sides: the
// events collected by the fixture, and the volumes, seeks and regions recorded by the player.
// cue() writes the sound file and enters its length in the fake world, so it has to run before
// play(). A test keeps a reference to plugin->last() right after starting a cue, because the next
// load makes another player the last one. Time moves only through loop.advance(), which lets the
// tests name the exact millisecond of a fade step.
class EngineControl : public EngineFixture {
 protected:
  PlayOptions cue(const std::string& name, double seconds = 10) {
    PlayOptions o;
    o.path = sound(name, seconds);
    return o;
  }
};

}  // namespace

TEST_F(EngineControl, PauseDuringAFadeInLandsAtFullLevelAndResumesThere) {
  PlayOptions o = cue("a.wav");
  o.fadeIn = 2.0;
  ASSERT_TRUE(play("a", o).ok);
  auto& r = plugin->last();
  loop.advance(500);
  // Ten of the fade's 40 steps have run, so the cosine curve stands at (1 - cos(pi/4)) / 2, about
  // 0.15.
  EXPECT_LT(r.volume(), 0.5);
  awaitVoid(engine->pause("a"));
  EXPECT_DOUBLE_EQ(r.volume(), 1.0);
  EXPECT_FALSE(engine->isRamping("a"));
  EXPECT_FALSE(engine->isPlaying("a"));
  EXPECT_EQ(names().back(), "paused:a");
  EXPECT_TRUE(engine->memoryManager().states().find("a")->isPaused);

  // The number of volume writes is compared as well as the level, and the 2000 ms that follow
  // would cover the whole fade had it been restarted.
  const auto setsBefore = r.volumes.size();
  awaitVoid(engine->togglePause("a"));
  EXPECT_TRUE(engine->isPlaying("a"));
  EXPECT_EQ(last(EngineEventType::playing, "a")->extra, std::optional<std::int64_t>(engine->playbackId("a")));
  loop.advance(2000);
  EXPECT_EQ(r.volumes.size(), setsBefore);  // the cut ramp does not come back
  EXPECT_DOUBLE_EQ(r.volume(), 1.0);
}

TEST_F(EngineControl, PauseAndToggleOnCuesThatAreNotPlaying) {
  preload("a", sound("a.wav", 5));
  awaitVoid(engine->pause("a"));  // loaded, never started: still reported
  EXPECT_EQ(names(), (std::vector<std::string>{"preloaded:a", "paused:a"}));
  // The event goes out, but the state stays unpaused because there was no playback to hold.
  EXPECT_FALSE(engine->memoryManager().states().find("a")->isPaused);
  awaitVoid(engine->pause("nobody"));
  awaitVoid(engine->togglePause("nobody"));
  // Calls for an unknown id add no event; the two counted here both belong to cue a.
  EXPECT_EQ(events.size(), 2u);

  ASSERT_TRUE(play("c", cue("c.wav", 0.5)).ok);
  // 600 ms takes the half-second cue past its natural end, so the toggle meets a completed player
  // and not a playing one.
  loop.advance(600);
  ASSERT_EQ(count(EngineEventType::completed, "c"), 1);
  awaitVoid(engine->togglePause("c"));  // a completed player resumes
  EXPECT_EQ(count(EngineEventType::playing, "c"), 2);
  EXPECT_TRUE(engine->isPlaying("c"));

  // The cue is playing again, so this toggle takes the pause branch. The refusal has to come back
  // as an error event, since awaitVoid fails the test if the task throws.
  plugin->world.failures["pause"] = "refused";
  awaitVoid(engine->togglePause("c"));
  EXPECT_EQ(last(EngineEventType::error, "c")->message, "PausePlay: refused");
}

TEST_F(EngineControl, GainIsClampedAndFadesInCosineSteps) {
  ASSERT_TRUE(play("a", cue("a.wav", 60)).ok);
  auto& r = plugin->last();
  awaitVoid(engine->setGain("a", 1.5, 0));
  EXPECT_EQ(engine->gain("a"), std::optional<double>(1.0));

  // 0.02 s is shorter than one 50 ms step and is rounded up to a single step: nothing moves at 49
  // ms and the whole change lands at 50 ms.
  awaitVoid(engine->setGain("a", 0.2, 0.02));
  loop.advance(49);
  EXPECT_EQ(engine->gain("a"), std::optional<double>(1.0));
  loop.advance(1);
  EXPECT_EQ(engine->gain("a"), std::optional<double>(0.2));
  EXPECT_DOUBLE_EQ(r.volume(), 0.2);

  const auto before = r.volumes.size();
  // At 50 ms a step, 20 s would take 400 steps. The cap of 200 makes this fade finish after 10 s
  // instead.
  awaitVoid(engine->setGain("a", 1.0, 20));
  loop.advance(5000);
  // Step 100 of 200 is the middle of the cosine, so the gain is 0.2 + 0.8 * 0.5 = 0.6.
  EXPECT_NEAR(*engine->gain("a"), 0.2 + 0.8 * (1 - std::cos(3.14159265358979 * 100 / 200)) / 2, 1e-9);
  loop.advance(4950);
  EXPECT_LT(*engine->gain("a"), 1.0);
  // 9950 ms is step 199; the target is reached only with step 200. That gives one volume write per
  // step, and none once the fade is over.
  loop.advance(50);
  EXPECT_EQ(engine->gain("a"), std::optional<double>(1.0));
  EXPECT_EQ(r.volumes.size() - before, 200u);
  loop.advance(500);
  EXPECT_EQ(r.volumes.size() - before, 200u);

  // Gain and fade multiply; a new gain cancels a running gain fade.
  awaitVoid(engine->setGain("a", 0.0, 1));
  loop.advance(500);
  awaitVoid(engine->setGain("a", 0.5, 0));
  // Long enough for the cancelled fade to have reached 0 if any of its steps were still due.
  loop.advance(1000);
  EXPECT_EQ(engine->gain("a"), std::optional<double>(0.5));
}

TEST_F(EngineControl, AGainFadeAndAStopFadeMultiplyAndAMasterChangeKeepsThemRunning) {
  ASSERT_TRUE(play("a", cue("a.wav", 60)).ok);
  auto& r = plugin->last();
  awaitVoid(engine->setGain("a", 0.5, 2.0));  // 40 steps
  loop.advance(500);
  awaitVoid(engine->stop("a", 1.0));  // 20 steps, on top
  loop.advance(500);
  // One second in, the gain fade is at step 20 of 40, giving 1 - 0.5 * 0.5 = 0.75. The stop fade,
  // begun 500 ms later, is at step 10 of 20, giving 0.5. The player therefore gets 0.375, and half
  // of that once the master drops to 0.5.
  const double gain = 1 - 0.5 * (1 - std::cos(M_PI * 20 / 40)) / 2;
  const double fade = 1 - (1 - std::cos(M_PI * 10 / 20)) / 2;
  EXPECT_NEAR(*engine->gain("a"), gain, 1e-12);
  EXPECT_NEAR(*engine->fadeMultiplier("a"), fade, 1e-12);
  EXPECT_NEAR(r.volume(), gain * fade, 1e-12);
  awaitVoid(engine->setMasterVolume(0.5));
  EXPECT_NEAR(r.volume(), 0.5 * gain * fade, 1e-12);
  loop.advance(250);
  // Five steps later both curves must have moved on from where they were, to steps 25 and 15. A
  // master change that restarted either fade would give another product.
  const double later = 1 - 0.5 * (1 - std::cos(M_PI * 25 / 40)) / 2;
  EXPECT_NEAR(r.volume(), 0.5 * later * (1 - (1 - std::cos(M_PI * 15 / 20)) / 2), 1e-12);
  // The stop fade ends here, 1.5 s after the gain fade began. The stop is reported although the
  // gain fade still had 500 ms to go.
  loop.advance(250);
  EXPECT_EQ(count(EngineEventType::stopped, "a"), 1);
  EXPECT_EQ(r.volume(), 0.0);
}

TEST_F(EngineControl, APlayerWithoutVolumeProgramsIsSteppedFromTheLoop) {
  // Set before play, so the player refuses a volume program from its first fade on and the engine
  // has to write each step itself.
  plugin->world.failures["setVolumeProgram"] = "not supported";
  ASSERT_TRUE(play("a", cue("a.wav")).ok);
  auto& r = plugin->last();
  awaitVoid(engine->setGain("a", 0.0, 1.0));
  loop.advance(500);
  EXPECT_NEAR(r.volume(), 0.5, 1e-9);
  loop.advance(500);
  EXPECT_EQ(r.volume(), 0.0);
  // The gain has to be back at 1 first. Left at 0 it would multiply the stop fade to silence and
  // hide its half-way level of 0.5.
  awaitVoid(engine->setGain("a", 1.0, 0));
  awaitVoid(engine->stop("a", 1.0));
  loop.advance(500);
  EXPECT_NEAR(r.volume(), 0.5, 1e-9);
  loop.advance(500);
  EXPECT_EQ(count(EngineEventType::stopped, "a"), 1);
  EXPECT_EQ(r.volume(), 0.0);
}

TEST_F(EngineControl, MasterVolumeIsClampedAndReachesRunningAndLaterPlayers) {
  PlayOptions o = cue("a.wav");
  o.volume = 0.8;
  ASSERT_TRUE(play("a", o).ok);
  auto& a = plugin->last();
  awaitVoid(engine->setMasterVolume(-0.2));
  EXPECT_EQ(engine->masterVolume(), 0.0);
  EXPECT_EQ(a.volume(), 0.0);
  awaitVoid(engine->setMasterVolume(0.5));
  // The cue's own volume survives the master's trip through 0: 0.8 * 0.5 = 0.4.
  EXPECT_DOUBLE_EQ(a.volume(), 0.4);
  // A player loaded after the change starts with the current master already applied, 1.0 * 0.5.
  preload("b", sound("b.wav", 5));
  EXPECT_DOUBLE_EQ(plugin->last().volume(), 0.5);
  awaitVoid(engine->setMasterVolume(7));
  EXPECT_EQ(engine->masterVolume(), 1.0);
}

TEST_F(EngineControl, SeekAndTheQueriesWithAndWithoutAPlayer) {
  awaitVoid(engine->seek("nobody", 1'000'000));
  EXPECT_EQ(await(engine->getDuration("nobody")), std::nullopt);
  EXPECT_EQ(await(engine->getPosition("nobody")), std::nullopt);
  EXPECT_EQ(engine->knownPosition("nobody"), std::nullopt);
  EXPECT_EQ(engine->cachedDuration("nobody"), std::nullopt);
  EXPECT_FALSE(engine->isPositionClipped("nobody"));

  ASSERT_TRUE(play("a", cue("a.wav", 8)).ok);
  awaitVoid(engine->seek("a", -5'000'000));
  // The negative target is clamped to 0 before it reaches the player.
  EXPECT_EQ(plugin->last().seeks, (std::vector<Micros>{0}));
  loop.advance(1000);
  EXPECT_EQ(await(engine->getPosition("a")), std::optional<Micros>(1'000'000));
  EXPECT_EQ(engine->knownPosition("a"), std::optional<Micros>(1'000'000));
  EXPECT_EQ(await(engine->getDuration("a")), std::optional<Micros>(8'000'000));

  // A failing platform call turns into an empty answer; the awaited task must not throw.
  plugin->world.failures["getDuration"] = "gone";
  EXPECT_EQ(await(engine->getDuration("a")), std::nullopt);
  plugin->world.failures["seek"] = "no";
  awaitVoid(engine->seek("a", 2'000'000));  // swallowed
  EXPECT_TRUE(engine->isPlaying("a"));
}

// The ids are started out of alphabetical order, so the expected d, a shows start order and not a
// sorted list.
TEST_F(EngineControl, PlayingCueIdsListsOnlyPlayingPlayersInTheirOrder) {
  ASSERT_TRUE(play("d", cue("d.wav")).ok);
  ASSERT_TRUE(play("b", cue("b.wav")).ok);
  ASSERT_TRUE(play("c", cue("c.wav", 0.3)).ok);
  ASSERT_TRUE(play("a", cue("a.wav")).ok);
  awaitVoid(engine->pause("b"));
  loop.advance(400);  // c has completed and keeps its player
  // All four players still exist, so the list below is filtered by playing state and not by which
  // players are loaded.
  EXPECT_EQ(engine->playerCount(), 4u);
  EXPECT_EQ(await(engine->playingCueIds()), (std::vector<std::string>{"d", "a"}));
}

TEST_F(EngineControl, ForceUnloadMakesTheNextPreloadLoadAfresh) {
  const auto a = sound("a.wav", 3);
  preload("a", a);
  awaitVoid(engine->forceUnload("a"));
  EXPECT_FALSE(engine->isPreloaded("a"));
  EXPECT_EQ(engine->playerCount(), 0u);
  // A forced unload emits nothing; the only event is still the one from the preload.
  EXPECT_EQ(names(), (std::vector<std::string>{"preloaded:a"}));
  preload("a", a);
  // A second record means that a new player was created for the same id and path.
  EXPECT_EQ(plugin->records.size(), 2u);
  EXPECT_EQ(count(EngineEventType::preloaded, "a"), 2);
}

TEST_F(EngineControl, FadeRampsRunOneToTwoHundredSteps) {
  PlayOptions quick = cue("q.wav");
  // Less than one step, so the volume stays at 0 until the single step at 50 ms sets it to 1.
  quick.fadeIn = 0.04;
  ASSERT_TRUE(play("q", quick).ok);
  auto& q = plugin->last();
  EXPECT_EQ(q.volume(), 0.0);
  loop.advance(50);
  EXPECT_DOUBLE_EQ(q.volume(), 1.0);
  EXPECT_FALSE(engine->isRamping("q"));

  PlayOptions slow = cue("s.wav", 60);
  slow.fadeIn = 30;
  ASSERT_TRUE(play("s", slow).ok);
  auto& s = plugin->last();
  // Counted after play(), which leaves the volume writes of the start itself out of the 200.
  const auto before = s.volumes.size();
  loop.advance(5000);
  EXPECT_NEAR(s.volume(), 0.5, 1e-9);
  loop.advance(4950);
  EXPECT_TRUE(engine->isRamping("s"));
  loop.advance(50);
  EXPECT_FALSE(engine->isRamping("s"));
  EXPECT_DOUBLE_EQ(s.volume(), 1.0);
  EXPECT_EQ(s.volumes.size() - before, 200u);
}

TEST(EngineRamps, StepsAreRoundedUpBetweenOneAndTwoHundred) {
  struct Case {
    double seconds;
    int steps;
  };
  // Steps last 50 ms: 0.051 s is just over one and gives 2, while 0.15 s is exactly three and must
  // not become 4. Zero and negative lengths still give one step, and everything from 10 s up gives
  // 200.
  for (const Case c : {Case{0, 1}, Case{-1, 1}, Case{0.02, 1}, Case{0.04, 1}, Case{0.05, 1}, Case{0.051, 2},
                       Case{0.15, 3}, Case{1, 20}, Case{10, 200}, Case{20, 200}, Case{30, 200}})
    EXPECT_EQ(SimpleAudioPlayersEngine::rampSteps(c.seconds), c.steps) << c.seconds;
}

TEST_F(EngineControl, CountedLoopsAreCappedAndEndlessBelowOne) {
  PlayOptions many = cue("m.wav");
  many.loop = true;
  many.loopCount = 50000;
  ASSERT_TRUE(play("m", many).ok);
  EXPECT_EQ(engine->loopsLeft("m"), std::optional<int>(10000));
  // The player's region gets the same capped count as the engine keeps, so the two agree on when
  // the last pass ends.
  EXPECT_EQ(plugin->last().regions.back().passes, 10000);

  PlayOptions endless = cue("e.wav", 0.5);
  endless.loop = true;
  endless.loopCount = -3;
  ASSERT_TRUE(play("e", endless).ok);
  EXPECT_EQ(engine->loopsLeft("e"), std::nullopt);
  EXPECT_EQ(plugin->last().live->releaseMode(), ReleaseMode::loop);
  // Six passes of the half-second sound, none of which may count as a completion.
  loop.advance(3000);
  EXPECT_EQ(count(EngineEventType::completed, "e"), 0);
  EXPECT_TRUE(engine->isPlaying("e"));
}
