/*
 * Drives the audio player state through events and checks both sides of it: the state the bloc
 * holds and the volumes that reach the engine. An event goes into the bloc, which calls the
 * repository, which calls a fake engine that keeps a record of what it was told. The state can be
 * read right after an event is added, but the tests run the loop before they read the engine's
 * record. Time moves only when a test advances the loop, so fades are exact to the step. The last
 * two tests take the repository and the cue execution flags on their own.
 */
#include "app/state/audio_player_bloc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/state/audio_repository_impl.h"
#include "app/state/cue_execution_bloc.h"
#include "tests/state/state_fakes.h"

using namespace corvane;
using namespace corvane::state_testing;

namespace {

// Members are built in the order of declaration, so the loop exists before the engine and the bloc
// that take it. The subscription comes last and is therefore destroyed first, while the bloc and
// the vector its callback writes to still exist.
class AudioPlayerBlocTest : public ::testing::Test {
 protected:
  AudioPlayerBlocTest() {
    // Subscribing does not deliver the current state: tests below expect the record to be empty
    // until something changes.
    _sub = bloc.listen([this](const AudioPlayerState& s) { published.push_back(s); });
  }

  ManualLoop loop;
  std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(loop);
  std::shared_ptr<AudioRepositoryImpl> repo = std::make_shared<AudioRepositoryImpl>(engine);
  AudioPlayerBloc bloc{repo, loop};
  std::vector<AudioPlayerState> published;

 private:
  Subscription _sub;
};

TEST_F(AudioPlayerBlocTest, MasterVolumeIsClampedAndApplied) {
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 0.8);
  bloc.add(AudioMasterVolumeChanged{1.4});
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 1.0);
  bloc.add(AudioMasterVolumeChanged{-0.2});
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 0.0);
  loop.runUntilIdle();
  // The engine gets the clamped values, 1.4 as 1.0 and -0.2 as 0.0. The initial 0.8 is not sent,
  // or the record would hold three entries.
  EXPECT_EQ(engine->masterVolumes, (std::vector<double>{1.0, 0.0}));
}

TEST_F(AudioPlayerBlocTest, MuteSilencesTheEngineAndKeepsTheVolume) {
  bloc.add(AudioMuteToggled{});
  EXPECT_TRUE(bloc.state().isMuted());
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 0.8);
  bloc.add(AudioMasterVolumeChanged{0.5});  // taken while muted, the engine stays at 0
  bloc.add(AudioMuteToggled{});
  loop.runUntilIdle();
  // Muting sends the first 0.0, the change to 0.5 sends 0.0 again because mute wins, and unmuting
  // sends the 0.5 that the state had kept.
  EXPECT_EQ(engine->masterVolumes, (std::vector<double>{0.0, 0.0, 0.5}));
}

TEST_F(AudioPlayerBlocTest, FadeStepsEvery50MsAndPublishesOnlyTheEnd) {
  // The target comes first and then the duration in seconds: from 0.8 to 0.2 in 1000 ms, which
  // makes 20 steps of 50 ms. Until the last of them the state keeps 0.8, so listeners are not
  // woken by each step.
  bloc.add(AudioVolumeFadeRequested{0.2, 1.0});
  EXPECT_TRUE(bloc.isFading());
  loop.advance(500);
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 0.8);
  EXPECT_TRUE(published.empty());
  loop.advance(500);
  EXPECT_FALSE(bloc.isFading());
  EXPECT_EQ(bloc.state().masterVolume(), 0.2);
  ASSERT_EQ(published.size(), 1u);

  ASSERT_EQ(engine->masterVolumes.size(), 20u);
  for (std::size_t i = 0; i < engine->masterVolumes.size(); ++i) {
    // Step i falls (i + 1) * 50 ms after the start, so the line from 0.8 gives 0.77 for i = 0, 0.5
    // for i = 9 and 0.2 for i = 19.
    const double expected = 0.8 - 0.6 * static_cast<double>(i + 1) / 20.0;
    EXPECT_NEAR(engine->masterVolumes[i], expected, 1e-9) << "step " << i;
  }
  EXPECT_EQ(engine->masterVolumes.back(), 0.2);  // exactly the target
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(AudioPlayerBlocTest, FadeFollowsTheMonotonicClock) {
  bloc.add(AudioVolumeFadeRequested{0.0, 0.1});
  loop.setWallNow(0);  // a wall-clock step changes nothing
  loop.advance(150);
  // A fade of 100 ms has two steps, 0.4 at 50 ms and 0.0 at 100 ms. The remaining 50 ms of the
  // advance would show a third step if the timer ran on.
  EXPECT_EQ(engine->masterVolumes, (std::vector<double>{0.4, 0.0}));
  EXPECT_EQ(bloc.state().masterVolume(), 0.0);
}

TEST_F(AudioPlayerBlocTest, ZeroOrTinyDurationSetsTheVolumeAtOnce) {
  bloc.add(AudioVolumeFadeRequested{0.3, 0.0});
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 0.3);
  // 0.0001 s is 0.1 ms, far less than one step, so the volume is applied without a timer, just as
  // for zero.
  bloc.add(AudioVolumeFadeRequested{0.6, 0.0001});
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 0.6);
  EXPECT_FALSE(bloc.isFading());
  loop.runUntilIdle();
  EXPECT_EQ(engine->masterVolumes, (std::vector<double>{0.3, 0.6}));
}

TEST_F(AudioPlayerBlocTest, ASecondFadeRestartsFromTheStateVolume) {
  bloc.add(AudioVolumeFadeRequested{0.0, 1.0});
  loop.advance(500);
  EXPECT_NEAR(engine->masterVolumes.back(), 0.4, 1e-9);
  // The first fade was never finished, so the state still says 0.8. One step of twenty towards 1.0
  // adds 0.2 / 20 = 0.01, where a start from 0.4 would have given 0.43.
  bloc.add(AudioVolumeFadeRequested{1.0, 1.0});
  loop.advance(50);
  // From 0.8 (the state), not from the 0.4 the first fade had reached.
  EXPECT_NEAR(engine->masterVolumes.back(), 0.81, 1e-9);
  loop.advance(950);
  EXPECT_EQ(bloc.state().masterVolume(), 1.0);
}

TEST_F(AudioPlayerBlocTest, DirectChangeStopsTheFade) {
  bloc.add(AudioVolumeFadeRequested{0.0, 1.0});
  loop.advance(200);
  bloc.add(AudioMasterVolumeChanged{0.5});
  loop.advance(2000);
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 0.5);
  // Four steps in 200 ms and the direct change make five. The 2000 ms that follow add none, which
  // shows that the old fade cannot overwrite the new volume.
  EXPECT_EQ(engine->masterVolumes.size(), 5u);
  EXPECT_DOUBLE_EQ(engine->masterVolumes.back(), 0.5);
}

TEST_F(AudioPlayerBlocTest, MutedFadeKeepsTheEngineSilentAndRecordsTheTarget) {
  bloc.add(AudioMuteToggled{});
  bloc.add(AudioVolumeFadeRequested{0.3, 0.2});
  loop.advance(200);
  // One 0.0 comes from the mute and four from the steps of the 200 ms fade, which still run while
  // muted.
  EXPECT_EQ(engine->masterVolumes, (std::vector<double>(5, 0.0)));
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 0.3);
}

TEST_F(AudioPlayerBlocTest, EngineEventsTrackTheSoundingCues) {
  engine->publish(EngineEventType::playing, "a");
  engine->publish(EngineEventType::playing, "b");
  engine->publish(EngineEventType::playing, "a");
  loop.runUntilIdle();
  // The ids stand in the order they started, and the second start of "a" adds no duplicate.
  EXPECT_EQ(bloc.state().activeAudioIds(), (std::vector<std::string>{"a", "b"}));
  const auto count = published.size();
  engine->publish(EngineEventType::preloaded, "c");
  // A paused cue stays in the active list, so neither this event nor the preload changes the state
  // or publishes anything.
  engine->publish(EngineEventType::paused, "a");
  loop.runUntilIdle();
  EXPECT_EQ(published.size(), count);

  engine->publish(EngineEventType::completed, "a");
  engine->publish(EngineEventType::stopped, "b");
  engine->publish(EngineEventType::error, "c");
  engine->publish(EngineEventType::error, "d", std::string("decoder failed"));
  loop.runUntilIdle();
  EXPECT_TRUE(bloc.state().activeAudioIds().empty());
  EXPECT_EQ(bloc.state().lastCompletedId(), std::optional<std::string>("a"));
  EXPECT_EQ(bloc.state().lastError(), (AudioPlayerError{"d", "decoder failed"}));
  ASSERT_GE(published.size(), 2u);
  // The error for "d" has already replaced the one for "c" in the state, so the latter is looked
  // up in the publication before the last. It came without a text and got the default one.
  EXPECT_EQ(published[published.size() - 2].lastError(), (AudioPlayerError{"c", "Erro desconhecido"}));
}

TEST_F(AudioPlayerBlocTest, EngineFailuresAreIgnoredAndCloseStopsEverything) {
  engine->failMaster = true;
  bloc.add(AudioMasterVolumeChanged{0.4});
  loop.runUntilIdle();
  EXPECT_DOUBLE_EQ(bloc.state().masterVolume(), 0.4);

  bloc.add(AudioVolumeFadeRequested{0.0, 1.0});
  // Closing in the middle of a fade must cancel its timer and drop the engine subscription.
  // Otherwise the event and the 2000 ms below would still act on a closed bloc.
  bloc.close();
  EXPECT_FALSE(bloc.isFading());
  EXPECT_EQ(engine->events().listenerCount(), 0u);
  engine->publish(EngineEventType::playing, "a");
  loop.advance(2000);
  EXPECT_TRUE(bloc.state().activeAudioIds().empty());
}

TEST(AudioRepositoryTest, EngineFailuresBecomeFailureValues) {
  ManualLoop loop;
  auto engine = std::make_shared<FakeAudioEngine>(loop);
  AudioRepositoryImpl repo(engine);
  EXPECT_TRUE(runToEnd(loop, repo.setMasterVolume(0.7))->isSuccess());
  EXPECT_TRUE(runToEnd(loop, repo.panicStopAll())->isSuccess());
  EXPECT_EQ(engine->panics, 1);

  engine->failMaster = true;
  // Both calls run while the braced list is built, before the first check. The one flag makes both
  // fail, and the engine's error arrives as a value instead of being thrown to the caller.
  for (auto result : {runToEnd(loop, repo.setMasterVolume(0.7)), runToEnd(loop, repo.panicStopAll())}) {
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->isFailure());
    EXPECT_EQ(result->failure().className(), "AudioPlaybackFailure");
    EXPECT_EQ(result->failure().message(), "Falha na reprodução: device lost");
  }
}

TEST(CueExecutionBlocTest, Flags) {
  CueExecutionBloc bloc;
  int published = 0;
  auto sub = bloc.listen([&](const CueExecutionState&) { ++published; });
  bloc.add(PauseCellResumed{});  // already in that state
  EXPECT_EQ(published, 0);
  bloc.add(VisionModeStarted{});
  EXPECT_TRUE(bloc.state().isVisionModeActive);
  bloc.add(VisionModeEnded{});
  EXPECT_FALSE(bloc.state().isVisionModeActive);
  EXPECT_EQ(published, 2);
}

}  // namespace
