#pragma once

#include <memory>

#include "app/vision/api/vision_live_control.h"
#include "app/vision/vision_thermal_governor.h"

namespace corvane {

class PoseAudioPlayer;
class PoseGestureManager;
class VisionDisplaySettings;
class VisionLiveService;
class VisionQuickSlots;

// The home screen's side of live gesture control over the vision services: the quick slots
// and the library for the toggle, the live service, its thermal governor and pose audio.
class VisionLiveController final : public VisionLiveControl {
 public:
  struct Deps {
    Loop& loop;
    VisionLiveService& live;
    VisionQuickSlots& slots;
    PoseGestureManager& library;
    PoseAudioPlayer& audio;
    VisionDisplaySettings& display;
  };
  // Over the process-wide services on the main loop.
  static std::shared_ptr<VisionLiveController> makeDefault();

  explicit VisionLiveController(Deps deps);
  ~VisionLiveController() override;

  bool isRunning() const override;
  Task<bool> hasLivePoses() override;
  Task<bool> start(std::shared_ptr<VisionLiveCallbacks> callbacks) override;
  Task<void> stop() override;
  void startThermalGovernor(bool audioActive) override;
  void stopThermalGovernor() override;
  void setAudioActive(bool active) override;
  Task<void> stopPoseAudio() override;
  double holdProgress() const override;
  bool isPausedForHeatCritical() const override;
  Subscription listen(std::function<void()> onChange) override;

  VisionThermalGovernor& governor() { return _governor; }

 private:
  Deps _deps;
  VisionThermalGovernor _governor;
};

}  // namespace corvane
