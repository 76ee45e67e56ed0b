#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_audio_storage.h"
#include "app/vision/vision_quick_recorder.h"
#include "app/vision/vision_quick_slots.h"
#include "app/vision/vision_service.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/temp_folder.h"
#include "tests/vision/scripted_vision.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane::testing {

// An open hand: wrist low, five fingers fanning upwards, `dx` to the side.
inline CorvaneHandPose openHandSample(double shape, double dx = 0) {
  CorvaneHandPose h;
  h.landmarks.push_back({0.5 + dx, 0.85, 0});
  const double baseX[5] = {0.36, 0.43, 0.5, 0.57, 0.64};
  for (int f = 0; f < 5; ++f) {
    for (int j = 1; j <= 4; ++j) {
      const double spread = (baseX[f] - 0.5) * (1 + j * 0.25);
      h.landmarks.push_back({0.5 + dx + spread, 0.7 - j * 0.11 + (f == 0 ? 0.12 : 0), 0});
    }
  }
  h.handedness = Handedness::right;
  h.features = handShape(shape);
  return h;
}

// What a quick recorder works with: the scripted engines behind one front camera, the pose
// library and quick slots over one store, an audio folder of its own, and audio hooks that
// park their callbacks for the test to answer.
struct RecorderRig {
  ManualLoop loop;
  std::shared_ptr<FakeCameraPlugin> cameras = [] {
    auto p = std::make_shared<FakeCameraPlugin>();
    p->cameras = {{"front", CameraLensDirection::front, 0, ""}};
    return p;
  }();
  CameraService camera{[this] { return cameras; }};
  CapabilityGateService gate;
  std::shared_ptr<ScriptedVisionEngines> engines = std::make_shared<ScriptedVisionEngines>();
  VisionService vision{camera, engines, gate};
  MemoryPreferenceStore store;
  PoseGestureManager library{&store, [this] { return loop.wallNow(); }};
  VisionQuickSlots quickSlots{&store};
  TempFolder docs;
  VisionAudioStorage audio{docs.path().string(), [this] { return loop.wallNow(); }};

  std::function<void(std::optional<RecorderAudioPick>)> pendingPick;
  std::function<void(std::optional<SimpleCue>)> pendingEdit;
  std::function<void(std::string)> editorError;
  std::optional<SimpleCue> editedCue;

  QuickRecorderServices services() {
    QuickRecorderServices s{loop, vision, camera, library, quickSlots, audio, {}, {}, {}};
    s.pickFromFiles = [this](std::function<void(std::optional<RecorderAudioPick>)> done) {
      pendingPick = std::move(done);
    };
    s.pickFromSoundHub = [](std::function<void(std::optional<RecorderAudioPick>)> done) { done(std::nullopt); };
    s.editAudioCue = [this](SimpleCue cue, std::string, std::function<void(std::string)> onError,
                            std::function<void(std::optional<SimpleCue>)> done) {
      editedCue = cue;
      editorError = std::move(onError);
      pendingEdit = std::move(done);
    };
    return s;
  }

  // A small file in the test's folder, as a picked audio file.
  std::string audioFile(const std::string& name) {
    const auto path = docs.file(name);
    std::ofstream(path) << "RIFF";
    return path;
  }
};

}  // namespace corvane::testing
