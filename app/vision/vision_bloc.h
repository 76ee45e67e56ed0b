#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/state_holder.h"

namespace corvane {

enum class VisionActiveMode { none, liveOverlay, poseDetector, wristVolume };
std::string toString(VisionActiveMode mode);

struct VisionState {
  bool isActive = false;
  VisionActiveMode activeMode = VisionActiveMode::none;
  bool isCameraReady = false;
  bool isEngineReady = false;
  bool isCalibrated = false;
  bool isVisionAvailable = true;
  std::optional<std::string> lastError;

  struct Changes {
    std::optional<VisionActiveMode> activeMode;
    std::optional<bool> isActive;
    std::optional<bool> isVisionAvailable;
    // Yields the new error; not given: the error is cleared.
    std::function<std::optional<std::string>()> lastError;
  };
  // Keeps isActive and activeMode where not given; the status flags come out false,
  // availability true, and the error none unless given.
  VisionState copyWith(const Changes& changes) const;

  bool operator==(const VisionState&) const = default;
};

struct VisionModeActivated {
  VisionActiveMode mode;
  bool operator==(const VisionModeActivated&) const = default;
};
struct VisionModeDeactivated {
  bool operator==(const VisionModeDeactivated&) const = default;
};
struct VisionPlatformChecked {
  bool available = true;
  bool operator==(const VisionPlatformChecked&) const = default;
};
struct VisionCameraStatusChanged {
  bool operator==(const VisionCameraStatusChanged&) const = default;
};
struct VisionEngineStatusChanged {
  bool operator==(const VisionEngineStatusChanged&) const = default;
};
struct VisionCalibrationUpdated {
  bool operator==(const VisionCalibrationUpdated&) const = default;
};
struct VisionErrorOccurred {
  std::string message;
  bool operator==(const VisionErrorOccurred&) const = default;
};

// Tells the home screen whether a vision mode is active and which one.
class VisionBloc final : public Bloc<VisionState> {
 public:
  VisionBloc();
};

}  // namespace corvane
