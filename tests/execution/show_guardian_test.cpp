/*
 * Drives the guardian's preload, play, cancel and look-ahead paths against a fake engine, on a
 * loop whose time moves only when a test advances it. A test first sets what the engine plays,
 * holds or will answer, then starts a task, runs the loop and reads the result, which stays empty
 * until the task settles. Held loads and silent replies keep a task open long enough to join,
 * cancel or time it out. Real waiting through untilSettled is needed just where a file on disk is
 * looked up. Traces and diagnostics are compared word for word, so changed wording breaks tests
 * here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/execution/guardian_fixture.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using R = GuardianResult;

// --- preload ---

TEST_F(GuardianTest, PreloadOfWhatIsNoSoundSucceedsWithoutTheEngine) {
  // A wait cue and a sound without a path have nothing to load. Both count as success, so a caller
  // needs no special case for them.
  const auto wait = startTask(guardian.preload(engine, SimpleCue("w", CueType::wait, "Wait", "")));
  const auto noPath = startTask(guardian.preload(engine, soundCue("a", "")));
  loop.runUntilIdle();
  // The pointer leads to an optional, and an empty optional never equals a value. The comparison
  // therefore also proves that the task has finished.
  EXPECT_EQ(*wait, R::success);
  EXPECT_EQ(*noPath, R::success);
  EXPECT_THAT(engine.preloadCalls, IsEmpty());
  EXPECT_THAT(traces, IsEmpty());
}

// Already playing and already loaded are separate reasons with their own trace text, but both end
// in success without a second load.
TEST_F(GuardianTest, PreloadSkipsWhatTheEngineAlreadyPlaysOrHolds) {
  engine.playing.insert("p");
  engine.preloaded.insert("q");
  const auto p = startTask(guardian.preload(engine, soundCue("p")));
  const auto q = startTask(guardian.preload(engine, soundCue("q")));
  loop.runUntilIdle();
  EXPECT_EQ(*p, R::success);
  EXPECT_EQ(*q, R::success);
  EXPECT_THAT(engine.preloadCalls, IsEmpty());
  EXPECT_TRUE(traced("[Preload SKIP] p — já está tocando"));
  EXPECT_TRUE(traced("[Preload SKIP] q — já preloaded"));
}

TEST_F(GuardianTest, ConcurrentPreloadsOfOneCueJoinTheRunningLoad) {
  // A held load stays open until finishPreload, which makes the two requests overlap.
  engine.holdPreloads.insert("a");
  const auto first = startTask(guardian.preload(engine, soundCue("a")));
  const auto second = startTask(guardian.preload(engine, soundCue("a")));
  loop.runUntilIdle();
  // Two tasks, one engine call: the second request waits on the first one's load.
  EXPECT_EQ(engine.preloadCallsFor("a"), 1);
  EXPECT_TRUE(guardian.hasPreloadInFlight("a"));
  EXPECT_TRUE(traced("⏳ [Preload JOIN] a — aguardando existente..."));
  EXPECT_FALSE(first->has_value());

  engine.finishPreload("a", std::nullopt);  // the engine gives nothing: both hear the failure
  loop.runUntilIdle();
  EXPECT_EQ(*first, R::failure);
  EXPECT_EQ(*second, R::failure);
  // The entry has to go when the load ends, even after a failure, or later requests would join
  // something that can no longer answer.
  EXPECT_FALSE(guardian.hasPreloadInFlight("a"));

  // Once the load ended, a new request loads again rather than joining a finished one.
  engine.holdPreloads.clear();
  const auto third = startTask(guardian.preload(engine, soundCue("a")));
  loop.runUntilIdle();
  EXPECT_EQ(*third, R::success);
  EXPECT_EQ(engine.preloadCallsFor("a"), 2);
}

// The wait is exact: nothing at 7999 ms, failure at 8000 ms.
TEST_F(GuardianTest, PreloadTimesOutAfterTheConfiguredWaitAndIgnoresTheLateAnswer) {
  engine.holdPreloads.insert("slow-cue-with-a-long-id");
  const auto result = startTask(guardian.preload(engine, soundCue("slow-cue-with-a-long-id")));
  loop.advance(7999);
  EXPECT_FALSE(result->has_value());
  loop.advance(1);
  loop.runUntilIdle();
  EXPECT_EQ(*result, R::failure);
  // Traces cut long ids to their first 15 characters and add dots, here slow-cue-with-a.
  EXPECT_TRUE(traced("⏱️ [Preload TIMEOUT] slow-cue-with-a... após 8000ms"));
  // A timeout leaves two lines, its own and then the general failure line that an engine answer of
  // nothing would also produce.
  EXPECT_TRUE(traced("❌ [Preload FAIL] slow-cue-with-a... 8000ms — engine retornou null"));
  // The timeout itself clears the entry, although the engine has not answered yet.
  EXPECT_FALSE(guardian.hasPreloadInFlight("slow-cue-with-a-long-id"));

  engine.finishPreload("slow-cue-with-a-long-id");  // 9 s in: too late to matter
  loop.advance(1000);
  EXPECT_EQ(*result, R::failure);
}

TEST_F(GuardianTest, AReplacedConfigurationTakesEffectWithTheNextPreload) {
  // copyWith changes the one value and keeps the rest of the current configuration.
  guardian.setConfig(guardian.config().copyWith({.preloadTimeoutMs = 2000}));
  engine.holdPreloads.insert("a");
  const auto result = startTask(guardian.preload(engine, soundCue("a")));
  // 2000 ms is now enough, far short of the 8000 ms that applied before the change.
  loop.advance(2000);
  loop.runUntilIdle();
  EXPECT_EQ(*result, R::failure);
  EXPECT_TRUE(traced("após 2000ms"));
}

TEST_F(GuardianTest, PreloadRefusesAMissingFileButNeverLooksForPackagedSounds) {
  const auto missing = startTask(guardian.preload(engine, soundCue("m", "/nonexistent/corvane/sound.wav")));
  // This path does not exist on disk either. Its success below shows that packaged sounds go to
  // the engine without a file check.
  const auto packaged = startTask(guardian.preload(engine, soundCue("p", "assets/not/on/disk.wav")));
  loop.runUntilIdle();
  // The disk lookup may finish after the loop has gone idle, so draining the loop alone does not
  // guarantee a result.
  untilSettled(missing);
  EXPECT_EQ(*missing, R::failure);
  EXPECT_TRUE(traced("❌ [Preload FAIL] m — arquivo não encontrado"));
  EXPECT_EQ(*packaged, R::success);
  // One call in total: the absent file was refused before the engine heard of it.
  ASSERT_EQ(engine.preloadCalls.size(), 1u);
  EXPECT_EQ(engine.preloadCalls[0].first, "p");
}

// Three sources for the start volume, in rising priority: the cue's own 0.7, then 0.0 when it
// fades in, then a volume given by the caller, here 0.4, which wins even over a fade-in.
TEST_F(GuardianTest, PreloadPassesTrimsAndTheRightStartVolume) {
  const SimpleCue plain = soundCue("plain").copyWith({.volume = 0.7, .start = 1.5, .end = 9.0});
  const SimpleCue fading = soundCue("fading").copyWith({.volume = 0.7, .fadeIn = 2.0});
  const SimpleCue given = soundCue("given").copyWith({.volume = 0.7, .fadeIn = 2.0});
  auto a = startTask(guardian.preload(engine, plain));
  auto b = startTask(guardian.preload(engine, fading));
  auto c = startTask(guardian.preload(engine, given, 0.4));
  loop.runUntilIdle();
  // The engine is called in the order the tasks were started, which is why the calls can be read
  // by index.
  ASSERT_EQ(engine.preloadCalls.size(), 3u);
  const PreloadOptions& o = engine.preloadCalls[0].second;
  EXPECT_EQ(o.path, "assets/demo/tone.wav");
  EXPECT_DOUBLE_EQ(o.startAt, 1.5);
  EXPECT_DOUBLE_EQ(o.endAt, 9.0);
  EXPECT_DOUBLE_EQ(o.volume, 0.7);
  EXPECT_DOUBLE_EQ(engine.preloadCalls[1].second.volume, 0.0);
  EXPECT_DOUBLE_EQ(engine.preloadCalls[2].second.volume, 0.4);
}

// --- play ---

TEST_F(GuardianTest, PlayOfAPreloadedCueGoesStraightToTheEngine) {
  engine.preloaded.insert("a");
  // Every option differs from its neighbours, so two swapped values would show up in the checks
  // below.
  const SimpleCue cue = soundCue("a").copyWith(
      {.balance = -0.5, .loop = true, .loopCount = 2, .fadeIn = 1.0, .fadeOut = 3.0, .start = 2.0, .end = 8.0});
  // The 0.6 passed here is what must reach the engine as the volume.
  const auto result = startTask(guardian.play(engine, cue, 0.6));
  loop.runUntilIdle();
  EXPECT_EQ(*result, R::success);
  EXPECT_THAT(engine.preloadCalls, IsEmpty());
  ASSERT_EQ(engine.playCalls.size(), 1u);
  const PlayOptions& o = engine.playCalls[0].second;
  EXPECT_DOUBLE_EQ(o.volume, 0.6);
  EXPECT_DOUBLE_EQ(o.balance, -0.5);
  EXPECT_TRUE(o.loop);
  EXPECT_EQ(o.loopCount, 2);
  EXPECT_DOUBLE_EQ(o.fadeIn, 1.0);
  EXPECT_DOUBLE_EQ(o.fadeOut, 3.0);
  EXPECT_DOUBLE_EQ(o.startAt, 2.0);
  EXPECT_DOUBLE_EQ(o.endAt, 8.0);
  EXPECT_EQ(o.path, "assets/demo/tone.wav");
  EXPECT_TRUE(traced("🎵 [Play START] a vol=0.6 \"Title of a\""));
  // 0ms because durations come from the loop's time, which nothing has advanced.
  EXPECT_TRUE(traced("✅ [Play OK] a iniciou em 0ms"));
}

// A plain preload of a cue that fades in would be loaded at 0.0. Play hands its own volume down
// instead, so the load carries 0.8.
TEST_F(GuardianTest, PlayPreloadsAtThePlayVolumeEvenWithAFadeIn) {
  const auto result = startTask(guardian.play(engine, soundCue("a").copyWith({.fadeIn = 4.0}), 0.8));
  loop.runUntilIdle();
  EXPECT_EQ(*result, R::success);
  ASSERT_EQ(engine.preloadCalls.size(), 1u);
  EXPECT_DOUBLE_EQ(engine.preloadCalls[0].second.volume, 0.8);
  EXPECT_EQ(engine.playCalls.size(), 1u);
}

TEST_F(GuardianTest, AFailedPreloadEndsThePlayBeforeTheEngineIsAsked) {
  const auto result = startTask(guardian.play(engine, soundCue("m", "/nonexistent/corvane/x.wav"), 1.0));
  loop.runUntilIdle();
  // The play waits on its preload, and with it on the disk lookup, so this result needs real
  // waiting too.
  untilSettled(result);
  EXPECT_EQ(*result, R::failure);
  EXPECT_TRUE(traced("❌ [Play FAIL] m — preload falhou"));
  EXPECT_THAT(engine.playCalls, IsEmpty());
}

TEST_F(GuardianTest, EveryWayTheEngineCanRefuseAStartIsAFailure) {
  // Plays work without attach; it is needed here because engine errors reach the diagnostics
  // through that subscription.
  guardian.attach(engine);
  // Marked as loaded so that the preload step is skipped and only the start is under test.
  engine.preloaded = {"event", "request", "silent"};
  engine.playReplies = {{"event", FakeAudioEngine::PlayReply::errorEvent},
                        {"request", FakeAudioEngine::PlayReply::failedRequest},
                        {"silent", FakeAudioEngine::PlayReply::silence}};
  const auto event = startTask(guardian.play(engine, soundCue("event"), 1.0));
  const auto request = startTask(guardian.play(engine, soundCue("request"), 1.0));
  const auto silent = startTask(guardian.play(engine, soundCue("silent"), 1.0));
  loop.runUntilIdle();
  EXPECT_EQ(*event, R::failure);
  EXPECT_EQ(*request, R::failure);
  // Silence is no refusal yet. This play goes on waiting while the other two have already failed.
  EXPECT_FALSE(silent->has_value());
  // The error reached the diagnostics through attach, once.
  EXPECT_THAT(diagnostics(DiagnosticLogLevel::error), ElementsAre("Engine error: event → decoder broke"));

  // An engine that never reports playing: failure at 5000 ms, and the sound is left alone.
  loop.advance(4999);
  EXPECT_FALSE(silent->has_value());
  loop.advance(1);
  loop.runUntilIdle();
  EXPECT_EQ(*silent, R::failure);
  EXPECT_TRUE(traced("⏱️ [Play TIMEOUT] silent — 5000ms (nunca emitiu \"playing\")"));
  EXPECT_TRUE(traced("❌ [Play FAIL] silent 5000ms"));
  // Three calls for three cues: a start that failed or timed out is not tried again.
  EXPECT_EQ(engine.playCalls.size(), 3u);
  // Failed attempts have to leave the register too, or a later cancel would count them.
  EXPECT_EQ(guardian.playAttemptsInFlight(), 0u);
}

// A play ends in success only on an event that matches in both kind and cue id; anything else must
// leave it waiting.
TEST_F(GuardianTest, EventsOfOtherCuesOrKindsLeaveAPlayWaiting) {
  engine.preloaded.insert("a");
  engine.playReplies["a"] = FakeAudioEngine::PlayReply::silence;
  const auto result = startTask(guardian.play(engine, soundCue("a"), 1.0));
  loop.runUntilIdle();
  engine.publish({EngineEventType::playing, "b", std::nullopt, EngineKind::audioPlayers, 1});
  // Right cue, wrong kind: being loaded does not mean that it sounds.
  engine.publish({EngineEventType::preloaded, "a", std::nullopt, EngineKind::audioPlayers, std::nullopt});
  loop.advance(1200);
  EXPECT_FALSE(result->has_value());
  // This event names no engine kind and still counts, so the match must not depend on that field.
  engine.publish({EngineEventType::playing, "a", std::nullopt, std::nullopt, 1});
  loop.runUntilIdle();
  EXPECT_EQ(*result, R::success);
  // The time runs from the start of the play to the event that matched, 1200 ms here.
  EXPECT_TRUE(traced("✅ [Play OK] a iniciou em 1200ms"));
}

TEST_F(GuardianTest, ALaterAttachReplacesTheEarlierSubscription) {
  guardian.attach(engine);
  guardian.attach(engine);
  // A second listener would handle every engine event twice and double the error lines.
  EXPECT_EQ(engine.events().listenerCount(), 1u);
  EXPECT_TRUE(traced("🛡️ [ShowGuardian v2] Inicializado (preloadTimeout=8000ms, lookAhead=3)"));
}

// --- cancellation ---

TEST_F(GuardianTest, StopDuringThePreloadStepSkipsThePlayAndLetsTheLoadRunOn) {
  engine.holdPreloads.insert("a");
  const auto result = startTask(guardian.play(engine, soundCue("a"), 1.0));
  loop.runUntilIdle();
  // An attempt is registered from the preload step on, not only once the engine has been asked to
  // play. That is what lets a stop catch it this early.
  EXPECT_EQ(guardian.playAttemptsInFlight(), 1u);

  guardian.cancelAllPlays();
  loop.runUntilIdle();
  // The cancel wakes the play at once; it does not wait for the load, which is still held.
  EXPECT_EQ(*result, R::skipped);
  EXPECT_TRUE(traced("⏭️ [Play SKIP] a — cancelado durante preload"));
  // The warning gives the number of attempts that were cancelled, one here.
  EXPECT_THAT(diagnostics(DiagnosticLogLevel::warning), ElementsAre("⛔ cancelAllPlays — 1 tentativa(s) cancelada(s)"));
  EXPECT_EQ(guardian.playAttemptsInFlight(), 0u);
  EXPECT_TRUE(guardian.hasPreloadInFlight("a"));  // the load goes on by itself

  engine.finishPreload("a");
  loop.runUntilIdle();
  EXPECT_THAT(engine.playCalls, IsEmpty());  // no play request reached the engine
  EXPECT_TRUE(engine.isPreloaded("a"));
}

// Cancelling by cue id reaches both attempts of that cue and leaves the play of b alone.
TEST_F(GuardianTest, CancelPlaysForWakesEveryAttemptOfThatCueAndLogsOnce) {
  engine.preloaded = {"a-cue-id-longer-than-fifteen", "b"};
  // Silent replies keep all three plays waiting, so there is something to cancel.
  engine.playReplies = {{"a-cue-id-longer-than-fifteen", FakeAudioEngine::PlayReply::silence},
                        {"b", FakeAudioEngine::PlayReply::silence}};
  const auto first = startTask(guardian.play(engine, soundCue("a-cue-id-longer-than-fifteen"), 1.0));
  const auto second = startTask(guardian.play(engine, soundCue("a-cue-id-longer-than-fifteen"), 1.0));
  const auto other = startTask(guardian.play(engine, soundCue("b"), 1.0));
  loop.advance(300);

  // nobody has no attempt and must not produce a warning line.
  guardian.cancelPlaysFor({"a-cue-id-longer-than-fifteen", "nobody"});
  loop.runUntilIdle();
  EXPECT_EQ(*first, R::skipped);
  EXPECT_EQ(*second, R::skipped);
  EXPECT_FALSE(other->has_value());
  // One warning for the cue although two attempts were cancelled.
  EXPECT_THAT(diagnostics(DiagnosticLogLevel::warning), ElementsAre("⛔ cancelPlaysFor a-cue-id-longer..."));
  EXPECT_TRUE(traced("⏭️ [Play SKIP] a-cue-id-longer... 300ms — cancelado"));
  EXPECT_EQ(guardian.playAttemptsInFlight(), 1u);

  // The cancelled attempts are settled: a playing event that comes now changes nothing.
  engine.publish({EngineEventType::playing, "a-cue-id-longer-than-fifteen", std::nullopt, std::nullopt, 1});
  loop.runUntilIdle();
  EXPECT_EQ(*first, R::skipped);
}

// Neither form of cancel may fill the log when it finds nothing, since a stop can come at any
// time.
TEST_F(GuardianTest, CancelWithNothingInFlightLogsNothing) {
  guardian.cancelAllPlays();
  guardian.cancelPlaysFor({"a"});
  EXPECT_TRUE(AudioDiagnostics::instance().entries().empty());
}

// A finished play has left the register, so the later cancel finds nothing, logs nothing and
// cannot turn success into skipped.
TEST_F(GuardianTest, ATokenFiredAfterItsAttemptSettledChangesNothing) {
  engine.preloaded.insert("a");
  const auto result = startTask(guardian.play(engine, soundCue("a"), 1.0));
  loop.runUntilIdle();
  ASSERT_EQ(*result, R::success);
  guardian.cancelAllPlays();
  loop.runUntilIdle();
  EXPECT_EQ(*result, R::success);
  EXPECT_TRUE(AudioDiagnostics::instance().entries().empty());
}

// --- look-ahead ---

struct Generation {
  // Matches the 7 that the tests pass as the expected generation, so a look-ahead goes on until a
  // test changes it.
  std::int64_t value = 7;
  // The returned function reads through this object, so it sees later changes, and the object must
  // outlive the task that holds the function.
  std::function<std::int64_t()> reader() {
    return [this] { return value; };
  }
};

TEST_F(GuardianTest, SequentialLookAheadStopsWhenTheGenerationMovesOn) {
  const std::vector<SimpleCue> cues = {soundCue("c1"), soundCue("c2"), soundCue("c3"), soundCue("c4")};
  // Only c2 is held; c1 finishes by itself, which leaves the walk paused in the middle of the
  // list.
  engine.holdPreloads = {"c2"};
  Generation generation;
  const auto result = startTask(guardian.preloadAhead(engine, cues, generation.reader(), 7));
  loop.runUntilIdle();
  EXPECT_EQ(engine.preloadCalls.size(), 2u);  // c1 done, c2 loading

  generation.value = 8;  // the needle moved while the second cue loads
  engine.finishPreload("c2");
  loop.runUntilIdle();
  ASSERT_TRUE(result->has_value());
  // The load that was running when the generation changed still gets its entry. The check takes
  // effect before the next cue, so c3 and c4 are absent from the map.
  EXPECT_EQ(**result, (std::map<std::string, R>{{"c1", R::success}, {"c2", R::success}}));
  EXPECT_EQ(engine.preloadCallsFor("c3"), 0);
  EXPECT_EQ(engine.preloadCallsFor("c4"), 0);
}

TEST_F(GuardianTest, SequentialLookAheadSkipsNonSoundsAndCountsPlayingCuesAsLoaded) {
  engine.playing.insert("p");
  const std::vector<SimpleCue> cues = {SimpleCue("w", CueType::wait, "Wait", ""), soundCue("p"),
                                       soundCue("m", "/nonexistent/corvane/m.wav")};
  Generation generation;
  const auto result = startTask(guardian.preloadAhead(engine, cues, generation.reader(), 7));
  loop.runUntilIdle();
  untilSettled(result);
  // The wait cue gets no entry at all, the playing cue is entered as success without a load, and
  // the unreadable path is a plain failure.
  EXPECT_EQ(**result, (std::map<std::string, R>{{"p", R::success}, {"m", R::failure}}));
}

TEST_F(GuardianTest, ParallelLookAheadLoadsInGroupsOfThree) {
  guardian.setConfig(guardian.config().copyWith({.parallelPreload = true}));
  // A playing cue still takes up a place in its group: the first group is c1, c2, c3 and not c1,
  // c3, c4.
  engine.playing.insert("c2");
  const std::vector<SimpleCue> cues = {soundCue("c1"), soundCue("c2"), soundCue("c3"),
                                       soundCue("c4"), soundCue("c5"), soundCue("c6")};
  engine.holdPreloads = {"c1", "c3", "c4", "c5", "c6"};
  Generation generation;
  const auto result = startTask(guardian.preloadAhead(engine, cues, generation.reader(), 7));
  loop.runUntilIdle();
  // The first group: c1 and c3 at once; c2 plays already.
  EXPECT_EQ(engine.preloadCalls.size(), 2u);
  engine.finishPreload("c3");
  loop.runUntilIdle();
  EXPECT_EQ(engine.preloadCalls.size(), 2u);  // the group waits for its slowest load
  // An answer of nothing makes c1 a failure, but the next group starts all the same.
  engine.finishPreload("c1", std::nullopt);
  loop.runUntilIdle();
  // Two calls from the first group plus c4, c5 and c6.
  EXPECT_EQ(engine.preloadCalls.size(), 5u);  // the second group started together

  // The second group is already running, so this change no longer stops it and its outcomes are
  // still recorded.
  generation.value = 9;
  // Ends the held loads without a usable result, which is why c4 to c6 are expected as failures.
  engine.finishAllPreloads();
  loop.runUntilIdle();
  ASSERT_TRUE(result->has_value());
  // A playing cue gets no entry in this mode; the finished second group is entered.
  EXPECT_EQ(**result,
            (std::map<std::string, R>{
                {"c1", R::failure}, {"c3", R::success}, {"c4", R::failure}, {"c5", R::failure}, {"c6", R::failure}}));
}

TEST_F(GuardianTest, ParallelLookAheadChecksTheGenerationBetweenGroups) {
  guardian.setConfig(guardian.config().copyWith({.parallelPreload = true}));
  const std::vector<SimpleCue> cues = {soundCue("c1"), soundCue("c2"), soundCue("c3"), soundCue("c4")};
  // One held load is enough to keep the whole first group open while the generation changes.
  engine.holdPreloads = {"c1"};
  Generation generation;
  const auto result = startTask(guardian.preloadAhead(engine, cues, generation.reader(), 7));
  loop.runUntilIdle();
  generation.value = 8;
  engine.finishPreload("c1");
  loop.runUntilIdle();
  // Three entries for c1 to c3; c4 would have opened the second group, and the check before it
  // ended the run.
  EXPECT_EQ((*result)->size(), 3u);
  EXPECT_EQ(engine.preloadCallsFor("c4"), 0);
}

}  // namespace
}  // namespace corvane
