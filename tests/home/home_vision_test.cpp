/*
 * Checks how the home state switches live gesture control on and off. A toggle passes the camera
 * permission and the check for poses before it starts control, and the thermal governor and the
 * mode callback follow only a successful start. A fake control records the order of calls, and
 * counters and flags in the test class stand in for the permission prompt, the setup sheet and the
 * mode listener.
 */
#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

// Live control that records what the home screen asks of it.
class FakeVisionLive final : public VisionLiveControl {
 public:
  bool running = false;
  bool poses = true;
  bool startSucceeds = true;
  std::vector<std::string> calls;

  bool isRunning() const override { return running; }
  Task<bool> hasLivePoses() override {
    calls.push_back("poses");
    co_return poses;
  }
  Task<bool> start(std::shared_ptr<VisionLiveCallbacks>) override {
    calls.push_back("start");
    // A failed start leaves running false, so the fake's state agrees with the result it returns.
    running = startSucceeds;
    co_return startSucceeds;
  }
  Task<void> stop() override {
    calls.push_back("stop");
    running = false;
    co_return;
  }
  void startThermalGovernor(bool audioActive) override {
    calls.push_back(audioActive ? "governor:audio" : "governor:quiet");
  }
  void stopThermalGovernor() override { calls.push_back("governor:stop"); }
  void setAudioActive(bool) override {}
  Task<void> stopPoseAudio() override { co_return; }
  double holdProgress() const override { return 0; }
  bool isPausedForHeatCritical() const override { return false; }
  Subscription listen(std::function<void()>) override { return {}; }
};

class HomeVisionTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    // Builds the state again with the vision hooks in place, and only then loads the list into it.
    build([this](HomeDependencies& d) {
      d.vision = vision;
      d.ensureCameraPermission = [this]() -> Task<bool> { co_return cameraAllowed; };
      d.openVisionSetupSheet = [this] { ++setupSheets; };
      d.visionLiveModeChanged = [this](bool live) { modes.push_back(live); };
    });
    load({cueOf("a")});
  }
  // Drains the loop, so the whole start or stop sequence has finished before a test looks at the
  // result.
  void toggle() {
    start(state->onToggleVisionLive());
    loop.runUntilIdle();
  }
  std::shared_ptr<FakeVisionLive> vision = std::make_shared<FakeVisionLive>();
  bool cameraAllowed = true;
  int setupSheets = 0;
  std::vector<bool> modes;
};

TEST_F(HomeVisionTest, ToggleStartsWithTheGovernorAndASecondToggleStops) {
  toggle();
  EXPECT_TRUE(state->isVisionLiveActive());
  // The order matters: poses are checked before the start, and the governor comes after it. It is
  // told "quiet" because no cue is playing.
  EXPECT_EQ(vision->calls, (std::vector<std::string>{"poses", "start", "governor:quiet"}));
  EXPECT_EQ(banner(), "👁 Corvane Vision ATIVO — controlando por gestos");
  toggle();  // a second request while it runs is a stop, never a second start
  EXPECT_FALSE(state->isVisionLiveActive());
  EXPECT_EQ(vision->calls.back(), "stop");
  EXPECT_EQ(modes, (std::vector<bool>{true, false}));
  EXPECT_TRUE(logged("VISION_LIVE", "Vision persistente desligado"));
}

TEST_F(HomeVisionTest, WithoutPosesTheSetupOpensAndAFailedStartLeavesTheStateHolderAlone) {
  vision->poses = false;
  toggle();
  EXPECT_EQ(setupSheets, 1);
  // Missing poses open the setup sheet in place of a start.
  EXPECT_EQ(std::count(vision->calls.begin(), vision->calls.end(), "start"), 0);

  vision->poses = true;
  vision->startSucceeds = false;
  toggle();
  EXPECT_EQ(banner(), "Não foi possível iniciar o Vision");
  // The mode callback stays silent after a failed start, so its listener never sees a live mode
  // that did not begin.
  EXPECT_TRUE(modes.empty());
  EXPECT_EQ(std::count(vision->calls.begin(), vision->calls.end(), "governor:quiet"), 0);
}

TEST_F(HomeVisionTest, ARefusedCameraStartsNothingAndTheSetupStopsLiveControlFirst) {
  cameraAllowed = false;
  toggle();
  EXPECT_FALSE(state->isVisionLiveActive());
  EXPECT_EQ(std::count(vision->calls.begin(), vision->calls.end(), "start"), 0);

  cameraAllowed = true;
  toggle();
  ASSERT_TRUE(state->isVisionLiveActive());
  // Opening the setup while control is live has to end live mode as well as show the sheet. The
  // count of one also shows that the refused camera did not open it.
  state->onOpenVisionConfig();
  loop.runUntilIdle();
  EXPECT_FALSE(state->isVisionLiveActive());
  EXPECT_EQ(setupSheets, 1);
}

}  // namespace
}  // namespace corvane
