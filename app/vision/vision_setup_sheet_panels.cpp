// The vision setup sheet's camera panel and line panel.
#include "app/vision/vision_setup_sheet_state.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/vision/camera_service.h"
#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_live_service.h"
#include "app/vision/vision_quick_slots.h"
#include "app/vision/vision_service.h"
#include "base/async.h"
#include "base/completer.h"
#include "platform/api/preference_store.h"

namespace corvane {

// --- camera panel ---

std::string VisionSetupSheetState::cameraTooltip() const {
  if (_cameraOptions.empty()) return "Câmera";
  // The clamp runs on signed values before the cast, so an index outside the list lands on the
  // nearest end: with 3 cameras, 5 gives 2 and -1 gives 0. An empty list has to return earlier,
  // because the upper bound would be -1, below the lower one.
  const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(
      _cameraIndex, 0, static_cast<std::int64_t>(_cameraOptions.size()) - 1));
  return _cameraOptions[index].label;
}

// Starts or stops a recording, with _recordingBusy keeping out a second toggle and cycleCamera()
// until the awaited call ends. A failure is reported only after the try block, once alive has been
// checked, so a sheet closed meanwhile gets neither a notice nor a rebuild.
Task<void> VisionSetupSheetState::toggleRecording() {
  if (_recordingBusy || !_previewRunning || !isOpen()) co_return;
  auto self = shared_from_this();
  AliveToken alive = _alive.token();
  _recordingBusy = true;
  rebuild();
  std::string failure;
  bool failed = false;
  try {
    if (_isRecordingVideo) {
      Task<void> stopping = stopRecording();
      co_await std::move(stopping);
    } else {
      Task<void> starting = _deps.vision.startRecording(handFlag());
      co_await std::move(starting);
      _isRecordingVideo = true;
      if (!alive) {
        // The sheet closed while the recording started: nobody would ever stop it.
        Task<void> stopping = stopRecording(true);
        co_await std::move(stopping);
      }
    }
  } catch (const std::exception& e) {
    failed = true;
    failure = e.what();
  } catch (...) {
    failed = true;
  }
  if (!alive) co_return;
  if (failed) notice("Falha na gravação: " + failure);
  _recordingBusy = false;
  rebuild();
}

// The flag falls only once the service has stopped; a throw leaves it true and skips the notice.
// The silent form serves stops the user did not ask for, such as the one in stopLivePreview().
Task<void> VisionSetupSheetState::stopRecording(bool silent) {
  auto self = shared_from_this();
  AliveToken alive = _alive.token();
  Task<void> stopping = _deps.vision.stopRecording(handFlag());
  co_await std::move(stopping);
  _isRecordingVideo = false;
  if (!silent && alive) notice("Vídeo salvo na biblioteca.", 4000);
}

// Moves to the next camera and wraps at the end: with 3 cameras, index 2 goes to (2 + 1) % 3 = 0.
// _cameraIndex changes only after selectCamera() succeeds, so a failed selection keeps the old
// camera's label.
Task<void> VisionSetupSheetState::cycleCamera() {
  if (_switching || _recordingBusy || _isRecordingVideo || _cameraOptions.size() < 2 || !isOpen()) co_return;
  AliveToken alive = _alive.token();
  _switching = true;
  const auto next = (_cameraIndex + 1) % static_cast<std::int64_t>(_cameraOptions.size());
  std::string id = _cameraOptions[static_cast<std::size_t>(next)].id;
  try {
    Task<void> selecting = _deps.vision.selectCamera(std::move(id), handFlag());
    co_await std::move(selecting);
  } catch (...) {
    if (alive) _switching = false;
    throw;
  }
  if (!alive) co_return;
  _cameraIndex = next;
  _switching = false;
  rebuild();
}

bool VisionSetupSheetState::beginFullscreen() {
  if (_fullscreenOpen || !isOpen()) return false;
  _fullscreenOpen = true;
  rebuild();
  return true;
}

void VisionSetupSheetState::endFullscreen() {
  if (!isOpen()) return;
  _fullscreenOpen = false;
  rebuild();
}

// --- line panel ---

void VisionSetupSheetState::applyLinhaPlumaSettings() {
  const auto& d = _deps.display;
  // The maximum distance comes before the minimum here. Lateral power and horizontal inversion are
  // not passed, so changing those needs no call to this method.
  _lineController.configure(d.linhaPlumaPowerRate(), d.linhaPlumaLateralSensitivity(),
                            d.linhaPlumaMaximumDistance(), d.linhaPlumaMinimumDistance(),
                            d.linhaPlumaMotionSensitivity());
}

void VisionSetupSheetState::toggleLinhaPlumaArmed() {
  const bool armed = !_lineController.armed();
  _lineController.setArmed(armed);
  if (!armed) resetLinhaPlumaCapture();
  rebuild();
}

// A disengaged _distanceSamples also tells onHandFrame() to collect nothing. A reset during the
// sampling window of captureHandDistance() therefore leaves it without samples, and it ends with
// its no-hands message.
void VisionSetupSheetState::resetLinhaPlumaCapture() {
  _leftWrist.reset();
  _rightWrist.reset();
  _distanceSamples.reset();
  _commandGate.reset();
}

void VisionSetupSheetState::setCalibrationStatus(CalibrationStatus status) {
  if (isOpen()) _calibrationStatus.set(std::move(status));
}

// Captures one wrist distance and saves it as the minimum (hands together) or the maximum (hands
// apart), keeping a gap of about 0.05 between them. The line controller is disarmed first and is
// not armed again here. An exception is held until the running flag is cleared, so a failure does
// not lock out the next calibration.
Task<void> VisionSetupSheetState::calibrateLinhaDistance(LinhaCalibrationTarget target) {
  if (_calibrationRunning || !isOpen()) co_return;
  AliveToken alive = _alive.token();
  _calibrationRunning = true;
  // Each run takes a new number, and close() raises it too; a capture holding an older one gives
  // up at its next check.
  const std::int64_t generation = ++_calibrationGeneration;
  setCalibrationStatus({"Preparando calibração...", true});
  _lineController.setArmed(false);
  resetLinhaPlumaCapture();
  rebuild();
  const bool together = target == LinhaCalibrationTarget::handsTogether;
  std::string prompt = together ? "Junte as mãos na vertical" : "Separe as mãos na vertical";
  std::exception_ptr failure;
  try {
    Task<std::optional<double>> capturing = captureHandDistance(generation, std::move(prompt));
    const std::optional<double> value = co_await std::move(capturing);
    if (!alive) co_return;
    auto& d = _deps.display;
    if (value && together) {
      // With a maximum of 0.60 the limit is 0.55, so 0.50 is saved as the minimum and 0.58 is
      // refused.
      if (*value > d.linhaPlumaMaximumDistance() - 0.05) {
        setCalibrationStatus({"Distância mínima muito grande. Junte mais as mãos e tente novamente.", true});
      } else {
        d.setLinhaPlumaMinimumDistance(*value);
        applyLinhaPlumaSettings();
        setCalibrationStatus({"Posição de mãos juntas salva.", true});
      }
    } else if (value) {
      // With a minimum of 0.20, 0.22 is refused and 0.40 is saved. Without a value neither branch
      // runs, since captureHandDistance() has already set its message or been cancelled.
      if (*value >= d.linhaPlumaMinimumDistance() + 0.05) {
        d.setLinhaPlumaMaximumDistance(*value);
        applyLinhaPlumaSettings();
        setCalibrationStatus({"Posição de mãos separadas salva.", true});
      } else {
        setCalibrationStatus({"Distância máxima muito pequena. Abra mais as mãos e tente novamente.", true});
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (_calibrationGeneration == generation) {
    _calibrationRunning = false;
    setCalibrationStatus({_calibrationStatus.value().message, false});
    rebuild();
  }
  if (failure) std::rethrow_exception(failure);
}

// Counts down five seconds, then leaves _distanceSamples engaged for about 600 ms (6 waits of 100
// ms) while onHandFrame() fills it between the sleeps. Returns nullopt when cancelled or when no
// sample came in.
Task<std::optional<double>> VisionSetupSheetState::captureHandDistance(std::int64_t generation, std::string prompt) {
  AliveToken alive = _alive.token();
  for (int n = 5; n >= 1; --n) {
    if (!alive || _calibrationGeneration != generation) co_return std::nullopt;
    CalibrationStatus counting{prompt + " • " + std::to_string(n), true};
    if (!(_calibrationStatus.value() == counting)) setCalibrationStatus(std::move(counting));
    auto second = sleepFor(_deps.loop, 1000);
    co_await second;
  }
  if (!alive || _calibrationGeneration != generation) co_return std::nullopt;
  _distanceSamples.emplace();
  for (int i = 0; i < 6; ++i) {
    if (!alive || _calibrationGeneration != generation) {
      if (alive) _distanceSamples.reset();
      co_return std::nullopt;
    }
    auto tick = sleepFor(_deps.loop, 100);
    co_await tick;
  }
  if (!alive) co_return std::nullopt;
  std::vector<double> samples = _distanceSamples.value_or(std::vector<double>{});
  _distanceSamples.reset();
  if (!samples.empty()) {
    std::sort(samples.begin(), samples.end());
    // The middle sample limits the pull of a stray one: sorted 0.30, 0.31, 0.33, 0.90 gives index
    // 4 / 2 = 2, so 0.33.
    co_return samples[samples.size() / 2];
  }
  setCalibrationStatus({"Não encontrei duas mãos na vertical. Tente novamente.", true});
  co_return std::nullopt;
}

// _switching is raised here and lowered by restartPreviewSwitching(); the catch covers a throwing
// setter, after which the restart would not run. The restart is needed because startLivePreview()
// reads the level when it starts the hand engine.
Task<void> VisionSetupSheetState::changePerformanceLevel(std::int64_t level) {
  if (_switching || level == _deps.display.devicePerformance() || !isOpen()) co_return;
  _switching = true;
  try {
    _deps.display.setDevicePerformance(level);
  } catch (...) {
    _switching = false;
    throw;
  }
  Task<void> restarting = restartPreviewSwitching(false);
  co_await std::move(restarting);
}

void VisionSetupSheetState::resetDisplayDefaults() {
  _deps.display.resetToDefaults();
  applyLinhaPlumaSettings();
  rebuild();
}

void VisionSetupSheetState::setCalibrationTileExpanded(bool expanded) { _calibrationTileExpanded = expanded; }

void VisionSetupSheetState::setShowCameraPreview(bool value) {
  _deps.display.setShowCameraPreview(value);
  rebuild();
}

void VisionSetupSheetState::setShowSkeletonOverlay(bool value) {
  _deps.display.setShowSkeletonOverlay(value);
  rebuild();
}

void VisionSetupSheetState::setInvertHorizontal(bool value) {
  _deps.display.setLinhaPlumaInvertHorizontal(value);
  rebuild();
}

double VisionSetupSheetState::linhaSliderValue(LinhaSlider slider) const {
  const auto& d = _deps.display;
  switch (slider) {
    case LinhaSlider::motionSensitivity: return d.linhaPlumaMotionSensitivity();
    case LinhaSlider::powerRate: return d.linhaPlumaPowerRate();
    case LinhaSlider::lateralSensitivity: return d.linhaPlumaLateralSensitivity();
    case LinhaSlider::lateralPower: return d.linhaPlumaLateralPower();
  }
  return 0;
}

void VisionSetupSheetState::setLinhaSlider(LinhaSlider slider, double value) {
  auto& d = _deps.display;
  switch (slider) {
    case LinhaSlider::motionSensitivity: d.setLinhaPlumaMotionSensitivity(value); break;
    case LinhaSlider::powerRate: d.setLinhaPlumaPowerRate(value); break;
    case LinhaSlider::lateralSensitivity: d.setLinhaPlumaLateralSensitivity(value); break;
    case LinhaSlider::lateralPower: d.setLinhaPlumaLateralPower(value); break;
  }
  // The slider's spec decides whether the controller must be configured again; otherwise storing
  // the value is enough.
  if (linhaSliderSpec(slider).appliesToController) applyLinhaPlumaSettings();
  rebuild();
}

}  // namespace corvane
