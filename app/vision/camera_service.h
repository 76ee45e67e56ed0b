#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/vision_samples.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "platform/api/camera.h"

namespace corvane {

enum class CameraServiceState { uninitialized, initializing, ready, paused, error, disposed };
std::string toString(CameraServiceState state);

// Chooses the camera's resolution preset from the device tier.
class CapabilityGateService {
 public:
  // isLowTier: whether the device tier is low; none means "not low".
  explicit CapabilityGateService(std::function<bool()> isLowTier = {}) : _isLowTier(std::move(isLowTier)) {}
  static CapabilityGateService& instance();
  ResolutionPreset cameraPreset() const {
    return _isLowTier && _isLowTier() ? ResolutionPreset::low : ResolutionPreset::medium;
  }

 private:
  std::function<bool()> _isLowTier;
};

// Owns the one camera controller of the vision subsystem. Loop thread only.
class CameraService {
 public:
  using PlatformProvider = std::function<std::shared_ptr<CameraPlugin>()>;

  static CameraService& instance();
  // The composition root tells the process-wide instance where the cameras come from;
  // without it there are no cameras.
  static void setPlatformProvider(PlatformProvider provider);

  explicit CameraService(PlatformProvider platform);
  CameraService(const CameraService&) = delete;
  CameraService& operator=(const CameraService&) = delete;

  Task<bool> initialize(ResolutionPreset preset);
  Task<void> releaseForExternalUse();
  // A ready or paused camera stops its stream and lets its controller go, so that the
  // recognition engines can open the camera themselves; any other state is left as it is.
  Task<void> handOverToEngines();
  Task<void> disposeController();
  Task<void> pause();
  Task<void> resume();
  Task<void> startImageStream();
  Task<void> stopImageStream();
  Task<void> startVideoRecording();
  // Hands the recorded file to saveVideo; its failure reaches the caller.
  Task<void> stopVideoRecording();
  Task<void> selectCamera(std::string name);

  // Where a recorded video goes (the vision-media channel); set by the vision service.
  std::function<Task<void>(std::string path)> saveVideo;

  std::vector<CameraDescription> cameras() const { return _cameras; }
  int currentIndex() const { return _currentIndex; }
  CameraServiceState state() const { return _state; }
  const std::optional<std::string>& errorMessage() const { return _errorMessage; }
  ResolutionPreset preset() const { return _preset; }
  bool isStreaming() const { return _isStreaming; }
  // Whether the current controller records a video right now.
  bool isRecordingVideo() const { return _controller && _controller->isRecordingVideo(); }
  CameraController* controller() const { return _controller.get(); }
  BroadcastStream<CameraFrame>& frames() { return _frames; }

  Subscription addListener(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

 private:
  Task<void> openController();
  void onFrame(const CameraImage& image);
  void notify() { _listeners.notify(); }

  PlatformProvider _platform;
  std::unique_ptr<CameraController> _controller;
  std::vector<CameraDescription> _cameras;
  int _currentIndex = 0;
  CameraServiceState _state = CameraServiceState::uninitialized;
  std::optional<std::string> _errorMessage;
  ResolutionPreset _preset = ResolutionPreset::medium;
  BroadcastStream<CameraFrame> _frames;
  bool _isStreaming = false;
  Listeners<> _listeners;
};

}  // namespace corvane
