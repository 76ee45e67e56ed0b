// An engine that goes (destroyed, or disposed) while its loads, starts, stops and fades
// still wait for the platform: the work that ends afterwards touches nothing of the engine
// and lets its players go.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/simple_audio_players_engine.h"
#include "app/execution/show_guardian_service.h"
#include "base/async.h"
#include "base/one_shot.h"
#include "tests/audio/engine_fixture.h"
#include "tests/audio/fake_audio_player.h"
#include "tests/support/manual_loop.h"

namespace corvane::testing {
namespace {

Task<bool> heldAnswer(OneShot<bool> answer) {
  const bool found = co_await answer.wait();
  co_return found;
}

class EngineTeardownTest : public ::testing::Test {
 protected:
  EngineTeardownTest() {
    // The file check waits until the test answers it, as a slow disk would.
    engine->setFileProbe([this](std::string) {
      OneShot<bool> answer(loop);
      probes.push_back(answer);
      return heldAnswer(answer);
    });
  }

  void answerProbes(bool found = true) {
    for (auto& probe : probes) probe.settle(found);
  }
  // A cue loaded to the end, with the file checks answered.
  void loadNow(const std::string& id) {
    PreloadOptions o;
    o.path = "/show/" + id + ".wav";
    auto loaded = startTask(engine->preload(id, o));
    loop.runUntilIdle();
    answerProbes();
    loop.runUntilIdle();
    ASSERT_TRUE(*loaded.done);
    ASSERT_TRUE(loaded.value->has_value() && **loaded.value);
  }
  void playNow(const std::string& id, PlayOptions o = {}) {
    auto started = startTask(engine->play(id, o));
    loop.runUntilIdle();
    ASSERT_TRUE(*started.done);
  }
  // The engine goes while its work is in flight; then that work runs to its end.
  void destroyAndFinish() {
    engine.reset();
    answerProbes();
    loop.advance(10'000);
  }
  // Nothing holds a player once the engine and its work are gone.
  void expectNoPlayerKept() const {
    for (const auto& record : plugin->records) EXPECT_TRUE(record->destroyed) << "player " << record->index;
  }
  void expectEveryPlayerReleased() const {
    for (const auto& record : plugin->records) EXPECT_TRUE(record->disposed) << "player " << record->index;
  }

  ManualLoop loop;
  std::shared_ptr<FakeAudioPlugin> plugin = std::make_shared<FakeAudioPlugin>(loop);
  std::unique_ptr<SimpleAudioPlayersEngine> engine = std::make_unique<SimpleAudioPlayersEngine>(loop, plugin);
  std::vector<OneShot<bool>> probes;
};

TEST_F(EngineTeardownTest, LoadsInFlightWhenTheEngineIsDestroyedEndEmptyAndReleaseTheirPlayers) {
  // One waits for its file check, one for its source, one for its start point's region,
  // one for its duration.
  plugin->world.latency["setSource"] = 200;
  plugin->world.latency["getDuration"] = 200;
  plugin->world.latency["setRegion"] = 200;
  std::vector<Started<std::optional<Micros>>> loads;
  PreloadOptions atProbe;
  atProbe.path = "/show/a.wav";
  loads.push_back(startTask(engine->preload("a", atProbe)));
  PreloadOptions asset;
  asset.path = "assets/demo/b.wav";
  loads.push_back(startTask(engine->preload("b", asset)));
  PreloadOptions fromMiddle;
  fromMiddle.path = "assets/demo/c.wav";
  fromMiddle.startAt = 2.0;
  loads.push_back(startTask(engine->preload("c", fromMiddle)));
  loop.advance(10);
  PreloadOptions late;
  late.path = "/show/d.wav";
  loads.push_back(startTask(engine->preload("d", late)));
  plugin->world.latency.erase("setSource");
  loop.runUntilIdle();
  answerProbes();
  loop.runUntilIdle();  // "d" now waits for its duration
  ASSERT_EQ(plugin->records.size(), 4u);

  destroyAndFinish();
  for (const auto& load : loads) {
    EXPECT_TRUE(*load.done);
    EXPECT_FALSE(load.value->has_value() && load.value->value());
  }
  // The players the loads were making are released, not just dropped.
  expectEveryPlayerReleased();
  expectNoPlayerKept();
}

TEST_F(EngineTeardownTest, StartsAndPreloadsOfALoadedCueInFlightWhenTheEngineIsDestroyedEndQuietly) {
  loadNow("a");
  loadNow("b");
  // "a" is loaded again for another start point; "b" starts; "c" starts with a load of
  // its own, which is still at its file check.
  plugin->world.latency["setRegion"] = 200;
  plugin->world.latency["setReleaseMode"] = 200;
  PreloadOptions again;
  again.path = "/show/a.wav";
  again.startAt = 1.0;
  auto reload = startTask(engine->preload("a", again));
  auto start = startTask(engine->play("b", PlayOptions{}));
  PlayOptions inline_;
  inline_.path = "/show/c.wav";
  auto inlineStart = startTask(engine->play("c", inline_));
  loop.advance(10);

  destroyAndFinish();
  EXPECT_TRUE(*reload.done);
  EXPECT_TRUE(*start.done);
  EXPECT_TRUE(*inlineStart.done);
  expectNoPlayerKept();
}

TEST_F(EngineTeardownTest, StopsFadesAndLoopPassesInFlightWhenTheEngineIsDestroyedEndQuietly) {
  for (const char* id : {"a", "b", "c", "d", "e"}) loadNow(id);
  PlayOptions looped;
  looped.loop = true;
  looped.loopCount = 3;
  for (const char* id : {"a", "b", "c", "d"}) playNow(id);
  playNow("e", looped);
  // Every voice refuses fade programs and volumes from here on, slowly, so the fades fall
  // back to steps from the loop while the engine goes; stops and seeks take their time.
  plugin->world.latency["setVolumeProgram"] = 200;
  plugin->world.failures["setVolumeProgram"] = "no programs";
  plugin->world.latency["setVolume"] = 200;
  plugin->world.failures["setVolume"] = "refused";
  plugin->world.latency["stop"] = 200;
  plugin->world.latency["seek"] = 200;
  plugin->world.latency["pause"] = 200;
  auto stopNow = startVoid(engine->stop("a", 0));
  auto fading = startVoid(engine->stop("b", 2.0));
  auto gainFade = startVoid(engine->setGain("c", 0.2, 2.0));
  auto pausing = startVoid(engine->pause("d"));
  auto seeking = startVoid(engine->seek("e", 500'000));
  loop.advance(120);  // the fades' first steps are out

  destroyAndFinish();
  for (const auto& done : {stopNow, fading, gainFade, pausing, seeking}) EXPECT_TRUE(*done);
  expectNoPlayerKept();
}

TEST_F(EngineTeardownTest, ALoadThatEndsAfterDisposalLeavesNoPlayerBehind) {
  loadNow("old");
  EngineConfig oneOnly;
  oneOnly.maxPlayers = 1;
  engine->configure(oneOnly);
  // The new load first evicts "old", slowly; the engine is disposed meanwhile.
  plugin->world.latency["stop"] = 200;
  PreloadOptions o;
  o.path = "/show/new.wav";
  auto load = startTask(engine->preload("new", o));
  PreloadOptions other;
  other.path = "/show/other.wav";
  auto second = startTask(engine->preload("other", other));
  loop.advance(10);
  auto disposing = startVoid(engine->dispose());
  answerProbes();
  loop.advance(5000);
  answerProbes();
  loop.advance(5000);

  EXPECT_TRUE(*disposing);
  EXPECT_TRUE(*load.done);
  EXPECT_FALSE(load.value->has_value() && load.value->value());
  EXPECT_TRUE(*second.done);
  EXPECT_EQ(engine->playerCount(), 0u);
  EXPECT_FALSE(engine->isPreloaded("new"));
  expectEveryPlayerReleased();
  engine.reset();
  loop.advance(1000);
  expectNoPlayerKept();
}

TEST_F(EngineTeardownTest, TheGuardianAsksNothingOfAnEngineThatWentWhileItWaited) {
  ShowGuardianService guardian(loop);
  // A look-ahead whose first load is still on its way when the engine goes.
  plugin->world.latency["setSource"] = 200;
  const std::vector<SimpleCue> ahead{SimpleCue("a", CueType::audio, "A", "assets/demo/a.wav"),
                                     SimpleCue("b", CueType::audio, "B", "assets/demo/b.wav")};
  auto lookAhead = startTask(guardian.preloadAhead(*engine, ahead, {}, 0));
  loop.advance(10);
  // A GO whose file check is still on the pool when the engine goes.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("corvane-teardown-" + std::to_string(::getpid()) + ".wav")).string();
  std::ofstream(file) << "fake audio";
  auto played = startTask(guardian.play(*engine, SimpleCue("go", CueType::audio, "GO", file), 1.0));

  engine.reset();
  loop.runUntilIdle();
  while (!*played.done && loop.waitForExternal()) loop.runUntilIdle();
  loop.advance(10'000);
  ASSERT_TRUE(*played.done);
  EXPECT_EQ(played.value->value_or(GuardianResult::success), GuardianResult::skipped);
  ASSERT_TRUE(*lookAhead.done && lookAhead.value->has_value());
  EXPECT_FALSE((*lookAhead.value)->contains("b"));
  EXPECT_EQ(guardian.playAttemptsInFlight(), 0u);
  expectNoPlayerKept();
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

}  // namespace
}  // namespace corvane::testing
