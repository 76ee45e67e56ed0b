/*
 * Declares a coroutine service that owns a body engine and a hand engine, takes the factory for
 * them from outside, and borrows the camera and the capability gate. Callers start an engine
 * through a Task<bool> and then listen on bodyPoses() or handPoses(), which belong to the service
 * and not to an engine. The setup sheet shows the order for body tracking: camera hand-over,
 * resume(), initialize(), then listen. It winds down by cancelling its subscriptions and awaiting
 * stopHandDetection() and then pause().
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/camera_service.h"
#include "app/vision/vision_engines.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

enum class VisionServiceState { uninitialized, initializing, ready, paused, error };
std::string toString(VisionServiceState state);

// Puts the recognition engines behind one object and republishes their samples as two
// streams that stay open for the whole run. Loop thread only.
class VisionService {
 public:
  static VisionService& instance();
  // The composition root hands the process-wide instance its engines; until then it uses
  // AbsentVisionEngines.
  static void setProcessEngines(std::shared_ptr<VisionEngineFactory> engines);

  // Camera and gate are kept as references, so both must outlive the service; the factory is
  // shared and stays alive with it.
  VisionService(CameraService& camera, std::shared_ptr<VisionEngineFactory> engines,
                CapabilityGateService& gate = CapabilityGateService::instance());
  VisionService(const VisionService&) = delete;
  VisionService& operator=(const VisionService&) = delete;

  Task<bool> initialize();
  Task<bool> startHandDetection(bool highAccuracy);
  Task<bool> startCombinedMode();
  Task<void> stopHandDetection();
  Task<void> pause();
  Task<void> resume();
  Task<void> disposeEngines();
  Task<std::vector<CameraOption>> getCameraOptions(bool forHand);
  Task<void> selectCamera(std::string id, bool forHand);
  Task<void> startRecording(bool forHand);
  Task<void> stopRecording(bool forHand);
  Task<void> saveVideo(std::string path);

  CameraController* cameraController() const { return _camera.controller(); }
  CameraService& camera() { return _camera; }
  VisionServiceState state() const { return _state; }
  const std::optional<std::string>& errorMessage() const { return _errorMessage; }
  BroadcastStream<CorvanePose>& bodyPoses() { return _bodyPoses; }
  BroadcastStream<CorvaneHandPose>& handPoses() { return _handPoses; }
  bool hasHandAdapter() const { return static_cast<bool>(_handAdapter); }
  bool hasActiveBodyAdapter() const { return _activeBodyAdapter != nullptr; }

  Subscription addListener(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

 private:
  void subscribeToCamera();
  void subscribeToBodyEngine();
  void onCameraFrame(const CameraFrame& frame);
  void notify() { _listeners.notify(); }

  CameraService& _camera;
  std::shared_ptr<VisionEngineFactory> _engines;
  CapabilityGateService& _gate;
  std::unique_ptr<BodyPoseEngine> _bodyAdapter;
  // Non-owning pointer; null means no body engine is active, which is what hasActiveBodyAdapter()
  // reports.
  BodyPoseEngine* _activeBodyAdapter = nullptr;
  std::unique_ptr<HandLandmarkEngine> _handAdapter;
  VisionServiceState _state = VisionServiceState::uninitialized;
  std::optional<std::string> _errorMessage;
  // Members are destroyed in reverse order, so the subscriptions go before the engines declared
  // above them.
  Subscription _cameraSubscription;
  Subscription _bodySubscription;
  Subscription _handSubscription;
  BroadcastStream<CorvanePose> _bodyPoses;
  BroadcastStream<CorvaneHandPose> _handPoses;
  Listeners<> _listeners;
};

}  // namespace corvane
