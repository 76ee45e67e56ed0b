// Loading, starting, stopping and panic of the audio engine, over fake players in virtual time.
#include <gtest/gtest.h>

#include "app/audio/audio_diagnostics.h"
#include "tests/audio/engine_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class EnginePlayback : public EngineFixture {};

PlayOptions withPath(const std::string& path) {
  PlayOptions o;
  o.path = path;
  return o;
}

}  // namespace

TEST_F(EnginePlayback, PreloadLoadsOnceAndAnswersFromItsTablesAfterwards) {
  const auto a = sound("a.wav", 4.0);
  // Durations come back in microseconds: 4.0 s reads as 4'000'000.
  EXPECT_EQ(preload("a", a, 0.5), std::optional<Micros>(4'000'000));
  EXPECT_EQ(names(), (std::vector<std::string>{"preloaded:a"}));
  EXPECT_TRUE(engine->isPreloaded("a"));
  EXPECT_EQ(engine->cachedDuration("a"), std::optional<Micros>(4'000'000));
  EXPECT_DOUBLE_EQ(plugin->last().volume(), 0.5);

  // Loaded, then playing with other points or another file: the same answer, nothing reloaded.
  EXPECT_EQ(preload("a", a), std::optional<Micros>(4'000'000));
  EXPECT_TRUE(play("a", {}).ok);
  // The 9 s file is ignored while "a" is loaded. The answer stays at 4 s, and the single player
  // record shows that no second player was made for it.
  EXPECT_EQ(preload("a", sound("other.wav", 9.0)), std::optional<Micros>(4'000'000));
  EXPECT_EQ(plugin->records.size(), 1u);
  EXPECT_EQ(count(EngineEventType::preloaded, "a"), 1);
}

TEST_F(EnginePlayback, PreloadOfAMissingFileReportsAndLeavesNoPlayer) {
  const auto path = missing("gone.wav");
  EXPECT_EQ(preload("m", path), std::nullopt);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EngineEventType::error);
  EXPECT_EQ(events[0].message, "Preload failed: Arquivo não encontrado: " + path);
  EXPECT_EQ(events[0].kind, EngineKind::audioPlayers);
  EXPECT_EQ(engine->playerCount(), 0u);
  // The player had already been created when the missing file was noticed, so the failed load has
  // to dispose it as well as leave it out of the engine's tables.
  EXPECT_TRUE(plugin->last().disposed);
  EXPECT_FALSE(engine->isPreloaded("m"));

  // A platform failure and a refused player read the same way.
  plugin->world.failures["setSource"] = "decoder exploded";
  EXPECT_EQ(preload("x", sound("x.wav", 1)), std::nullopt);
  EXPECT_EQ(last(EngineEventType::error, "x")->message, "Preload failed: decoder exploded");
  // Cleared so that the next load can fail only through the refused player. With refuseCreate set,
  // createPlayer returns null and adds no record.
  plugin->world.failures.clear();
  plugin->refuseCreate = true;
  EXPECT_EQ(preload("y", sound("y.wav", 1)), std::nullopt);
  EXPECT_EQ(count(EngineEventType::error, "y"), 1);
  EXPECT_EQ(engine->playerCount(), 0u);
}

TEST_F(EnginePlayback, AnOvertakenPreloadDisposesOnlyItsOwnPlayer) {
  const auto a = sound("a.wav", 3.0);
  const auto b = sound("b.wav", 7.0);
  // Holds each load at its source for 100 ms, long enough for the second one to begin while the
  // first is still waiting.
  plugin->world.latency["setSource"] = 100;
  auto first = startTask(engine->preload("a", PreloadOptions{a}));
  loop.runUntilIdle();
  auto second = startTask(engine->preload("a", PreloadOptions{b}));
  // Both loads began at the same virtual moment, since runUntilIdle runs what is ready without
  // moving the clock, so 150 ms covers both waits.
  loop.advance(150);
  ASSERT_TRUE(*first.done && *second.done);
  // An overtaken load answers empty and emits neither an error nor a preloaded event. The only
  // event belongs to the load that won.
  EXPECT_EQ(**first.value, std::nullopt);
  EXPECT_EQ(**second.value, std::optional<Micros>(7'000'000));
  EXPECT_EQ(names(), (std::vector<std::string>{"preloaded:a"}));
  ASSERT_EQ(plugin->records.size(), 2u);
  EXPECT_TRUE(plugin->records[0]->disposed);
  EXPECT_EQ(plugin->records[0]->count("dispose"), 1);  // torn down once, not by both paths
  EXPECT_FALSE(plugin->records[1]->disposed);
  EXPECT_EQ(engine->playerCount(), 1u);

  // An unload while a load waits makes that load stale too.
  auto third = startTask(engine->preload("c", PreloadOptions{a}));
  loop.runUntilIdle();
  // Unloading an id that isn't in the tables yet still has to invalidate the load on its way.
  // Otherwise "c" would turn up as loaded 100 ms after it was let go.
  awaitVoid(engine->forceUnload("c"));
  loop.advance(150);
  EXPECT_EQ(**third.value, std::nullopt);
  EXPECT_FALSE(engine->isPreloaded("c"));
  EXPECT_EQ(count(EngineEventType::error, "c"), 0);
}

TEST_F(EnginePlayback, PanicDuringAnInlinePreloadEndsThePlaySilently) {
  plugin->world.latency["setSource"] = 100;
  // Nothing is loaded under "a", so play first loads the path itself and waits 100 ms at
  // setSource. The panic at 50 ms falls in the middle of that.
  auto started = startTask(engine->play("a", withPath(sound("a.wav", 5.0))));
  loop.advance(50);
  awaitVoid(engine->panicStopAll());
  EXPECT_EQ(names(), (std::vector<std::string>{"stopped:a"}));
  loop.advance(300);
  ASSERT_TRUE(*started.done);
  // A start cut short by a panic counts as handled, not failed, so the caller gets ok although no
  // sound was started.
  EXPECT_TRUE((*started.value)->ok);
  EXPECT_EQ(names(), (std::vector<std::string>{"stopped:a"}));  // no preloaded, no playing
  EXPECT_EQ(engine->playerCount(), 0u);
  EXPECT_TRUE(plugin->last().disposed);
  EXPECT_EQ(plugin->last().count("resume"), 0);
}

TEST_F(EnginePlayback, PanicEmitsOneStoppedPerPlayerInOrderAfterTheSynchronousStep) {
  for (const char* id : {"a", "b", "c"}) preload(id, sound(std::string(id) + ".wav", 5));
  EXPECT_TRUE(play("b", {}).ok);
  events.clear();
  auto done = startVoid(engine->panicStopAll());
  // Listeners are called from the loop, not from inside panicStopAll, so nothing has arrived
  // before the loop runs.
  EXPECT_TRUE(events.empty());  // delivered only after the step that emitted them
  loop.runUntilIdle();
  EXPECT_TRUE(*done);
  EXPECT_EQ(names(), (std::vector<std::string>{"stopped:a", "stopped:b", "stopped:c"}));
  EXPECT_EQ(engine->playerCount(), 0u);
  EXPECT_EQ(plugin->liveCount(), 0u);
  // Players that were loaded but never started are muted too, not just the one that was sounding.
  for (const auto& r : plugin->records) EXPECT_EQ(r->volume(), 0.0);

  // Nothing loaded: completes at once and says nothing.
  events.clear();
  awaitVoid(engine->panicStopAll());
  EXPECT_TRUE(events.empty());
}

TEST_F(EnginePlayback, PanicWaitsAtMost250MsForASlowPlatformAndNotesTheUnconfirmed) {
  // The diagnostics are one shared instance, so entries from earlier tests would spoil the count
  // below. They are reset again at the end for the tests that follow.
  AudioDiagnostics::instance().resetForTesting();
  preload("a", sound("a.wav", 5));
  preload("b", sound("b.wav", 5));
  // Four times the 250 ms limit, so both stops are unconfirmed when the panic gives up waiting.
  plugin->world.latency["stop"] = 1000;
  auto done = startVoid(engine->panicStopAll());
  // One millisecond short of the limit the panic is still waiting; the next one completes it. The
  // two checks pin the limit from both sides.
  loop.advance(249);
  EXPECT_FALSE(*done);
  loop.advance(1);
  EXPECT_TRUE(*done);
  ASSERT_EQ(AudioDiagnostics::instance().entries().size(), 1u);
  const auto& entry = AudioDiagnostics::instance().entries().front();
  EXPECT_EQ(entry.tag, "audio");
  EXPECT_EQ(entry.level, DiagnosticLogLevel::warning);
  EXPECT_EQ(
      entry.message,
      "⚠️ panicStopAll: 2 player(s) não confirmaram mute/stop nativo em 250ms — comandos foram iniciados e "
      "seguem em background, mas silêncio NÃO está confirmado para eles.");
  // Muted at once although the stop is still under way.
  EXPECT_EQ(plugin->records[0]->volume(), 0.0);
  // The clock reaches 1250 ms, past the 1000 ms stops. They finish in the background and their
  // players are released even though the panic completed long before.
  loop.advance(1000);
  EXPECT_EQ(plugin->liveCount(), 0u);
  AudioDiagnostics::instance().resetForTesting();
}

TEST_F(EnginePlayback, PlayStartsWithTheStartPointAndReportsItsPlaybackId) {
  const auto a = sound("a.wav", 10);
  PlayOptions o = withPath(a);
  // 1.2345 s is 1234.5 ms. The seek rounds this to 1235 ms, hence 1'235'000 microseconds below,
  // while the region keeps the unrounded seconds.
  o.startAt = 1.2345;
  o.volume = 0.8;
  // Far outside the usual -1 to 1 range, yet the start must still succeed. The fake drops the
  // value, so the test shows nothing about what was passed on.
  o.balance = -3;
  ASSERT_TRUE(play("a", o).ok);
  EXPECT_EQ(names(), (std::vector<std::string>{"preloaded:a", "playing:a"}));
  // The playing event carries the playback id in extra, which lets a listener tell one start of a
  // cue from another.
  EXPECT_EQ(events[1].extra, std::optional<std::int64_t>(engine->playbackId("a")));
  EXPECT_TRUE(engine->isPlaying("a"));
  auto& r = plugin->last();
  EXPECT_EQ(r.seeks, (std::vector<Micros>{1'235'000}));  // whole milliseconds
  ASSERT_EQ(r.regions.size(), 1u);
  EXPECT_EQ(r.regions[0], (PlaybackRegion{1.2345, 0, 1}));
  EXPECT_DOUBLE_EQ(r.volume(), 0.8);
  EXPECT_EQ(r.live->releaseMode(), ReleaseMode::release);

  EXPECT_EQ(play("none", {}).error, "Sem áudio carregado e sem path fornecido para id=none");
  EXPECT_EQ(play("bad", withPath(missing("bad.wav"))).error, "Falha no preload inline para id=bad");
  // The load goes through and only the last step fails. The platform's text comes back as the
  // error, and no playing event may be emitted for a cue that never sounded.
  plugin->world.failures["resume"] = "device gone";
  const auto failed = play("r", withPath(a));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "device gone");
  EXPECT_EQ(count(EngineEventType::playing, "r"), 0);
}

TEST_F(EnginePlayback, AStopDuringAStartWinsOverIt) {
  preload("a", sound("a.wav", 10));
  // The cue is already loaded, so the delay holds the start between its load and its resume, which
  // is where the stop arrives.
  plugin->world.latency["setReleaseMode"] = 100;
  auto started = startTask(engine->play("a", {}));
  loop.runUntilIdle();
  awaitVoid(engine->stop("a"));
  loop.advance(200);
  ASSERT_TRUE(*started.done);
  EXPECT_TRUE((*started.value)->ok);
  EXPECT_EQ(names(), (std::vector<std::string>{"preloaded:a", "stopped:a"}));
  // When the delayed start wakes up it has to notice the stop before calling resume; otherwise the
  // cue would sound after its stopped event.
  EXPECT_EQ(plugin->last().count("resume"), 0);
}

TEST_F(EnginePlayback, StopReleasesAtOnceOrAfterItsFade) {
  // Stopping an id with no player is allowed and says nothing.
  awaitVoid(engine->stop("nobody"));
  EXPECT_TRUE(events.empty());

  preload("p", sound("p.wav", 10));
  ASSERT_TRUE(play("p", {}).ok);
  awaitVoid(engine->pause("p"));
  awaitVoid(engine->stop("p", 2.0));  // paused: no fade to hear, stopped at once
  EXPECT_EQ(count(EngineEventType::stopped, "p"), 1);
  EXPECT_EQ(engine->playerCount(), 0u);

  ASSERT_TRUE(play("f", withPath(sound("f.wav", 10))).ok);
  auto& r = plugin->last();
  awaitVoid(engine->stop("f", 1.0));
  // Awaiting a stop with a fade only waits until the fade is under way. The stopped event and the
  // release come when the fade ends, here after 1000 ms.
  EXPECT_EQ(count(EngineEventType::stopped, "f"), 0);
  loop.advance(500);
  EXPECT_NEAR(r.volume(), 0.5, 1e-9);  // cosine midpoint
  loop.advance(500);
  EXPECT_EQ(count(EngineEventType::stopped, "f"), 1);
  EXPECT_EQ(r.volume(), 0.0);
  EXPECT_TRUE(r.disposed);
}

TEST_F(EnginePlayback, FadeOutAllStopsEveryLoadedCue) {
  ASSERT_TRUE(play("a", withPath(sound("a.wav", 10))).ok);
  preload("b", sound("b.wav", 10));
  auto done = startVoid(engine->fadeOutAll(0.5));
  // Runs what is ready without advancing the clock. "b" never sounded, so it is stopped at once,
  // while "a" still has its 500 ms fade ahead.
  loop.runUntilIdle();
  EXPECT_TRUE(*done);  // scheduled, not ended
  EXPECT_EQ(count(EngineEventType::stopped, "b"), 1);
  EXPECT_EQ(count(EngineEventType::stopped, "a"), 0);
  loop.advance(500);
  EXPECT_EQ(count(EngineEventType::stopped, "a"), 1);
  EXPECT_EQ(engine->playerCount(), 0u);
}

TEST_F(EnginePlayback, DisposeKeepsTheStreamSoInitBringsTheEngineBack) {
  preload("a", sound("a.wav", 2));
  // Drops the preloaded event, so that the emptiness checks below speak only for the disposal and
  // the calls after it.
  events.clear();
  awaitVoid(engine->dispose());
  EXPECT_EQ(engine->playerCount(), 0u);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(engine->events().isClosed());
  // A disposed engine answers calls without acting on them: preload gives empty, play gives ok,
  // and none of them emits an event or fails.
  EXPECT_EQ(preload("a", sound("a.wav", 2)), std::nullopt);
  EXPECT_TRUE(play("a", PlayOptions{}).ok);
  awaitVoid(engine->setGain("a", 0.3, 1));
  EXPECT_TRUE(events.empty());

  awaitVoid(engine->init());
  // The same listener receives this event without subscribing again, because dispose left the
  // stream open.
  EXPECT_EQ(preload("a", sound("a.wav", 2)), std::optional<Micros>(2'000'000));
  EXPECT_EQ(names(), (std::vector<std::string>{"preloaded:a"}));
  EXPECT_TRUE(play("a", {}).ok);
  EXPECT_EQ(count(EngineEventType::playing, "a"), 1);
  // The warm-up player of init came and went: only the cue's player is left.
  EXPECT_EQ(plugin->liveCount(), 1u);
}
