// The vision setup sheet's live preview: the camera it holds, the source it follows, its watchdog
// and the frames it draws.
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

// --- preview ---

std::vector<PoseGesture> VisionSetupSheetState::posesForRecognizer() const {
  // Quick-slot poses come first, then the library's active ones; nothing here removes a pose found
  // in both.
  std::vector<PoseGesture> poses = _deps.quickSlots.slotPoses();
  for (const auto& pose : _deps.library.activePoses()) poses.push_back(pose);
  return poses;
}

void VisionSetupSheetState::refreshRecognizerPoses() {
  // There is no recogniser for linhaPluma or after the preview has stopped; a later start reads
  // the poses afresh.
  if (_recognizer) _recognizer->setPoses(posesForRecognizer());
}

Task<void> VisionSetupSheetState::releaseCameraForEngine() {
  auto& camera = _deps.vision.camera();
  Task<void> handing = camera.handOverToEngines();
  co_await std::move(handing);
}

// Hands the camera over, starts the engine for the chosen source and then subscribes to its
// stream. The guard admits one start at a time, and none while the recorder is open. An exception
// is held back so that _previewStarting is cleared and a waiting stop is released before it goes
// on to the caller.
Task<void> VisionSetupSheetState::startLivePreview() {
  if (_previewRunning || _previewStarting || _recorderOpen || !isOpen()) co_return;
  auto self = shared_from_this();
  AliveToken alive = _alive.token();
  _previewStarting = true;
  Completer done;
  _startDone = done;
  // Copied because switchSource() can change _source while this start is suspended, and the engine
  // started must match the stream listened to.
  const PreviewSource source = _source;
  bool closed = false;
  std::exception_ptr failure;
  try {
    // Forgets frames of the previous run, so the watchdog judges only this one.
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
      // Level 1 asks for the hand engine with highAccuracy false, level 2 and above with true.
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
      // Set even when started is false. No stream is subscribed then, so the watchdog finds
      // _lastFrameAt empty and restarts the preview.
      _previewRunning = true;
      Task<void> loading = loadCameraOptions();
      co_await std::move(loading);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Must fall before complete(): the stop resumed there can be followed at once by a new start,
  // which would be refused while this is true.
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
  // A shorter list can leave the index past its end: index 2 with 2 cameras goes back to 0. A
  // failed query counts as an empty list and also gives 0.
  if (_cameraIndex >= static_cast<std::int64_t>(_cameraOptions.size())) _cameraIndex = 0;
}

// Tears the preview down in order: wait for a pending start, end a recording, cut off the timer
// and the frames, stop the recogniser, then stop and pause the engines. It has no guard on
// _previewRunning, so it also works when no preview is up.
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
  // Cleared last, so startLivePreview() keeps returning early while the engines are still being
  // stopped.
  _previewRunning = false;
}

void VisionSetupSheetState::schedulePreviewWatchdog() {
  _watchdog.cancel();
  std::weak_ptr<VisionSetupSheetState> weak = weak_from_this();
  // The weak pointer keeps a pending timer from holding the sheet alive. Cancelling the old timer
  // first leaves one pending check at a time.
  _watchdog = _deps.loop.after(kWatchdogMs, [weak] {
    if (auto self = weak.lock()) spawn(self->onPreviewWatchdog());
  });
}

// Restarts a preview that has gone quiet. A frame at most kFrameStaleMs old just schedules the
// next check; an older one, or none since the start, leads to stop, pause and start. A successful
// start schedules its own next check.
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
    // The recorder may have opened during the pause; runRecorder() starts the preview itself once
    // its page is done.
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

// _switching stays raised until restartPreviewSwitching() ends, which keeps out cycleCamera(),
// changePerformanceLevel() and a second source change.
Task<void> VisionSetupSheetState::switchSource(PreviewSource source) {
  if (source == _source || _switching || !isOpen()) co_return;
  _switching = true;
  _source = source;
  if (source == PreviewSource::linhaPluma) _calibrationTileExpanded = true;
  Task<void> restarting = restartPreviewSwitching(true);
  co_await std::move(restarting);
}

// Expects the caller to have raised _switching, and lowers it on success and on failure as long as
// the sheet is still open.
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
    // A pose carries one handedness, so each wrist is remembered until that hand's next frame, and
    // a distance can pair positions from two different frames.
    if (pose.handedness == Handedness::left) _leftWrist = pose.landmarks.front();
    if (pose.handedness == Handedness::right) _rightWrist = pose.landmarks.front();
  }
  if (_distanceSamples && _leftWrist && _rightWrist) {
    const double dx = _rightWrist->x - _leftWrist->x;
    const double dy = _rightWrist->y - _leftWrist->y;
    // Counts only when the wrists are at least as far apart vertically as sideways: dx 0.3 and dy
    // 0.4 adds 0.5, while dx 0.4 and dy 0.3 is dropped.
    if (std::abs(dy) >= std::abs(dx)) _distanceSamples->push_back(std::hypot(dx, dy));
  }
}

void VisionSetupSheetState::onBodyFrame(const CorvanePose& pose) {
  _lastFrameAt = _deps.loop.now();
  _bodyPose.set(std::make_shared<const CorvanePose>(pose));
  if (_recognizer && _recognizer->isActive()) {
    const auto outcome = _recognizer->processBody(pose);
    _holdProgress.set(outcome.holdProgress);
    // A frame without a match leaves the last recognition in place, while the hold progress
    // follows each processed frame.
    if (outcome.match) _lastRecognition.set(outcome.match);
  }
}

}  // namespace corvane
