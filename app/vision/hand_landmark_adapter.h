#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/vision/vision_channel.h"
#include "app/vision/vision_engines.h"
#include "base/state_holder.h"

namespace corvane {

// Reads a "getCameraOptions" answer: null is an empty list; anything but a list of maps
// whose "id" and "label" are texts fails the whole answer.
std::vector<CameraOption> cameraOptionsFromChannel(const nlohmann::json& answer);

// The hand-landmark engine (MediaPipe) over the channel "com.corvane/hand_landmarks".
// No native detection starts in this build; a build that has one derives from this class
// and reports its engine state through setEngineState. Loop thread only.
class MediaPipeHandAdapter : public HandLandmarkEngine {
 public:
  explicit MediaPipeHandAdapter(std::shared_ptr<MethodChannel> channel);

  VisionEngineState state() const override { return _state; }
  Task<bool> startDetection(bool highAccuracy) override;
  // A native side that fails to stop is only reported; the adapter is stopped regardless.
  Task<void> stopDetection() override;
  void dispose() override;
  BroadcastStream<CorvaneHandPose>& handPoses() override { return _handPoses; }
  Task<std::vector<CameraOption>> getCameraOptions() override;
  Task<void> selectCamera(std::string id) override;
  Task<void> startRecording() override;
  Task<void> stopRecording() override;

  Subscription addListener(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

 protected:
  void setEngineState(VisionEngineState state);
  MethodChannel& channel() { return *_channel; }

 private:
  std::shared_ptr<MethodChannel> _channel;
  VisionEngineState _state = VisionEngineState::uninitialized;
  BroadcastStream<CorvaneHandPose> _handPoses;
  Listeners<> _listeners;
};

// Saves recorded videos over the channel "com.corvane/vision_media".
class ChannelVisionMedia final : public VisionMediaChannel {
 public:
  explicit ChannelVisionMedia(std::shared_ptr<MethodChannel> channel)
      : _channel(channel ? std::move(channel) : std::make_shared<UnansweredMethodChannel>(kVisionMediaChannel)) {}
  Task<void> saveVideo(std::string path) override;

 private:
  std::shared_ptr<MethodChannel> _channel;
};

}  // namespace corvane
