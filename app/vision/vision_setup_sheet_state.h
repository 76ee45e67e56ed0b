#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/devices/api/ostrand_client.h"
#include "app/vision/linha_pluma.h"
#include "app/vision/observable_value.h"
#include "app/vision/pose_gesture.h"
#include "app/vision/pose_matcher.h"
#include "app/vision/pose_recognizer.h"
#include "app/vision/vision_engines.h"
#include "app/vision/vision_sheet_texts.h"
#include "base/alive_token.h"
#include "base/completer.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class PoseGestureManager;
class PreferenceStore;
class VisionDisplaySettings;
class VisionQuickSlots;
class VisionService;

// What the sheet needs of the controller client the home screen owns: its control list,
// the request that asks the controller for it again, and its change notifications. Any
// member may be empty (no controller: no motors, nothing to ask, nothing to hear).
struct VisionControllerLink {
  std::function<std::vector<OstrandControlRecord>()> controls;
  std::function<Task<void>()> requestControlList;
  std::function<Subscription(std::function<void()>)> listen;
};

// The pose recorder page the sheet opens for an extra gesture (a new one, or a new
// recording of an existing pose).
struct VisionRecorderRequest {
  std::optional<VisionSlot> slot;  // none: an extra gesture
  std::string initialName;
  PoseAction initialAction;
  std::optional<std::string> existingPoseId;
  std::optional<std::int64_t> existingCreatedAt;
  std::vector<PoseActionType> blockedActionTypes;
  bool isExtraGesture = true;
};

// A short outcome for the sheet's notice bar.
struct VisionSheetNotice {
  std::string text;
  Millis durationMs = 3000;
  bool operator==(const VisionSheetNotice&) const = default;
};

struct CalibrationStatus {
  std::string message;
  bool running = false;
  bool operator==(const CalibrationStatus&) const = default;
};

enum class LinhaCalibrationTarget { handsTogether, handsApart };

// The vision setup sheet's state: its preview (engines, recogniser, watchdog), the source,
// the recognition settings, the extra gestures, the camera panel's recording and camera
// changes, and the line control with its calibration. Made with make_shared (continuations
// that must finish after the sheet closed keep it alive); loop thread only; no widgets.
//
// Every continuation takes the alive token before it waits and checks it after every wait:
// after close() nothing rebuilds, notifies or starts the preview again. Only the preview's
// own start and stop run on to their end, holding the state, so the engines and the camera
// are never left running on a closed sheet.
class VisionSetupSheetState : public std::enable_shared_from_this<VisionSetupSheetState> {
 public:
  static constexpr Millis kWatchdogMs = 4000;
  static constexpr Millis kFrameStaleMs = 3000;
  static constexpr Millis kRestartPauseMs = 220;

  struct Deps {
    Loop& loop;
    VisionQuickSlots& quickSlots;
    PoseGestureManager& library;
    VisionService& vision;
    VisionDisplaySettings& display;
    PreferenceStore* prefs = nullptr;  // null: PreferenceStore::instance() at each use
    VisionControllerLink controller;
    std::shared_ptr<PoseMatcher> matcher;  // null: ReferencePoseMatcher
    // Opens the pose recorder page; completes when the page has closed. Empty: no recorder
    // in this build (the flow still stops, reloads and restarts the preview).
    std::function<Task<void>(VisionRecorderRequest)> openRecorder;
  };

  static std::shared_ptr<VisionSetupSheetState> create(Deps deps);
  ~VisionSetupSheetState();
  VisionSetupSheetState(const VisionSetupSheetState&) = delete;
  VisionSetupSheetState& operator=(const VisionSetupSheetState&) = delete;

  // Subscribes to the library and the controller and starts the opening steps.
  void open();
  Task<void> initSheet();
  // Stops the preview (started, not awaited), drops every listener and ends a calibration.
  void close();
  bool isOpen() const { return _alive.token().alive(); }
  // Dies when the sheet closes; what the sheet's panels run checks it after every wait.
  AliveToken lifetime() const { return _alive.token(); }
  // A failure of a panel's own step, on the sheet's notice bar (a text starting "Falha" shows orange).
  void reportFailure(const std::string& text);

  // --- preview ---
  Task<void> startLivePreview();
  Task<void> stopLivePreview();
  Task<void> switchSource(PreviewSource source);
  std::vector<PoseGesture> posesForRecognizer() const;
  void refreshRecognizerPoses();

  // --- recognition settings and extra gestures ---
  void setMinHandArea(double value);
  void setMatchThreshold(double value);
  void toggleExtraGesture(const std::string& poseId);
  void removeExtraGesture(const std::string& poseId);
  Task<void> recordExtraGesture();
  Task<void> rerecordExtraGesture(std::string poseId);
  // The recorder flow the quick-slot cards use too: stops the preview and holds it stopped
  // while the recorder page is open, then reloads the library and starts the preview again.
  Task<void> runRecorder(VisionRecorderRequest request);
  static PoseAction defaultExtraGestureAction();

  // --- camera panel ---
  Task<void> toggleRecording();
  Task<void> stopRecording(bool silent = false);
  Task<void> cycleCamera();
  // False when the full-screen view was open already.
  bool beginFullscreen();
  void endFullscreen();

  // --- line panel ---
  void applyLinhaPlumaSettings();
  void toggleLinhaPlumaArmed();
  Task<void> calibrateLinhaDistance(LinhaCalibrationTarget target);
  Task<void> changePerformanceLevel(std::int64_t level);
  void resetDisplayDefaults();
  void setCalibrationTileExpanded(bool expanded);
  void setShowCameraPreview(bool value);
  void setShowSkeletonOverlay(bool value);
  void setInvertHorizontal(bool value);
  void setLinhaSlider(LinhaSlider slider, double value);
  double linhaSliderValue(LinhaSlider slider) const;

  // --- what the views read ---
  PreviewSource source() const { return _source; }
  bool previewRunning() const { return _previewRunning; }
  bool previewStarting() const { return _previewStarting; }
  bool recorderOpen() const { return _recorderOpen; }
  bool watchdogRestarting() const { return _watchdogRestarting; }
  bool fullscreenOpen() const { return _fullscreenOpen; }
  const std::vector<CameraOption>& cameraOptions() const { return _cameraOptions; }
  std::int64_t cameraIndex() const { return _cameraIndex; }
  std::string cameraTooltip() const;
  bool canCycleCamera() const { return _cameraOptions.size() >= 2 && !_isRecordingVideo; }
  bool isRecordingVideo() const { return _isRecordingVideo; }
  bool recordingBusy() const { return _recordingBusy; }
  bool switching() const { return _switching; }
  double minHandArea() const { return _minHandArea; }
  double matchThreshold() const { return _matchThreshold; }
  bool calibrationTileExpanded() const { return _calibrationTileExpanded; }
  bool calibrationRunning() const { return _calibrationRunning; }
  std::int64_t calibrationGeneration() const { return _calibrationGeneration; }
  const std::optional<std::string>& motorSendError() const { return _motorSendError; }
  const LinhaPlumaController& lineController() const { return _lineController; }
  const LinhaPlumaCommandGate& commandGate() const { return _commandGate; }
  std::vector<OstrandControlRecord> controls() const;
  std::vector<PoseGesture> libraryPoses() const;
  std::optional<PoseGesture> slotPose(VisionSlot slot) const;
  const PoseRecognizer* recognizer() const { return _recognizer.get(); }
  VisionDisplaySettings& display() { return _deps.display; }
  const VisionDisplaySettings& display() const { return _deps.display; }
  VisionService& vision() { return _deps.vision; }
  VisionQuickSlots& quickSlots() { return _deps.quickSlots; }
  std::optional<Millis> lastFrameAt() const { return _lastFrameAt; }

  // Each frame is a new object, so every frame tells the listeners.
  ObservableValue<std::shared_ptr<const CorvaneHandPose>>& currentHandPose() { return _handPose; }
  ObservableValue<std::shared_ptr<const CorvanePose>>& currentBodyPose() { return _bodyPose; }
  ObservableValue<std::optional<PoseRecognitionResult>>& lastRecognition() { return _lastRecognition; }
  ObservableValue<double>& holdProgress() { return _holdProgress; }
  ObservableValue<LinhaPlumaResult>& lineResult() { return _lineResult; }
  ObservableValue<CalibrationStatus>& calibrationStatus() { return _calibrationStatus; }

  // The sheet redraws when told; notices go to its notice bar.
  Subscription onChanged(std::function<void()> fn) { return _changed.add(std::move(fn)); }
  Subscription onNotice(std::function<void(const VisionSheetNotice&)> fn) { return _notices.add(std::move(fn)); }

 private:
  explicit VisionSetupSheetState(Deps deps);
  PreferenceStore& prefs() const;
  void rebuild();
  void notice(std::string text, Millis durationMs = 3000);
  bool handFlag() const { return _source != PreviewSource::body; }
  Task<void> releaseCameraForEngine();
  // Stops and starts the preview (freeing the camera between) for a new source or level;
  // `_switching`, set by the caller, is cleared at the end and when a step fails.
  Task<void> restartPreviewSwitching(bool releaseCamera);
  Task<void> loadCameraOptions();
  void schedulePreviewWatchdog();
  Task<void> onPreviewWatchdog();
  void onHandFrame(const CorvaneHandPose& pose);
  void onBodyFrame(const CorvanePose& pose);
  void resetLinhaPlumaCapture();
  void setCalibrationStatus(CalibrationStatus status);
  Task<std::optional<double>> captureHandDistance(std::int64_t generation, std::string prompt);

  Deps _deps;
  AliveFlag _alive;
  Listeners<> _changed;
  Listeners<VisionSheetNotice> _notices;
  Subscription _librarySubscription;
  Subscription _controllerSubscription;

  LinhaPlumaController _lineController;
  LinhaPlumaCommandGate _commandGate;
  std::unique_ptr<PoseRecognizer> _recognizer;
  Subscription _handSubscription;
  Subscription _bodySubscription;
  ObservableValue<std::shared_ptr<const CorvaneHandPose>> _handPose{nullptr};
  ObservableValue<std::shared_ptr<const CorvanePose>> _bodyPose{nullptr};
  ObservableValue<std::optional<PoseRecognitionResult>> _lastRecognition{std::nullopt};
  ObservableValue<double> _holdProgress{0.0};
  ObservableValue<LinhaPlumaResult> _lineResult{LinhaPlumaResult::idle()};
  ObservableValue<CalibrationStatus> _calibrationStatus{CalibrationStatus{}};
  bool _previewRunning = false;
  // Between the first step of a start and its end; a second start meanwhile is refused.
  bool _previewStarting = false;
  Completer _startDone;
  bool _recorderOpen = false;
  bool _watchdogRestarting = false;
  std::optional<Millis> _lastFrameAt;
  Timer _watchdog;
  // Line capture: the latest wrist of each hand, and the distance samples of a calibration.
  std::optional<Landmark> _leftWrist;
  std::optional<Landmark> _rightWrist;
  std::optional<std::vector<double>> _distanceSamples;
  PreviewSource _source = PreviewSource::hand;
  bool _fullscreenOpen = false;
  std::optional<std::string> _motorSendError;
  bool _calibrationRunning = false;
  std::int64_t _calibrationGeneration = 0;
  std::vector<CameraOption> _cameraOptions;
  std::int64_t _cameraIndex = 0;
  bool _isRecordingVideo = false;
  bool _recordingBusy = false;
  double _minHandArea = 0.0;
  double _matchThreshold = 0.42;
  bool _calibrationTileExpanded = false;
  bool _switching = false;
};

}  // namespace corvane
