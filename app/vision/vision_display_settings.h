/*
 * Declares a set of vision settings that is read from memory and written through to a preference
 * store. Readers use the getters, which never touch the store, and register a listener to hear of
 * changes. load() should run before the getters are relied on, since until then they give the
 * built-in defaults. Changes go through the setters, which keep the fields, the store and the
 * listeners in step.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "base/state_holder.h"

namespace corvane {

class PreferenceStore;

// The persistent display and tuning values of the vision subsystem, each under its own
// preference key. Process-wide; loop thread only.
class VisionDisplaySettings {
 public:
  // load() resets the rotations and two of the horizontal mirrors when the stored version is lower
  // than this. Raising it therefore discards those saved values once for each store.
  static constexpr int kAlignmentVersion = 3;

  // Created on first use and not loaded by this call; load() has to be called separately.
  static VisionDisplaySettings& instance();
  // Without a store, PreferenceStore::instance() at each call.
  explicit VisionDisplaySettings(PreferenceStore* store = nullptr) : _store(store) {}

  // Reads every key once; later calls do nothing.
  void load();
  void resetToDefaults();

  // Each setter stores and notifies on every call, even when the value stays the same, so a
  // listener that calls a setter without a condition would trigger itself again.
  void setLinhaPlumaMotionSensitivity(double value);
  void setLinhaPlumaPowerRate(double value);
  void setLinhaPlumaLateralSensitivity(double value);
  void setLinhaPlumaLateralPower(double value);
  // The two distance setters can each move the other value to keep the gap, so read both back
  // after either call.
  void setLinhaPlumaMinimumDistance(double value);
  void setLinhaPlumaMaximumDistance(double value);
  void setLinhaPlumaInvertHorizontal(bool value);
  void setShowSkeletonOverlay(bool value);
  void setShowCameraPreview(bool value);
  void setDevicePerformance(std::int64_t value);

  // Row-major 4 x 4; flips for the hand overlay's mirror flags, applied about the centre.
  std::array<double, 16> handOverlayTransform() const;

  // Three separate orientations are kept: camera, overlay and hand overlay, each with two mirror
  // flags and a rotation.
  bool cameraMirrorH() const { return _cameraMirrorH; }
  bool cameraMirrorV() const { return _cameraMirrorV; }
  std::int64_t cameraRotation() const { return _cameraRotation; }
  bool overlayMirrorH() const { return _overlayMirrorH; }
  bool overlayMirrorV() const { return _overlayMirrorV; }
  std::int64_t overlayRotation() const { return _overlayRotation; }
  bool handOverlayMirrorH() const { return _handOverlayMirrorH; }
  bool handOverlayMirrorV() const { return _handOverlayMirrorV; }
  std::int64_t handOverlayRotation() const { return _handOverlayRotation; }
  bool showCameraPreview() const { return _showCameraPreview; }
  bool showSkeletonOverlay() const { return _showSkeletonOverlay; }
  double linhaPlumaMotionSensitivity() const { return _motionSensitivity; }
  double linhaPlumaPowerRate() const { return _powerRate; }
  double linhaPlumaLateralSensitivity() const { return _lateralSensitivity; }
  double linhaPlumaLateralPower() const { return _lateralPower; }
  bool linhaPlumaInvertHorizontal() const { return _invertHorizontal; }
  double linhaPlumaMinimumDistance() const { return _minimumDistance; }
  double linhaPlumaMaximumDistance() const { return _maximumDistance; }
  std::int64_t devicePerformance() const { return _devicePerformance; }
  bool loaded() const { return _loaded; }

  // The callback gets no arguments and is not told which value changed; it has to read the getters
  // it cares about.
  Subscription addListener(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

 private:
  PreferenceStore& store() const;
  void notify() { _listeners.notify(); }
  void defaults();

  // Not owned and never deleted here, so a store passed in must outlive this object. Null selects
  // the shared store.
  PreferenceStore* _store;
  // These initial values are the same as those set by defaults().
  bool _cameraMirrorH = false;
  bool _cameraMirrorV = false;
  std::int64_t _cameraRotation = 0;
  bool _overlayMirrorH = false;
  bool _overlayMirrorV = false;
  std::int64_t _overlayRotation = 0;
  bool _handOverlayMirrorH = false;
  bool _handOverlayMirrorV = false;
  std::int64_t _handOverlayRotation = 0;
  bool _showCameraPreview = true;
  bool _showSkeletonOverlay = true;
  double _motionSensitivity = 1.0;
  double _powerRate = 0.15;
  double _lateralSensitivity = 1.0;
  double _lateralPower = 0.5;
  bool _invertHorizontal = false;
  // After load() or a setter, the maximum lies at least 0.05 above the minimum, apart from
  // rounding.
  double _minimumDistance = 0.12;
  double _maximumDistance = 0.5;
  std::int64_t _devicePerformance = 0;
  // Set only by load(); setters and resetToDefaults() leave it alone, so a load() after them still
  // reads the store.
  bool _loaded = false;
  Listeners<> _listeners;
};

}  // namespace corvane
