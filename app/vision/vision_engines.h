#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/vision/vision_channel.h"
#include "app/vision/vision_samples.h"
#include "base/task.h"

namespace corvane {

enum class VisionEngineState { uninitialized, ready, processing, error, disposed };
std::string toString(VisionEngineState state);

struct CameraOption {
  std::string id;
  std::string label;
  bool operator==(const CameraOption&) const = default;
};

// The body-pose engine. Loop thread only.
class BodyPoseEngine {
 public:
  virtual ~BodyPoseEngine() = default;
  virtual VisionEngineState state() const = 0;
  // False when the engine cannot run here.
  virtual Task<bool> initialize() = 0;
  // Stops processing; the engine stays ready.
  virtual void pause() = 0;
  virtual void processFrame(const CameraFrame& frame) = 0;
  // A hint of how much work to spend per frame (1..3).
  virtual void setModelComplexity(int complexity) = 0;
  virtual Task<void> dispose() = 0;
  virtual BroadcastStream<CorvanePose>& poses() = 0;
};

// The hand-landmark engine and the camera calls of its native side. Loop thread only.
class HandLandmarkEngine {
 public:
  virtual ~HandLandmarkEngine() = default;
  virtual VisionEngineState state() const = 0;
  bool isActive() const {
    return state() == VisionEngineState::ready || state() == VisionEngineState::processing;
  }
  // False when hand detection is not available here.
  virtual Task<bool> startDetection(bool highAccuracy) = 0;
  // Never fails: a native failure is only reported as a debug line.
  virtual Task<void> stopDetection() = 0;
  virtual void dispose() = 0;
  virtual BroadcastStream<CorvaneHandPose>& handPoses() = 0;
  // These pass the native side's failures on.
  virtual Task<std::vector<CameraOption>> getCameraOptions() = 0;
  virtual Task<void> selectCamera(std::string id) = 0;
  virtual Task<void> startRecording() = 0;
  virtual Task<void> stopRecording() = 0;
};

// The channel that saves recorded videos.
class VisionMediaChannel {
 public:
  virtual ~VisionMediaChannel() = default;
  virtual Task<void> saveVideo(std::string path) = 0;
};

// Makes the engines; one body engine per initialisation, one hand engine per start.
class VisionEngineFactory {
 public:
  virtual ~VisionEngineFactory() = default;
  virtual std::unique_ptr<BodyPoseEngine> makeBodyEngine() = 0;
  virtual std::unique_ptr<HandLandmarkEngine> makeHandEngine() = 0;
  virtual VisionMediaChannel& media() = 0;
};

// Engines whose native side answers on the two method channels. The body engine (Google ML
// Kit) is not part of this build: it fails to initialise.
class ChannelVisionEngines : public VisionEngineFactory {
 public:
  ChannelVisionEngines(std::shared_ptr<MethodChannel> handChannel, std::shared_ptr<MethodChannel> mediaChannel);
  std::unique_ptr<BodyPoseEngine> makeBodyEngine() override;
  std::unique_ptr<HandLandmarkEngine> makeHandEngine() override;
  VisionMediaChannel& media() override { return *_media; }

 private:
  std::shared_ptr<MethodChannel> _handChannel;
  std::unique_ptr<VisionMediaChannel> _media;
};

// The engines of this build: no recognition engine is present. The body engine fails its
// initialisation, hand detection is not available and both channels answer "not
// implemented".
class AbsentVisionEngines final : public ChannelVisionEngines {
 public:
  AbsentVisionEngines();
};

}  // namespace corvane
