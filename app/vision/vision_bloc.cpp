/*
 * Turns vision events into new states. Each handler that changes something fills a
 * VisionState::Changes, passes it to copyWith() on the current state and publishes the result.
 * Since copyWith() drops the error unless told otherwise, each handler decides whether an earlier
 * error survives.
 */
#include "app/vision/vision_bloc.h"

namespace corvane {

std::string toString(VisionActiveMode mode) {
  switch (mode) {
    case VisionActiveMode::none: return "VisionActiveMode.none";
    case VisionActiveMode::liveOverlay: return "VisionActiveMode.liveOverlay";
    case VisionActiveMode::poseDetector: return "VisionActiveMode.poseDetector";
    case VisionActiveMode::wristVolume: return "VisionActiveMode.wristVolume";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "VisionActiveMode.none";
}

// Builds on a default state, not on a copy of this one, so a field added to VisionState falls back
// to its default unless it is carried over here.
VisionState VisionState::copyWith(const Changes& c) const {
  VisionState next;
  next.isActive = c.isActive.value_or(isActive);
  next.activeMode = c.activeMode.value_or(activeMode);
  next.isVisionAvailable = c.isVisionAvailable.value_or(true);
  // The function separates "not given" from "given as none", though both end with no error.
  next.lastError = c.lastError ? c.lastError() : std::nullopt;
  return next;
}

VisionBloc::VisionBloc() : Bloc<VisionState>(VisionState{}) {
  // No error is passed on, so activating a mode clears the last one.
  on<VisionModeActivated>([this](const VisionModeActivated& e) {
    VisionState::Changes c;
    c.isActive = true;
    c.activeMode = e.mode;
    publish(state().copyWith(c));
  });
  on<VisionModeDeactivated>([this](const VisionModeDeactivated&) {
    VisionState::Changes c;
    c.isActive = false;
    c.activeMode = VisionActiveMode::none;
    // Carried over by hand, so an error is still readable after its mode ends.
    auto error = state().lastError;
    c.lastError = [error] { return error; };
    publish(state().copyWith(c));
  });
  // The platform check only ever reports vision available in this system.
  on<VisionPlatformChecked>([this](const VisionPlatformChecked&) {
    VisionState::Changes c;
    c.isVisionAvailable = true;
    auto error = state().lastError;
    c.lastError = [error] { return error; };
    publish(state().copyWith(c));
  });
  // These three events leave the state as it is and publish nothing.
  on<VisionCameraStatusChanged>([](const VisionCameraStatusChanged&) {});
  on<VisionEngineStatusChanged>([](const VisionEngineStatusChanged&) {});
  on<VisionCalibrationUpdated>([](const VisionCalibrationUpdated&) {});
  // Mode and activity are not given, so an error does not end the active mode.
  on<VisionErrorOccurred>([this](const VisionErrorOccurred& e) {
    VisionState::Changes c;
    auto message = e.message;
    c.lastError = [message] { return std::optional<std::string>(message); };
    publish(state().copyWith(c));
  });
}

}  // namespace corvane
