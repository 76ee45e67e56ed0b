/*
 * Supplies the vision engines and the media access, built on method channels. ChannelVisionEngines
 * keeps the hand channel for the engines it makes later and wraps the media channel at once.
 * AbsentVisionEngines reuses the same factories with channels that nothing answers. The body
 * engine is a stand-alone class that needs no channel and delivers no poses.
 */
#include "app/vision/vision_engines.h"

#include "app/vision/hand_landmark_adapter.h"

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
  // Reports failure through both the false result and the error state; it does not throw.
  Task<bool> initialize() override {
    _state = VisionEngineState::error;
    co_return false;
  }
  // Acts only while processing, so pausing after a failed start leaves the error state visible.
  void pause() override {
    if (_state == VisionEngineState::processing) _state = VisionEngineState::ready;
  }
  // Frames are dropped, so the poses stream stays silent until dispose() closes it.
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

}  // namespace

ChannelVisionEngines::ChannelVisionEngines(std::shared_ptr<MethodChannel> handChannel,
                                           std::shared_ptr<MethodChannel> mediaChannel)
    : _handChannel(std::move(handChannel)), _media(std::make_unique<ChannelVisionMedia>(std::move(mediaChannel))) {}

std::unique_ptr<BodyPoseEngine> ChannelVisionEngines::makeBodyEngine() { return std::make_unique<MLKitAdapter>(); }

// Each call makes a new adapter owned by the caller, but all of them share one channel.
std::unique_ptr<HandLandmarkEngine> ChannelVisionEngines::makeHandEngine() {
  return std::make_unique<MediaPipeHandAdapter>(_handChannel);
}

// Both channels keep their usual names, but each call on them ends in ChannelNotImplemented.
AbsentVisionEngines::AbsentVisionEngines()
    : ChannelVisionEngines(std::make_shared<UnansweredMethodChannel>(kHandLandmarksChannel),
                           std::make_shared<UnansweredMethodChannel>(kVisionMediaChannel)) {}

}  // namespace corvane
