#pragma once

#include <memory>
#include <vector>

#include "platform/api/camera.h"

namespace corvane {

class Loop;

// The machine's cameras through Qt Multimedia: the device list, a controller with frames
// delivered through a video sink (so frames flow with or without a recording), and video
// recording to a file. Loop thread only; the loop is Qt's, so Qt's signals arrive on it.
class QtCameraPlugin final : public CameraPlugin {
 public:
  explicit QtCameraPlugin(Loop& loop) : _loop(loop) {}
  bool available() const override { return true; }
  Task<std::vector<CameraDescription>> availableCameras() override;
  std::unique_ptr<CameraController> createController(const CameraDescription& camera, ResolutionPreset preset,
                                                     bool enableAudio) override;

  // The target size of a preset: low 320x240, medium 720x480, high 1280x720, very high
  // 1920x1080, ultra high 3840x2160, max the largest the camera offers (0x0).
  static std::pair<int, int> presetSize(ResolutionPreset preset);

 private:
  Loop& _loop;
};

}  // namespace corvane
