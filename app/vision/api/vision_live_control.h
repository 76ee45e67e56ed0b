#pragma once

#include <functional>
#include <memory>

#include "app/vision/api/vision_live_callbacks.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

// What the home screen drives of live gesture control: its toggle, the thermal governor,
// pose audio, and what its live overlay draws. Loop thread only.
class VisionLiveControl {
 public:
  virtual ~VisionLiveControl() = default;

  virtual bool isRunning() const = 0;
  // Loads the quick slots and reloads the pose library; true when a slot holds a pose or
  // a library pose is active (otherwise the home screen opens the setup sheet).
  virtual Task<bool> hasLivePoses() = 0;
  // Starts with the quick-slot poses ahead of the active library poses. False when nothing
  // could start (no pose, no camera, no engine) or a start is already under way.
  virtual Task<bool> start(std::shared_ptr<VisionLiveCallbacks> callbacks) = 0;
  virtual Task<void> stop() = 0;

  virtual void startThermalGovernor(bool audioActive) = 0;
  virtual void stopThermalGovernor() = 0;
  // Whether some audio cue is playing (the governor postpones its recovery meanwhile).
  virtual void setAudioActive(bool active) = 0;
  // Stops every sound started by a pose; started without waiting by stop-everything.
  virtual Task<void> stopPoseAudio() = 0;

  // For the live overlay: the progress of the current hold (0..1) and whether live control
  // is paused because of heat. onChange is called after either changes.
  virtual double holdProgress() const = 0;
  virtual bool isPausedForHeatCritical() const = 0;
  virtual Subscription listen(std::function<void()> onChange) = 0;
};

// The control of a build without gesture recognition: nothing to start, nothing to stop.
class NullVisionLiveControl final : public VisionLiveControl {
 public:
  bool isRunning() const override { return false; }
  Task<bool> hasLivePoses() override { co_return false; }
  Task<bool> start(std::shared_ptr<VisionLiveCallbacks>) override { co_return false; }
  Task<void> stop() override { co_return; }
  void startThermalGovernor(bool) override {}
  void stopThermalGovernor() override {}
  void setAudioActive(bool) override {}
  Task<void> stopPoseAudio() override { co_return; }
  double holdProgress() const override { return 0; }
  bool isPausedForHeatCritical() const override { return false; }
  Subscription listen(std::function<void()>) override { return {}; }
};

}  // namespace corvane
