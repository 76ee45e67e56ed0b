#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/task.h"
#include "platform/api/plugin_registry.h"

namespace corvane {

enum class CameraLensDirection { front, back, external };
enum class ResolutionPreset { low, medium, high, veryHigh, ultraHigh, max };

struct CameraDescription {
  std::string name;  // unique on the machine; selection goes by it
  CameraLensDirection lensDirection = CameraLensDirection::external;
  int sensorOrientation = 0;
  std::string lensType;
  bool operator==(const CameraDescription&) const = default;
};

// One delivered image, 32-bit RGBA rows without padding.
struct CameraImage {
  int width = 0;
  int height = 0;
  std::int64_t timestampMs = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> rgba;
};

// One opened camera. Loop thread only; frames are delivered on the loop.
class CameraController {
 public:
  using FrameCallback = std::function<void(const CameraImage&)>;
  virtual ~CameraController() = default;

  virtual const CameraDescription& description() const = 0;
  // Throws std::runtime_error with the platform's reason when the camera cannot be opened.
  virtual Task<void> initialize() = 0;
  virtual Task<void> dispose() = 0;
  virtual bool isInitialized() const = 0;
  // Whether frames can be delivered without a recording.
  virtual bool supportsImageStream() const = 0;
  virtual Task<void> startImageStream(FrameCallback onFrame) = 0;
  virtual Task<void> stopImageStream() = 0;
  virtual bool isRecordingVideo() const = 0;
  // Records a video and hands each frame to onFrame while it records.
  virtual Task<void> startVideoRecording(FrameCallback onFrame) = 0;
  // The path of the recorded file.
  virtual Task<std::string> stopVideoRecording() = 0;
};

// The machine's cameras (the Camera plug-in role).
class CameraPlugin : public Plugin {
 public:
  PluginRole role() const override { return PluginRole::Camera; }
  virtual Task<std::vector<CameraDescription>> availableCameras() = 0;
  virtual std::unique_ptr<CameraController> createController(const CameraDescription& camera, ResolutionPreset preset,
                                                             bool enableAudio) = 0;
};

}  // namespace corvane
