/*
 * Tests how the hand adapter and the vision service turn calls into messages on a native method
 * channel, and how answers and failures come back. Scripted channels give set answers and record
 * each call with its arguments as text, so a test can prove both what was sent and that nothing
 * was. The service reaches the hand channel only through an adapter, while saving a video uses the
 * separate media channel. The last test covers stopping and disposing an adapter that does detect.
 */
#include <gtest/gtest.h>

#include "app/vision/hand_landmark_adapter.h"
#include "app/vision/vision_service.h"
#include "tests/vision/scripted_vision.h"

namespace corvane {
namespace {

using nlohmann::json;
using testing::failureOf;
using testing::runTask;
using testing::ScriptedMethodChannel;

// One bad entry refuses the whole list: no partial list is returned, even when earlier entries
// were good. The message names the entry by its index from 0 and the key at fault.
TEST(HandAdapterCameraOptions, AnswersAreReadWholeOrRefused) {
  struct Case {
    const char* name;
    json answer;
    std::vector<CameraOption> options;  // when accepted
    // Null means that the answer is accepted and `options` applies; otherwise this is the exact
    // failure text.
    const char* fault;                  // when refused
  };
  const std::vector<Case> cases = {
      {"null is an empty list", nullptr, {}, nullptr},
      {"an empty list", json::array(), {}, nullptr},
      {"entries in order, extra keys ignored",
       json::parse(R"([{"id":"0","label":"Frontal"},{"id":"usb-2","label":"USB","facing":1}])"),
       {{"0", "Frontal"}, {"usb-2", "USB"}},
       nullptr},
      {"a label that is a number", json::parse(R"([{"id":"0","label":"Frontal"},{"id":"1","label":7}])"), {},
       "getCameraOptions: entry 1 has no text \"label\""},
      {"a missing label", json::parse(R"([{"id":"0"}])"), {}, "getCameraOptions: entry 0 has no text \"label\""},
      {"a null id", json::parse(R"([{"id":null,"label":"A"}])"), {}, "getCameraOptions: entry 0 has no text \"id\""},
      {"an entry that is not a map", json::parse(R"(["0"])"), {}, "getCameraOptions: entry 0 is not a map"},
      {"an answer that is a map", json::parse(R"({"id":"0","label":"A"})"), {},
       "getCameraOptions: the answer is not a list"},
  };
  ManualLoop loop;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto channel = std::make_shared<ScriptedMethodChannel>();
    channel->answer("getCameraOptions", c.answer);
    MediaPipeHandAdapter adapter{channel};
    if (c.fault) {
      EXPECT_EQ(failureOf(loop, adapter.getCameraOptions()), c.fault);
    } else {
      EXPECT_EQ(runTask(loop, adapter.getCameraOptions()), c.options);
    }
    // Asked exactly once, with no arguments, whether or not the answer was accepted: a refusal is
    // not retried.
    EXPECT_EQ(channel->calls, (std::vector<std::string>{"getCameraOptions null"}));
  }
}

class HandChannelThroughServiceTest : public ::testing::Test {
 protected:
  ManualLoop loop;
  std::shared_ptr<testing::FakeCameraPlugin> cameras = std::make_shared<testing::FakeCameraPlugin>();
  // The factory hands out the shared fake plugin, so `cameras` is declared before the service that
  // asks for it.
  CameraService camera{[this] { return cameras; }};
  CapabilityGateService gate;
  std::shared_ptr<ScriptedMethodChannel> hand = std::make_shared<ScriptedMethodChannel>();
  std::shared_ptr<ScriptedMethodChannel> media = std::make_shared<ScriptedMethodChannel>();
  // Declared last because it is built from the camera, the gate and both channels; it is also
  // destroyed first.
  VisionService vision{camera, std::make_shared<ChannelVisionEngines>(hand, media), gate};
};

// Without an adapter, listing cameras gives an empty list and selecting one does nothing, both
// without failing. Recording calls do fail. The scripted answer is there to show that it is never
// fetched.
TEST_F(HandChannelThroughServiceTest, WithoutAHandAdapterTheHandSourceAsksNothing) {
  hand->answer("getCameraOptions", json::parse(R"([{"id":"0","label":"A"}])"));
  EXPECT_EQ(runTask(loop, vision.getCameraOptions(true)), std::vector<CameraOption>{});
  // A start of its own that fails (no detection in this build) leaves no adapter either.
  EXPECT_EQ(runTask(loop, vision.startHandDetection(true)), false);
  EXPECT_FALSE(vision.hasHandAdapter());
  EXPECT_EQ(runTask(loop, vision.getCameraOptions(true)), std::vector<CameraOption>{});
  EXPECT_EQ(failureOf(loop, vision.selectCamera("0", true)), std::nullopt);
  // Recording without a hand source fails rather than report a video that was never made.
  EXPECT_EQ(failureOf(loop, vision.startRecording(true)), "Nenhuma detecção de mão para gravar");
  EXPECT_EQ(failureOf(loop, vision.stopRecording(true)), "Nenhuma gravação em andamento");
  EXPECT_TRUE(hand->calls.empty());
}

TEST_F(HandChannelThroughServiceTest, TheHandAdapterCarriesTheCallsAndTheirFailures) {
  // Combined mode reports false as well, but unlike a hand start of its own it keeps the adapter,
  // which is what the calls below need.
  EXPECT_EQ(runTask(loop, vision.startCombinedMode()), false);
  ASSERT_TRUE(vision.hasHandAdapter());

  hand->answer("getCameraOptions", json::parse(R"([{"id":"0","label":"Frontal"}])"));
  EXPECT_EQ(runTask(loop, vision.getCameraOptions(true)), (std::vector<CameraOption>{{"0", "Frontal"}}));
  // Replaces the earlier answer for the same method, so the second request meets a malformed
  // entry.
  hand->answer("getCameraOptions", json::parse(R"([{"id":"0","label":false}])"));
  EXPECT_EQ(failureOf(loop, vision.getCameraOptions(true)), "getCameraOptions: entry 0 has no text \"label\"");

  int notified = 0;
  auto sub = vision.addListener([&] { ++notified; });
  hand->answer("selectCamera", nullptr);
  EXPECT_EQ(failureOf(loop, vision.selectCamera("usb 2", true)), std::nullopt);
  // A successful selection tells the service's listeners once.
  EXPECT_EQ(notified, 1);
  hand->answer("startRecording", nullptr);
  EXPECT_EQ(failureOf(loop, vision.startRecording(true)), std::nullopt);
  hand->fail("stopRecording", "NO_RECORDING", "nothing is being recorded");
  EXPECT_EQ(failureOf(loop, vision.stopRecording(true)), "NO_RECORDING: nothing is being recorded");
  // A method with no scripted answer counts as not implemented on the native side, and that too
  // reaches the caller as a failure.
  hand->answers.erase("selectCamera");
  EXPECT_EQ(failureOf(loop, vision.selectCamera("1", true)), "not implemented: selectCamera");

  // Failed calls are in the list as well: they went out and came back with an error. The id "usb
  // 2" travels unchanged, space included.
  EXPECT_EQ(hand->calls, (std::vector<std::string>{
                             "getCameraOptions null", "getCameraOptions null", R"(selectCamera {"id":"usb 2"})",
                             "startRecording null", "stopRecording null", R"(selectCamera {"id":"1"})"}));
}

// Works without any hand adapter, as the media channel is independent of detection. The path is
// passed on as given, including its space.
TEST_F(HandChannelThroughServiceTest, SavingAVideoGoesToTheMediaChannelAndItsFailureReachesTheCaller) {
  media->answer("saveVideo", nullptr);
  EXPECT_EQ(failureOf(loop, vision.saveVideo("/tmp/take 1.mp4")), std::nullopt);
  media->fail("saveVideo", "DISK_FULL", "no space");
  EXPECT_EQ(failureOf(loop, vision.saveVideo("/tmp/b.mp4")), "DISK_FULL: no space");
  EXPECT_EQ(media->calls,
            (std::vector<std::string>{R"(saveVideo {"path":"/tmp/take 1.mp4"})", R"(saveVideo {"path":"/tmp/b.mp4"})"}));
  EXPECT_TRUE(hand->calls.empty());
}

// Stands for a build whose native side does detect, to reach the stop paths.
class DetectingHandAdapter final : public MediaPipeHandAdapter {
 public:
  using MediaPipeHandAdapter::MediaPipeHandAdapter;
  // Sets the state without using the channel, so the call lists below hold stop calls only.
  // `processing` is what makes isActive() true.
  Task<bool> startDetection(bool) override {
    setEngineState(VisionEngineState::processing);
    co_return true;
  }
};

TEST(HandAdapterStop, ANativeStopFailureIsToleratedAndAnIdleAdapterAsksNothing) {
  ManualLoop loop;
  auto channel = std::make_shared<ScriptedMethodChannel>();
  DetectingHandAdapter adapter{channel};
  // Stopping an adapter that never started must not reach the native side, where there would be
  // nothing to stop.
  runTask(loop, adapter.stopDetection());
  EXPECT_TRUE(channel->calls.empty());  // never started

  ASSERT_EQ(runTask(loop, adapter.startDetection(true)), true);
  EXPECT_TRUE(adapter.isActive());
  channel->fail("stopDetection", "GONE", "engine crashed");
  // The native error is swallowed and the state still returns to uninitialized; otherwise a
  // crashed engine would leave the adapter active and block the restart below.
  EXPECT_EQ(failureOf(loop, adapter.stopDetection()), std::nullopt);
  EXPECT_EQ(adapter.state(), VisionEngineState::uninitialized);
  EXPECT_EQ(channel->calls, (std::vector<std::string>{"stopDetection null"}));

  // "Not implemented" is tolerated the same way when the adapter is disposed while it
  // detects.
  channel->answers.clear();
  ASSERT_EQ(runTask(loop, adapter.startDetection(true)), true);
  int samples = 0;
  auto sub = adapter.handPoses().listen([&](const CorvaneHandPose&) { ++samples; });
  adapter.dispose();
  // dispose() returns at once; its native stop still has to run on the loop.
  loop.runUntilIdle();
  EXPECT_EQ(adapter.state(), VisionEngineState::disposed);
  EXPECT_TRUE(adapter.handPoses().isClosed());
  // A late sample, as an engine might still deliver after disposal. The closed stream drops it
  // without failing.
  adapter.handPoses().add(CorvaneHandPose{});
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(channel->calls.back(), "stopDetection null");
  // Two stops for two starts; the idle stop at the beginning added none.
  EXPECT_EQ(channel->calls.size(), 2u);
}

}  // namespace
}  // namespace corvane
