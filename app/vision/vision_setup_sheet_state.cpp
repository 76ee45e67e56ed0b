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

std::shared_ptr<VisionSetupSheetState> VisionSetupSheetState::create(Deps deps) {
  return std::shared_ptr<VisionSetupSheetState>(new VisionSetupSheetState(std::move(deps)));
}

VisionSetupSheetState::VisionSetupSheetState(Deps deps) : _deps(std::move(deps)) {
  if (!_deps.matcher) _deps.matcher = std::make_shared<ReferencePoseMatcher>();
}

VisionSetupSheetState::~VisionSetupSheetState() { _watchdog.cancel(); }

PreferenceStore& VisionSetupSheetState::prefs() const {
  return _deps.prefs ? *_deps.prefs : PreferenceStore::instance();
}

void VisionSetupSheetState::rebuild() {
  if (isOpen()) _changed.notify();
}

void VisionSetupSheetState::notice(std::string text, Millis durationMs) {
  if (isOpen()) _notices.notify(VisionSheetNotice{std::move(text), durationMs});
}

void VisionSetupSheetState::reportFailure(const std::string& text) { notice(text); }

// --- opening and closing ---

void VisionSetupSheetState::open() {
  std::weak_ptr<VisionSetupSheetState> weak = weak_from_this();
  _librarySubscription = _deps.library.addListener([weak] {
    auto self = weak.lock();
    if (!self || !self->isOpen()) return;
    self->rebuild();
    self->refreshRecognizerPoses();
  });
  if (_deps.controller.listen) {
    _controllerSubscription = _deps.controller.listen([weak] {
      if (auto self = weak.lock(); self && self->isOpen()) self->rebuild();
    });
  }
  spawn(initSheet());
}

Task<void> VisionSetupSheetState::initSheet() {
  AliveToken alive = _alive.token();
  _deps.quickSlots.load();
  _deps.library.load(true);
  _deps.display.load();
  if (_deps.controller.requestControlList) {
    try {
      Task<void> asking = _deps.controller.requestControlList();
      co_await std::move(asking);
    } catch (...) {
      // A request the controller's link could not write leaves the list it has; the sheet
      // and its preview open all the same.
    }
    if (!alive) co_return;
  }
  applyLinhaPlumaSettings();
  _minHandArea = prefs().getReal(VisionLiveService::kMinHandAreaKey).value_or(0.0);
  _matchThreshold = prefs().getReal(VisionLiveService::kMatchThresholdKey).value_or(0.42);
  if (!alive) co_return;
  rebuild();
  Task<void> starting = startLivePreview();
  co_await std::move(starting);
}

void VisionSetupSheetState::close() {
  if (!isOpen()) return;
  _alive.kill();
  _watchdog.cancel();
  _librarySubscription.cancel();
  _controllerSubscription.cancel();
  _changed.clear();
  _notices.clear();
  ++_calibrationGeneration;
  // The stop holds the state, so it runs to its end after the sheet has let go of it.
  spawn(stopLivePreview());
}

// --- preview ---

std::vector<PoseGesture> VisionSetupSheetState::posesForRecognizer() const {
  std::vector<PoseGesture> poses = _deps.quickSlots.slotPoses();
  for (const auto& pose : _deps.library.activePoses()) poses.push_back(pose);
  return poses;
}

void VisionSetupSheetState::refreshRecognizerPoses() {
  if (_recognizer) _recognizer->setPoses(posesForRecognizer());
}

Task<void> VisionSetupSheetState::releaseCameraForEngine() {
  auto& camera = _deps.vision.camera();
  if (camera.state() == CameraServiceState::ready || camera.state() == CameraServiceState::paused) {
    if (camera.isStreaming()) {
      Task<void> stopping = camera.stopImageStream();
      co_await std::move(stopping);
    }
    Task<void> releasing = camera.releaseForExternalUse();
    co_await std::move(releasing);
  }
}

Task<void> VisionSetupSheetState::startLivePreview() {
  if (_previewRunning || _previewStarting || _recorderOpen || !isOpen()) co_return;
  auto self = shared_from_this();
  AliveToken alive = _alive.token();
  _previewStarting = true;
  Completer done;
  _startDone = done;
  const PreviewSource source = _source;
  bool closed = false;
  std::exception_ptr failure;
  try {
    _lastFrameAt.reset();
    Task<void> releasing = releaseCameraForEngine();
    co_await std::move(releasing);
    if (source == PreviewSource::body) {
      Task<void> resuming = _deps.vision.resume();
      co_await std::move(resuming);
    }
    std::unique_ptr<PoseRecognizer> recognizer;
    if (source != PreviewSource::linhaPluma) {
      MatchSettings settings;
      settings.threshold = _matchThreshold;
      settings.minHandArea = _minHandArea;
      recognizer = std::make_unique<PoseRecognizer>(_deps.loop, _deps.matcher, settings);
      recognizer->setPoses(posesForRecognizer());
      recognizer->start();
    }
    bool started = false;
    if (source == PreviewSource::body) {
      Task<bool> initializing = _deps.vision.initialize();
      started = co_await std::move(initializing);
    } else {
      Task<bool> handStart = _deps.vision.startHandDetection(_deps.display.devicePerformance() >= 2);
      started = co_await std::move(handStart);
    }
    closed = !alive;
    if (closed) {
      // The sheet closed while the engine was starting; its stop waits for this start, so
      // the engine is stopped here rather than under the start.
      if (recognizer) recognizer->stop();
      Task<void> stopping = _deps.vision.stopHandDetection();
      co_await std::move(stopping);
      Task<void> pausing = _deps.vision.pause();
      co_await std::move(pausing);
    } else {
      _recognizer = std::move(recognizer);
      std::weak_ptr<VisionSetupSheetState> weak = self;
      if (started && source == PreviewSource::body) {
        _bodySubscription = _deps.vision.bodyPoses().listen([weak](const CorvanePose& pose) {
          if (auto s = weak.lock()) s->onBodyFrame(pose);
        });
      } else if (started) {
        _handSubscription = _deps.vision.handPoses().listen([weak](const CorvaneHandPose& pose) {
          if (auto s = weak.lock()) s->onHandFrame(pose);
        });
      }
      _previewRunning = true;
      Task<void> loading = loadCameraOptions();
      co_await std::move(loading);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  _previewStarting = false;
  if (!failure && !closed && alive) {
    rebuild();
    schedulePreviewWatchdog();
  }
  // Last: a stop waiting for this start resumes in place.
  done.complete();
  if (failure) std::rethrow_exception(failure);
}

Task<void> VisionSetupSheetState::loadCameraOptions() {
  std::vector<CameraOption> options;
  try {
    Task<std::vector<CameraOption>> asking = _deps.vision.getCameraOptions(handFlag());
    options = co_await std::move(asking);
  } catch (...) {
    options.clear();
  }
  _cameraOptions = std::move(options);
  if (_cameraIndex >= static_cast<std::int64_t>(_cameraOptions.size())) _cameraIndex = 0;
}

Task<void> VisionSetupSheetState::stopLivePreview() {
  auto self = shared_from_this();
  if (_previewStarting) {
    // Stopping an engine while it starts would pull it from under its own start.
    Completer starting = _startDone;
    Task<void> waiting = starting.settled();
    co_await std::move(waiting);
  }
  if (_isRecordingVideo) {
    try {
      Task<void> stopping = stopRecording(true);
      co_await std::move(stopping);
    } catch (...) {
      // The preview stops whether or not the recording could be ended cleanly.
    }
  }
  resetLinhaPlumaCapture();
  _watchdog.cancel();
  _watchdog = {};
  _handSubscription.cancel();
  _bodySubscription.cancel();
  if (_recognizer) _recognizer->stop();
  _recognizer.reset();
  Task<void> stopping = _deps.vision.stopHandDetection();
  co_await std::move(stopping);
  Task<void> pausing = _deps.vision.pause();
  co_await std::move(pausing);
  // After close nobody listens any more; setting the values tells no one.
  _holdProgress.set(0.0);
  _handPose.set(nullptr);
  _bodyPose.set(nullptr);
  _lineController.disarm();
  _commandGate.reset();
  _lineResult.set(LinhaPlumaResult::idle());
  _previewRunning = false;
}

void VisionSetupSheetState::schedulePreviewWatchdog() {
  _watchdog.cancel();
  std::weak_ptr<VisionSetupSheetState> weak = weak_from_this();
  _watchdog = _deps.loop.after(kWatchdogMs, [weak] {
    if (auto self = weak.lock()) spawn(self->onPreviewWatchdog());
  });
}

Task<void> VisionSetupSheetState::onPreviewWatchdog() {
  AliveToken alive = _alive.token();
  if (!alive || _recorderOpen || !_previewRunning || _watchdogRestarting) co_return;
  if (_lastFrameAt && _deps.loop.now() - *_lastFrameAt <= kFrameStaleMs) {
    schedulePreviewWatchdog();
    co_return;
  }
  _watchdogRestarting = true;
  try {
    Task<void> stopping = stopLivePreview();
    co_await std::move(stopping);
    if (!alive) co_return;
    auto pause = sleepFor(_deps.loop, kRestartPauseMs);
    co_await pause;
    if (!alive) co_return;
    if (!_recorderOpen) {
      Task<void> starting = startLivePreview();
      co_await std::move(starting);
      if (!alive) co_return;
    }
  } catch (...) {
    if (alive) _watchdogRestarting = false;
    throw;
  }
  _watchdogRestarting = false;
}

Task<void> VisionSetupSheetState::switchSource(PreviewSource source) {
  if (source == _source || _switching || !isOpen()) co_return;
  _switching = true;
  _source = source;
  if (source == PreviewSource::linhaPluma) _calibrationTileExpanded = true;
  Task<void> restarting = restartPreviewSwitching(true);
  co_await std::move(restarting);
}

Task<void> VisionSetupSheetState::restartPreviewSwitching(bool releaseCamera) {
  AliveToken alive = _alive.token();
  try {
    rebuild();
    Task<void> stopping = stopLivePreview();
    co_await std::move(stopping);
    if (!alive) co_return;
    if (releaseCamera) {
      Task<void> releasing = releaseCameraForEngine();
      co_await std::move(releasing);
      if (!alive) co_return;
    }
    Task<void> starting = startLivePreview();
    co_await std::move(starting);
    if (!alive) co_return;
  } catch (...) {
    if (alive) _switching = false;
    throw;
  }
  _switching = false;
  rebuild();
}

void VisionSetupSheetState::onHandFrame(const CorvaneHandPose& pose) {
  _lastFrameAt = _deps.loop.now();
  _handPose.set(std::make_shared<const CorvaneHandPose>(pose));
  if (_recognizer && _recognizer->isActive()) {
    const auto outcome = _recognizer->processHand(pose);
    _holdProgress.set(outcome.holdProgress);
    if (outcome.match) _lastRecognition.set(outcome.match);
  }
  // A calibration sample: the two wrists, one above the other.
  if (!pose.landmarks.empty()) {
    if (pose.handedness == Handedness::left) _leftWrist = pose.landmarks.front();
    if (pose.handedness == Handedness::right) _rightWrist = pose.landmarks.front();
  }
  if (_distanceSamples && _leftWrist && _rightWrist) {
    const double dx = _rightWrist->x - _leftWrist->x;
    const double dy = _rightWrist->y - _leftWrist->y;
    if (std::abs(dy) >= std::abs(dx)) _distanceSamples->push_back(std::hypot(dx, dy));
  }
}

void VisionSetupSheetState::onBodyFrame(const CorvanePose& pose) {
  _lastFrameAt = _deps.loop.now();
  _bodyPose.set(std::make_shared<const CorvanePose>(pose));
  if (_recognizer && _recognizer->isActive()) {
    const auto outcome = _recognizer->processBody(pose);
    _holdProgress.set(outcome.holdProgress);
    if (outcome.match) _lastRecognition.set(outcome.match);
  }
}

// --- recognition settings and extra gestures ---

void VisionSetupSheetState::setMinHandArea(double value) {
  _minHandArea = value;
  rebuild();
  prefs().setReal(VisionLiveService::kMinHandAreaKey, value);
}

void VisionSetupSheetState::setMatchThreshold(double value) {
  _matchThreshold = std::clamp(value, kMatchThresholdMin, kMatchThresholdMax);
  rebuild();
  prefs().setReal(VisionLiveService::kMatchThresholdKey, _matchThreshold);
}

void VisionSetupSheetState::toggleExtraGesture(const std::string& poseId) {
  _deps.library.togglePoseActive(poseId);
  refreshRecognizerPoses();
}

void VisionSetupSheetState::removeExtraGesture(const std::string& poseId) {
  _deps.library.removePose(poseId);
  refreshRecognizerPoses();
}

PoseAction VisionSetupSheetState::defaultExtraGestureAction() {
  PoseAction action(PoseActionType::playAudio);
  action.stopAll = true;
  action.stopFadeOut = 0;
  action.audioVolume = 1.0;
  action.audioLoop = false;
  action.moduleControlMode = "singleShot";
  return action;
}

Task<void> VisionSetupSheetState::recordExtraGesture() {
  VisionRecorderRequest request;
  request.initialName = "Gesto extra";
  request.initialAction = defaultExtraGestureAction();
  request.blockedActionTypes = {PoseActionType::go, PoseActionType::stop, PoseActionType::back};
  Task<void> running = runRecorder(std::move(request));
  co_await std::move(running);
}

Task<void> VisionSetupSheetState::rerecordExtraGesture(std::string poseId) {
  const auto poses = _deps.library.poses();
  const auto it = std::find_if(poses.begin(), poses.end(), [&](const PoseGesture& p) { return p.id == poseId; });
  if (it == poses.end()) co_return;
  VisionRecorderRequest request;
  request.initialName = it->name;
  request.initialAction = it->action;
  request.existingPoseId = it->id;
  request.existingCreatedAt = it->createdAt;
  request.blockedActionTypes = {PoseActionType::go, PoseActionType::stop, PoseActionType::back};
  Task<void> running = runRecorder(std::move(request));
  co_await std::move(running);
}

Task<void> VisionSetupSheetState::runRecorder(VisionRecorderRequest request) {
  if (_recorderOpen || !isOpen()) co_return;
  AliveToken alive = _alive.token();
  _recorderOpen = true;
  Task<void> stopping = stopLivePreview();
  co_await std::move(stopping);
  if (!alive) co_return;
  std::exception_ptr failure;
  if (_deps.openRecorder) {
    try {
      Task<void> page = _deps.openRecorder(std::move(request));
      co_await std::move(page);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) co_return;
  }
  _deps.library.load(true);
  _recorderOpen = false;
  rebuild();
  refreshRecognizerPoses();
  Task<void> starting = startLivePreview();
  co_await std::move(starting);
  if (failure) std::rethrow_exception(failure);
}

// --- camera panel ---

std::string VisionSetupSheetState::cameraTooltip() const {
  if (_cameraOptions.empty()) return "Câmera";
  const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(
      _cameraIndex, 0, static_cast<std::int64_t>(_cameraOptions.size()) - 1));
  return _cameraOptions[index].label;
}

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

Task<void> VisionSetupSheetState::stopRecording(bool silent) {
  auto self = shared_from_this();
  AliveToken alive = _alive.token();
  Task<void> stopping = _deps.vision.stopRecording(handFlag());
  co_await std::move(stopping);
  _isRecordingVideo = false;
  if (!silent && alive) notice("Vídeo salvo na biblioteca.", 4000);
}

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

void VisionSetupSheetState::resetLinhaPlumaCapture() {
  _leftWrist.reset();
  _rightWrist.reset();
  _distanceSamples.reset();
  _commandGate.reset();
}

void VisionSetupSheetState::setCalibrationStatus(CalibrationStatus status) {
  if (isOpen()) _calibrationStatus.set(std::move(status));
}

Task<void> VisionSetupSheetState::calibrateLinhaDistance(LinhaCalibrationTarget target) {
  if (_calibrationRunning || !isOpen()) co_return;
  AliveToken alive = _alive.token();
  _calibrationRunning = true;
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
      if (*value > d.linhaPlumaMaximumDistance() - 0.05) {
        setCalibrationStatus({"Distância mínima muito grande. Junte mais as mãos e tente novamente.", true});
      } else {
        d.setLinhaPlumaMinimumDistance(*value);
        applyLinhaPlumaSettings();
        setCalibrationStatus({"Posição de mãos juntas salva.", true});
      }
    } else if (value) {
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
    co_return samples[samples.size() / 2];
  }
  setCalibrationStatus({"Não encontrei duas mãos na vertical. Tente novamente.", true});
  co_return std::nullopt;
}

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
  if (linhaSliderSpec(slider).appliesToController) applyLinhaPlumaSettings();
  rebuild();
}

// --- reads ---

std::vector<OstrandControlRecord> VisionSetupSheetState::controls() const {
  return _deps.controller.controls ? _deps.controller.controls() : std::vector<OstrandControlRecord>{};
}

std::vector<PoseGesture> VisionSetupSheetState::libraryPoses() const { return _deps.library.poses(); }

std::optional<PoseGesture> VisionSetupSheetState::slotPose(VisionSlot slot) const { return _deps.quickSlots.pose(slot); }

}  // namespace corvane
