/*
 * Keeps the vision settings in memory and mirrors them to the preference store. load() fills the
 * fields once, replacing absent values with defaults and bringing tuning values into range. After
 * that each setter limits its value where a range applies, writes it to the store and then
 * notifies the listeners. The two distances are tied together, so changing one can move and store
 * the other as well.
 */
#include "app/vision/vision_display_settings.h"

#include <algorithm>

#include "platform/api/preference_store.h"

namespace corvane {

namespace {
// These strings are the stored names: changing one makes the saved value unreachable, and load()
// then falls back to the default.
constexpr const char* kCameraMirrorH = "vision_camera_mirror_h";
constexpr const char* kCameraMirrorV = "vision_camera_mirror_v";
constexpr const char* kCameraRotation = "vision_camera_rotation";
constexpr const char* kOverlayMirrorH = "vision_overlay_mirror_h";
constexpr const char* kOverlayMirrorV = "vision_overlay_mirror_v";
constexpr const char* kOverlayRotation = "vision_overlay_rotation";
constexpr const char* kHandMirrorH = "vision_hand_overlay_mirror_h";
constexpr const char* kHandMirrorV = "vision_hand_overlay_mirror_v";
constexpr const char* kHandRotation = "vision_hand_overlay_rotation";
constexpr const char* kShowPreview = "vision_show_camera_preview";
constexpr const char* kShowSkeleton = "vision_show_skeleton_overlay";
constexpr const char* kMotion = "vision_linha_pluma_motion_sensitivity";
constexpr const char* kPowerRate = "vision_linha_pluma_power_rate";
constexpr const char* kLateralSensitivity = "vision_linha_pluma_lateral_sensitivity";
constexpr const char* kLateralPower = "vision_linha_pluma_lateral_power";
constexpr const char* kInvert = "vision_linha_pluma_invert_horizontal";
constexpr const char* kMinDistance = "vision_linha_pluma_minimum_distance";
constexpr const char* kMaxDistance = "vision_linha_pluma_maximum_distance";
constexpr const char* kPerformance = "vision_device_performance";
constexpr const char* kAlignment = "vision_hand_camera_alignment_version";

// The least room kept between the minimum and maximum distance; load() and both distance setters
// enforce it.
constexpr double kDistanceGap = 0.05;
}  // namespace

VisionDisplaySettings& VisionDisplaySettings::instance() {
  static VisionDisplaySettings settings;
  return settings;
}

// Looked up at each call, so the shared store is not touched until a value is first read or
// written.
PreferenceStore& VisionDisplaySettings::store() const { return _store ? *_store : PreferenceStore::instance(); }

void VisionDisplaySettings::load() {
  if (_loaded) return;
  auto& s = store();
  // A missing version counts as 0, so a fresh store also takes the reset branch.
  const bool current = s.getInt(kAlignment).value_or(0) >= kAlignmentVersion;
  if (current) {
    _cameraMirrorH = s.getBool(kCameraMirrorH).value_or(false);
    _handOverlayMirrorH = s.getBool(kHandMirrorH).value_or(false);
  } else {
    // Values stored under an older orientation scheme would turn the image the wrong way.
    _cameraMirrorH = false;
    _handOverlayMirrorH = false;
    s.setBool(kCameraMirrorH, false);
    s.setBool(kHandMirrorH, false);
    s.setInt(kCameraRotation, 0);
    s.setInt(kOverlayRotation, 0);
    s.setInt(kHandRotation, 0);
    // Until this is written, a later load takes the reset branch again, so it follows the values
    // it vouches for. The vertical mirrors and the overlay's horizontal mirror are not reset and
    // are read below in both cases.
    s.setInt(kAlignment, kAlignmentVersion);
  }
  _cameraMirrorV = s.getBool(kCameraMirrorV).value_or(false);
  _cameraRotation = current ? s.getInt(kCameraRotation).value_or(0) : 0;
  _overlayMirrorH = s.getBool(kOverlayMirrorH).value_or(false);
  _overlayMirrorV = s.getBool(kOverlayMirrorV).value_or(false);
  _overlayRotation = current ? s.getInt(kOverlayRotation).value_or(0) : 0;
  _handOverlayMirrorV = s.getBool(kHandMirrorV).value_or(false);
  _handOverlayRotation = current ? s.getInt(kHandRotation).value_or(0) : 0;
  _showCameraPreview = s.getBool(kShowPreview).value_or(true);
  _showSkeletonOverlay = s.getBool(kShowSkeleton).value_or(true);
  // Out-of-range stored numbers are corrected in memory only; the store keeps them until a setter
  // or a reset writes the key.
  _motionSensitivity = std::clamp(s.getReal(kMotion).value_or(1.0), 0.5, 2.0);
  _powerRate = std::clamp(s.getReal(kPowerRate).value_or(0.15), 0.05, 0.4);
  _lateralSensitivity = std::clamp(s.getReal(kLateralSensitivity).value_or(1.0), 0.25, 2.0);
  _lateralPower = std::clamp(s.getReal(kLateralPower).value_or(0.5), 0.1, 1.0);
  _invertHorizontal = s.getBool(kInvert).value_or(false);
  _minimumDistance = std::clamp(s.getReal(kMinDistance).value_or(0.12), 0.02, 0.9);
  // The lower bound uses the minimum just loaded, so the minimum must be read first. With 0.6 and
  // 0.5 stored, the maximum becomes 0.65. The largest minimum, 0.9, gives a bound of 0.95, still
  // below 1.2 as clamp requires.
  _maximumDistance = std::clamp(s.getReal(kMaxDistance).value_or(0.5), _minimumDistance + kDistanceGap, 1.2);
  _devicePerformance = s.getInt(kPerformance).value_or(0);
  // Set before notifying, so a listener that calls load() returns at once instead of starting a
  // second read.
  _loaded = true;
  notify();
}

// Changes memory only; storing and notifying are left to the caller. The same values appear as
// fallbacks in load() and as initial values in the class, so a changed default has to be changed
// in all three.
void VisionDisplaySettings::defaults() {
  _cameraMirrorH = _cameraMirrorV = false;
  _cameraRotation = 0;
  _overlayMirrorH = _overlayMirrorV = false;
  _overlayRotation = 0;
  _handOverlayMirrorH = _handOverlayMirrorV = false;
  _handOverlayRotation = 0;
  _showCameraPreview = _showSkeletonOverlay = true;
  _motionSensitivity = 1.0;
  _powerRate = 0.15;
  _lateralSensitivity = 1.0;
  _lateralPower = 0.5;
  _invertHorizontal = false;
  _minimumDistance = 0.12;
  _maximumDistance = 0.5;
  _devicePerformance = 0;
}

// Listeners are notified before the writes, so during their calls the getters give the defaults
// while the store still holds the old values.
void VisionDisplaySettings::resetToDefaults() {
  defaults();
  notify();
  auto& s = store();
  s.setBool(kCameraMirrorH, _cameraMirrorH);
  s.setBool(kCameraMirrorV, _cameraMirrorV);
  s.setInt(kCameraRotation, _cameraRotation);
  s.setBool(kOverlayMirrorH, _overlayMirrorH);
  s.setBool(kOverlayMirrorV, _overlayMirrorV);
  s.setInt(kOverlayRotation, _overlayRotation);
  s.setBool(kHandMirrorH, _handOverlayMirrorH);
  s.setBool(kHandMirrorV, _handOverlayMirrorV);
  s.setInt(kHandRotation, _handOverlayRotation);
  // Marks the orientation values as current, so a later load reads them instead of resetting them.
  s.setInt(kAlignment, kAlignmentVersion);
  s.setBool(kShowPreview, _showCameraPreview);
  s.setBool(kShowSkeleton, _showSkeletonOverlay);
  s.setReal(kMotion, _motionSensitivity);
  s.setReal(kPowerRate, _powerRate);
  s.setReal(kLateralSensitivity, _lateralSensitivity);
  s.setReal(kLateralPower, _lateralPower);
  s.setBool(kInvert, _invertHorizontal);
  s.setReal(kMinDistance, _minimumDistance);
  s.setReal(kMaxDistance, _maximumDistance);
  s.setInt(kPerformance, _devicePerformance);
}

void VisionDisplaySettings::setLinhaPlumaMotionSensitivity(double value) {
  // The limited value is what gets stored and shown: 3.0 becomes 2.0. The other tuning setters
  // work the same way with their own ranges, which must match those in load().
  _motionSensitivity = std::clamp(value, 0.5, 2.0);
  store().setReal(kMotion, _motionSensitivity);
  notify();
}

void VisionDisplaySettings::setLinhaPlumaPowerRate(double value) {
  _powerRate = std::clamp(value, 0.05, 0.4);
  store().setReal(kPowerRate, _powerRate);
  notify();
}

void VisionDisplaySettings::setLinhaPlumaLateralSensitivity(double value) {
  _lateralSensitivity = std::clamp(value, 0.25, 2.0);
  store().setReal(kLateralSensitivity, _lateralSensitivity);
  notify();
}

void VisionDisplaySettings::setLinhaPlumaLateralPower(double value) {
  _lateralPower = std::clamp(value, 0.1, 1.0);
  store().setReal(kLateralPower, _lateralPower);
  notify();
}

void VisionDisplaySettings::setLinhaPlumaMinimumDistance(double value) {
  _minimumDistance = std::clamp(value, 0.02, 0.9);
  if (_maximumDistance < _minimumDistance + kDistanceGap) {
    _maximumDistance = _minimumDistance + kDistanceGap;
    store().setReal(kMaxDistance, _maximumDistance);
  }
  store().setReal(kMinDistance, _minimumDistance);
  notify();
}

void VisionDisplaySettings::setLinhaPlumaMaximumDistance(double value) {
  // The lower limit 0.07 is the smallest minimum, 0.02, plus the gap, so the minimum pushed down
  // below stays within its range. With a minimum of 0.12, setting 0.1 moves the minimum to 0.05.
  _maximumDistance = std::clamp(value, 0.07, 1.2);
  if (_maximumDistance < _minimumDistance + kDistanceGap) {
    _minimumDistance = _maximumDistance - kDistanceGap;
    store().setReal(kMinDistance, _minimumDistance);
  }
  store().setReal(kMaxDistance, _maximumDistance);
  notify();
}

void VisionDisplaySettings::setLinhaPlumaInvertHorizontal(bool value) {
  _invertHorizontal = value;
  store().setBool(kInvert, value);
  notify();
}

void VisionDisplaySettings::setShowSkeletonOverlay(bool value) {
  _showSkeletonOverlay = value;
  store().setBool(kShowSkeleton, value);
  notify();
}

void VisionDisplaySettings::setShowCameraPreview(bool value) {
  _showCameraPreview = value;
  store().setBool(kShowPreview, value);
  notify();
}

void VisionDisplaySettings::setDevicePerformance(std::int64_t value) {
  // Accepts 0, 1 and 2; a value outside is moved to the nearer end, so 5 is stored as 2.
  _devicePerformance = std::clamp<std::int64_t>(value, 0, 2);
  store().setInt(kPerformance, _devicePerformance);
  notify();
}

std::array<double, 16> VisionDisplaySettings::handOverlayTransform() const {
  // Starts as the identity. Entry 0 scales x and entry 5 scales y, so -1 there flips that axis;
  // with both flags set the result equals a half turn. Only the mirror flags enter the matrix.
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (_handOverlayMirrorH) m[0] = -1;
  if (_handOverlayMirrorV) m[5] = -1;
  return m;
}

}  // namespace corvane
