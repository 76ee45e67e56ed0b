#include "app/vision/vision_engines.h"

#include "app/foundation/debug_print.h"

namespace corvane {

std::string toString(VisionEngineState state) {
  switch (state) {
    case VisionEngineState::uninitialized: return "VisionEngineState.uninitialized";
    case VisionEngineState::ready: return "VisionEngineState.ready";
    case VisionEngineState::processing: return "VisionEngineState.processing";
    case VisionEngineState::error: return "VisionEngineState.error";
    case VisionEngineState::disposed: return "VisionEngineState.disposed";
  }
  return "VisionEngineState.uninitialized";
}

namespace {

// The body-pose engine (Google ML Kit) is not part of this build: it fails to initialise.
class MLKitAdapter final : public BodyPoseEngine {
 public:
  VisionEngineState state() const override { return _state; }
  Task<bool> initialize() override {
    _state = VisionEngineState::error;
    co_return false;
  }
  void pause() override {
    if (_state == VisionEngineState::processing) _state = VisionEngineState::ready;
  }
  void processFrame(const CameraFrame&) override {}
  void setModelComplexity(int) override {}
  Task<void> dispose() override {
    _poses.close();
    _state = VisionEngineState::disposed;
    co_return;
  }
  BroadcastStream<CorvanePose>& poses() override { return _poses; }

 private:
  VisionEngineState _state = VisionEngineState::uninitialized;
  BroadcastStream<CorvanePose> _poses;
};

// The hand-landmark engine answers on the channel "com.corvane/hand_landmarks", which no
// native side implements here: detection is unavailable and its calls "not implemented".
class MediaPipeHandAdapter final : public HandLandmarkEngine {
 public:
  VisionEngineState state() const override { return _state; }
  Task<bool> startDetection(bool) override { co_return false; }
  Task<void> stopDetection() override {
    _state = VisionEngineState::uninitialized;
    debugPrint("🤚 [MediaPipeHand] Detecção parada (state → uninitialized)");
    co_return;
  }
  void dispose() override {
    _handPoses.close();
    _state = VisionEngineState::disposed;
  }
  BroadcastStream<CorvaneHandPose>& handPoses() override { return _handPoses; }
  Task<std::vector<CameraOption>> getCameraOptions() override {
    throw ChannelNotImplemented("getCameraOptions");
    co_return std::vector<CameraOption>{};
  }
  Task<void> selectCamera(std::string) override {
    throw ChannelNotImplemented("selectCamera");
    co_return;
  }
  Task<void> startRecording() override {
    throw ChannelNotImplemented("startRecording");
    co_return;
  }
  Task<void> stopRecording() override {
    throw ChannelNotImplemented("stopRecording");
    co_return;
  }

 private:
  VisionEngineState _state = VisionEngineState::uninitialized;
  BroadcastStream<CorvaneHandPose> _handPoses;
};

class AbsentMediaChannel final : public VisionMediaChannel {
 public:
  Task<void> saveVideo(std::string) override {
    throw ChannelNotImplemented("saveVideo");
    co_return;
  }
};

}  // namespace

std::unique_ptr<BodyPoseEngine> AbsentVisionEngines::makeBodyEngine() { return std::make_unique<MLKitAdapter>(); }
std::unique_ptr<HandLandmarkEngine> AbsentVisionEngines::makeHandEngine() { return std::make_unique<MediaPipeHandAdapter>(); }
VisionMediaChannel& AbsentVisionEngines::media() {
  static AbsentMediaChannel channel;
  return channel;
}

}  // namespace corvane
