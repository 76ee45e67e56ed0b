/*
 * Checks the storage that copies picked audio into its own folder, and the player that tracks
 * which poses are sounding. The storage tests use real files in a temporary folder and a clock
 * that stands still, which makes the generated names predictable. The player test feeds engine
 * events both directly and through the engine's stream.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/audio/engine_event.h"
#include "app/vision/pose_audio_player.h"
#include "app/vision/vision_audio_storage.h"
#include "tests/support/null_audio_engine.h"
#include "tests/support/temp_folder.h"
#include "tests/vision/scripted_vision.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::runTask;

class VisionAudio : public ::testing::Test {
 protected:
  testing::TempFolder docs;
  // Two copies made at the same time get the same stamp, so name collisions can be forced.
  std::int64_t now = 1718000000000;
  VisionAudioStorage storage{docs.path().string(), [this] { return now; }};

  std::string picked(const std::string& name) {
    auto path = docs.path() / "picked" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "RIFF";
    return path.string();
  }
};

TEST_F(VisionAudio, CopiesGetSafeNamesThatNeverCollide) {
  const auto source = picked("Música (ao vivo)!.mp3");
  const auto first = storage.importPickedAudio(source, "Música (ao vivo)!.mp3");
  // The accented letter, brackets and exclamation mark are dropped and spaces become underscores,
  // after the time stamp.
  EXPECT_EQ(fs::path(first).filename(), "1718000000000_Msica_ao_vivo.mp3");
  EXPECT_EQ(fs::path(first).parent_path(), docs.path() / "vision_audio");
  const auto second = storage.copyAudio(source, "Música (ao vivo)!.mp3");
  // Same stamp and same name, so a counter goes in before the extension.
  EXPECT_EQ(fs::path(second).filename(), "1718000000000_Msica_ao_vivo_1.mp3");
  now += 1;
  EXPECT_EQ(fs::path(storage.copyAudio(source, "noext")).filename(), "1718000000001_noext");
  // Folders in a picked name never lead out of the audio folder.
  EXPECT_EQ(fs::path(storage.copyAudio(source, "../../x.wav")).parent_path(), docs.path() / "vision_audio");
}

TEST_F(VisionAudio, FailuresAreReported) {
  // copyAudio needs the folder to be set up first, by init or by an earlier import. Without that
  // it throws a logic error, while a missing source after init is a runtime error.
  EXPECT_THROW(storage.copyAudio("/nope", "a.mp3"), std::logic_error);
  storage.init();
  EXPECT_THROW(storage.copyAudio((docs.path() / "missing.mp3").string(), "a.mp3"), std::runtime_error);
  EXPECT_FALSE(storage.audioExists(""));
}

TEST_F(VisionAudio, DeletesOnlyInsideTheAudioFolder) {
  const auto outside = picked("keep.mp3");
  const auto copy = storage.importPickedAudio(outside, "keep.mp3");
  EXPECT_FALSE(storage.deleteAudio(outside));
  EXPECT_TRUE(fs::exists(outside));
  // The text of this path begins with the audio folder but leads out of it, so comparing prefixes
  // without resolving ".." would delete the outside file.
  const auto sneaky = (docs.path() / "vision_audio" / ".." / "picked" / "keep.mp3").string();
  EXPECT_FALSE(storage.deleteAudio(sneaky));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(storage.deleteAudio(copy));
  // The file is already gone, which is reported as false and not thrown.
  EXPECT_FALSE(storage.deleteAudio(copy));
}

TEST(PoseAudioPlayerTest, EndEventsForgetOnlyPoseSounds) {
  ManualLoop loop;
  auto engine = std::make_shared<testing::NullAudioEngine>(loop);
  PoseAudioPlayer player{[engine] { return engine; }};
  runTask(loop, player.stopAll());  // before prepare: nothing
  auto pose = testing::handPose("42", 0.0, PoseActionType::playAudio);
  pose.action.audioPath = "/s.wav";
  EXPECT_EQ(runTask(loop, player.play(pose)), true);
  ASSERT_TRUE(player.playingPoseIds().count("42"));

  // Neither event may forget the sound: the first has the right cue but is only a pause, the
  // second is an end but for a cue that is not a pose's.
  player.onEngineEvent(EngineEvent{EngineEventType::paused, "pose_42", {}, {}, {}});
  player.onEngineEvent(EngineEvent{EngineEventType::completed, "cue_7", {}, {}, {}});
  EXPECT_EQ(player.cueIdByPoseId().at("42"), "pose_42");
  // Sent through the engine this time, which also proves that the player listens to it; delivery
  // waits for the loop to run.
  engine->events().add(EngineEvent{EngineEventType::completed, "pose_42", {}, {}, {}});
  loop.runUntilIdle();
  EXPECT_TRUE(player.playingPoseIds().empty());
  EXPECT_TRUE(player.cueIdByPoseId().empty());
}

}  // namespace
}  // namespace corvane
