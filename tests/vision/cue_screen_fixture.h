#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/vision/pose_audio_player.h"
#include "app/vision/pose_detector_screen_model.h"
#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_audio_storage.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_service.h"
#include "app/vision/wrist_volume_screen_model.h"
#include "platform/prefs/map_preference_store.h"
#include "tests/support/null_audio_engine.h"
#include "tests/vision/scripted_vision.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane::testing {

// A store whose reads can be made to fail, as a damaged preference file would.
class FlakyPreferenceStore final : public MapPreferenceStore {
 public:
  bool failReads = false;
  std::optional<PreferenceValue> value(const std::string& key) const override {
    if (failReads) throw std::runtime_error("preferências ilegíveis");
    return MapPreferenceStore::value(key);
  }

 protected:
  Loaded load() override { return Loaded{{}, true, {}}; }
  bool persist(const Values&, std::string&) override { return true; }
};

class RecordingPoseAudioEngine final : public NullAudioEngine {
 public:
  using NullAudioEngine::NullAudioEngine;
  std::vector<std::string> calls;
  Task<EngineStatus> play(std::string cueId, PlayOptions) override {
    calls.push_back("play " + cueId);
    co_return EngineStatus::success();
  }
  Task<void> stop(std::string cueId, double) override {
    calls.push_back("stop " + cueId);
    co_return;
  }
};

// The home screen's side of a recognised pose's action.
class RecordingActions final : public VisionLiveCallbacks {
 public:
  std::vector<std::string> actions;
  std::function<void()> onGoHook;
  void onGo() override {
    actions.push_back("go");
    if (onGoHook) onGoHook();
  }
  void onBack() override { actions.push_back("back"); }
  void onAdjustVolume(double delta) override { actions.push_back("volume " + std::to_string(static_cast<int>(delta * 100))); }
};

// A right hand of 21 landmarks in the engines' order (wrist, thumb, then the four fingers
// from their bases), the wrist low in the picture and the line from the wrist to the middle
// finger's base turned `degrees` clockwise from straight up, with the feature vector `shape`.
inline CorvaneHandPose turnedHand(double degrees, double shape = 0.0, Handedness side = Handedness::right) {
  static constexpr double kUpright[21][2] = {
      {0, 0},           {-0.04, -0.03},   {-0.07, -0.06},  {-0.09, -0.09},  {-0.11, -0.12},  {-0.035, -0.13},
      {-0.04, -0.18},   {-0.045, -0.21},  {-0.05, -0.24},  {0, -0.14},      {0, -0.2},       {0, -0.235},
      {0, -0.265},      {0.03, -0.13},    {0.035, -0.18},  {0.04, -0.21},   {0.045, -0.235}, {0.055, -0.11},
      {0.065, -0.15},   {0.07, -0.175},   {0.075, -0.195}};
  CorvaneHandPose s;
  s.handedness = side;
  s.features = handShape(shape);
  const double r = degrees * 3.14159265358979323846 / 180.0;
  for (const auto& point : kUpright) {
    const double x = point[0] * 0.9;  // the picture is wider than tall
    const double y = point[1] * 1.5;
    // Clockwise on screen, where rows grow downwards.
    s.landmarks.push_back({0.5 + x * std::cos(r) - y * std::sin(r), 0.78 + x * std::sin(r) + y * std::cos(r), 0});
  }
  return s;
}

// The vision services of one cue screen over the scripted engines and a fake camera.
struct CueScreenServices {
  ManualLoop loop;
  FlakyPreferenceStore store;
  std::shared_ptr<FakeCameraPlugin> cameras = [] {
    auto p = std::make_shared<FakeCameraPlugin>();
    p->cameras = {{"front0", CameraLensDirection::front, 0, ""}};
    return p;
  }();
  CameraService camera{[this] { return cameras; }};
  std::shared_ptr<ScriptedVisionEngines> engines = std::make_shared<ScriptedVisionEngines>();
  CapabilityGateService gate;
  VisionService vision{camera, engines, gate};
  VisionDisplaySettings display{&store};
  PoseGestureManager library{&store, [] { return std::int64_t{1}; }};
  std::shared_ptr<RecordingPoseAudioEngine> audioEngine = std::make_shared<RecordingPoseAudioEngine>(loop);
  PoseAudioPlayer audio{[this] { return audioEngine; }};
  std::string documents = [] {
    auto dir = std::filesystem::temp_directory_path() / ("corvane-cue-screens-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  VisionAudioStorage audioStorage{documents};
  std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();

  CueScreenServices() { engines->loop = &loop; }
  ~CueScreenServices() {
    std::error_code ignored;
    std::filesystem::remove_all(documents, ignored);
  }

  PoseDetectorScreenModel::Deps detectorDeps() {
    return PoseDetectorScreenModel::Deps{loop, vision, display, library, audio, audioStorage, &store, nullptr, actions};
  }
  WristVolumeScreenModel::Deps wristDeps(std::function<void(double)> onVolume = {}) {
    return WristVolumeScreenModel::Deps{loop, vision, display, std::move(onVolume)};
  }
  // A group "Palco" holding the given poses; gives its id.
  std::string groupOf(std::vector<PoseGesture> poses) {
    const PoseGroup group = library.createGroup("Palco");
    for (const auto& p : poses) {
      library.addPose(p);
      library.addPoseToGroup(p.id, group.id);
    }
    return group.id;
  }
  // Shows the same hand every 100 ms for `ms`.
  void holdHand(const CorvaneHandPose& sample, Millis ms) {
    for (Millis t = 0; t < ms; t += 100) {
      engines->emitHand(sample);
      loop.advance(100);
    }
    engines->emitHand(sample);
  }
};

}  // namespace corvane::testing
