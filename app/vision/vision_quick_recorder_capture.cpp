// The quick recorder's camera and capture: the camera's start, the samples, the countdown, the
// capture and its verdict, a failure, and the page's leaving and closing.
#include "app/vision/vision_quick_recorder.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/vision/camera_service.h"
#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_audio_storage.h"
#include "app/vision/vision_quick_slots.h"
#include "app/vision/vision_service.h"
#include "app/vision/vision_setup_sheet_state.h"
#include "base/async.h"
#include "base/json.h"
#include "base/one_shot.h"

namespace corvane {

namespace {

std::vector<std::vector<double>> snapshotOf(const std::vector<Landmark>& landmarks) {
  std::vector<std::vector<double>> out;
  out.reserve(landmarks.size());
  for (const auto& l : landmarks) out.push_back({l.x, l.y, l.z});
  return out;
}

// Stops what the recorder started. Takes only the process-wide service, so it may outlive
// the page that asked for it.
Task<void> stopDetection(VisionService& vision) {
  Task<void> stopping = vision.stopHandDetection();
  co_await std::move(stopping);
  Task<void> disposing = vision.disposeEngines();
  co_await std::move(disposing);
}

// The last stop of a closed page: tells `released` when it is over, failed or not.
Task<void> stopDetectionAndRelease(VisionService& vision, Completer released) {
  try {
    Task<void> stopping = stopDetection(vision);
    co_await std::move(stopping);
  } catch (...) {
    released.complete();
    throw;
  }
  released.complete();
}

}  // namespace

Task<void> VisionQuickRecorderModel::startCamera() {
  AliveToken alive = _alive.token();
  Completer released = _released;
  _cameraBusy = true;
  const PoseSource source = state().source;
  const bool quickSlot = !_options.isExtraGesture;
  CameraService& camera = _s.camera;
  VisionService& vision = _s.vision;

  if (camera.state() == CameraServiceState::ready || camera.state() == CameraServiceState::paused) {
    if (camera.isStreaming()) spawn(camera.stopImageStream());
    Task<void> releasing = camera.releaseForExternalUse();
    co_await std::move(releasing);
    if (!alive) {
      released.complete();
      co_return;
    }
  }

  bool started = false;
  if (source == PoseSource::body) {
    Task<bool> initializing = vision.initialize();
    started = co_await std::move(initializing);
  } else {
    Task<bool> starting = vision.startHandDetection(true);
    started = co_await std::move(starting);
  }
  if (!alive) {
    // The page went while detection was starting; its close left the stop to this step, as
    // stopping under a start that is still running would free the engine the start is in.
    spawn(stopDetectionAndRelease(vision, released));
    co_return;
  }
  _cameraBusy = false;

  if (!started) {
    update([](QuickRecorderState& st) { st.cameraFailed = true; });
    co_return;
  }
  if (source == PoseSource::body) {
    _bodySubscription = vision.bodyPoses().listen([this](const CorvanePose& p) { onBodySample(p); });
  } else {
    _handSubscription = vision.handPoses().listen([this](const CorvaneHandPose& p) { onHandSample(p); });
  }
  update([](QuickRecorderState& st) { st.cameraReady = true; });
  if (quickSlot) startCountdown();
}

void VisionQuickRecorderModel::cancelSubscriptions() {
  _handSubscription.cancel();
  _bodySubscription.cancel();
}

void VisionQuickRecorderModel::onHandSample(const CorvaneHandPose& sample) {
  if (isClosed()) return;
  const bool take = state().phase == RecPhase::capturing && !sample.landmarks.empty();
  if (take) _handSamples.push_back(sample);
  update([&](QuickRecorderState& st) {
    st.latestHandPose = sample;
    st.handSampleCount = static_cast<int>(_handSamples.size());
  });
}

void VisionQuickRecorderModel::onBodySample(const CorvanePose& sample) {
  if (isClosed()) return;
  if (state().phase == RecPhase::capturing) _bodySamples.push_back(sample);
  update([&](QuickRecorderState& st) {
    st.latestBodyPose = sample;
    st.bodySampleCount = static_cast<int>(_bodySamples.size());
  });
}

void VisionQuickRecorderModel::changeSource(PoseSource source) {
  // While the camera is being handed over or detection is starting, the chips wait: a stop
  // under a running start would free the engine that start is still in.
  if (isClosed() || _cameraBusy || source == state().source) return;
  _cameraBusy = true;
  spawn(changeSourceTask(source));
}

Task<void> VisionQuickRecorderModel::changeSourceTask(PoseSource source) {
  AliveToken alive = _alive.token();
  Completer released = _released;
  VisionService& vision = _s.vision;
  cancelSubscriptions();
  Task<void> stopping = stopDetection(vision);
  co_await std::move(stopping);
  if (!alive) {
    released.complete();
    co_return;
  }
  _handSamples.clear();
  _bodySamples.clear();
  update([source](QuickRecorderState& st) {
    st.source = source;
    st.cameraReady = false;
    st.cameraFailed = false;
    st.lastReport.reset();
    st.handSampleCount = 0;
    st.bodySampleCount = 0;
    st.failTitle.reset();
    st.failMessage.reset();
  });
  Task<void> starting = startCamera();
  co_await std::move(starting);
}

void VisionQuickRecorderModel::startCountdown() {
  if (isClosed()) return;
  update([](QuickRecorderState& st) {
    st.phase = RecPhase::countdown;
    st.countdown = kCountdownStart;
    st.failTitle.reset();
    st.failMessage.reset();
  });
  _countdownTimer.cancel();
  _countdownTimer = _s.loop.every(kCountdownTickMs, [this, alive = _alive.token()] {
    // close() cancels this timer, so a dead token is never seen here; the check stays
    // so that nothing of a freed page could run.
    if (!alive) return;
    update([](QuickRecorderState& st) { --st.countdown; });
    if (state().countdown < 1) {
      _countdownTimer.cancel();
      beginCapture();
    }
  });
}

void VisionQuickRecorderModel::beginCapture() {
  _handSamples.clear();
  _bodySamples.clear();
  update([](QuickRecorderState& st) {
    st.phase = RecPhase::capturing;
    st.elapsedMs = 0;
    st.handSampleCount = 0;
    st.bodySampleCount = 0;
    st.lastReport.reset();
    st.failTitle.reset();
    st.failMessage.reset();
  });
  _captureTimer.cancel();
  _captureTimer = _s.loop.every(kCaptureTickMs, [this, alive = _alive.token()] {
    if (!alive) return;
    update([](QuickRecorderState& st) { st.elapsedMs += static_cast<int>(kCaptureTickMs); });
    if (state().elapsedMs >= kCaptureMs) {
      _captureTimer.cancel();
      finishCapture();
    }
  });
}

void VisionQuickRecorderModel::finishCapture() {
  if (state().source == PoseSource::body) {
    finishBodyCapture();
  } else {
    finishHandCapture();
  }
}

void VisionQuickRecorderModel::finishHandCapture() {
  if (_handSamples.empty()) {
    fail("Mão não detectada",
         "Mostre a mão inteira dentro da janela antes de gravar. Quando o esqueleto aparecer em verde, toque em "
         "tentar novamente.");
    return;
  }
  std::vector<HandPoseFeatures> vectors;
  for (const auto& sample : _handSamples) {
    if (sample.features) vectors.push_back(*sample.features);
  }
  if (vectors.empty()) {
    fail("Pose ilegível",
         "A câmera viu a mão, mas os pontos ficaram instáveis. Aproxime um pouco a mão e evite cobrir os dedos.");
    return;
  }
  const PoseRecordingQualityReport report = PoseSafetyValidator::analyzeRecording(vectors);
  update([&](QuickRecorderState& st) { st.lastReport = report; });
  if (!report.meanFeatures) {
    fail("Pose ilegível",
         "Não consegui formar uma assinatura confiável. Faça o gesto mais perto da câmera na próxima tentativa.");
    return;
  }
  const CorvaneHandPose& middle = _handSamples[_handSamples.size() / 2];
  PoseGesture pose;
  pose.features = report.meanFeatures;
  pose.poseSource = PoseSource::hand;
  pose.recordedHand = middle.handedness;
  pose.landmarkSnapshot = snapshotOf(middle.landmarks);
  PoseRecordingSignature signature;
  signature.meanFeatures = report.meanFeatures->toList();
  signature.sampleCount = report.sampleCount;
  signature.stabilityScore = report.consistencyScore;
  signature.qualityScore = report.consistencyScore;
  signature.meanDeviation = std::isfinite(report.meanDistance) ? report.meanDistance : 0;
  signature.maxDeviation = std::isfinite(report.maxDistance) ? report.maxDistance : 0;
  signature.spatialStabilityScore = report.spatialStabilityScore;
  pose.recordingSignature = std::move(signature);
  completePose(std::move(pose));
}

void VisionQuickRecorderModel::finishBodyCapture() {
  if (_bodySamples.empty()) {
    fail("Corpo não detectado",
         "Posicione-se em frente à câmera até o esqueleto aparecer, depois tente gravar novamente.");
    return;
  }
  std::vector<BodyPoseFeatures> vectors;
  for (const auto& frame : _bodySamples) {
    if (frame.features) vectors.push_back(*frame.features);
  }
  if (vectors.empty()) {
    fail("Pose corporal ilegível", "Mantenha tronco e braços visíveis durante a captura.");
    return;
  }
  // The sums over the frames, divided by their count so that the stored shape does not
  // depend on how many frames the capture happened to get.
  PoseGesture pose;
  pose.bodyFeatures = PoseFeatureExtractor::averageBodyFeatures(vectors);
  pose.poseSource = PoseSource::body;
  pose.landmarkSnapshot = snapshotOf(_bodySamples[_bodySamples.size() / 2].landmarks);
  completePose(std::move(pose));
}

void VisionQuickRecorderModel::completePose(PoseGesture pose) {
  const auto now = static_cast<std::int64_t>(_s.loop.wallNow());
  const std::string slotKey = _options.slot ? memberName(*_options.slot) : "extra";
  pose.id = _options.existingPoseId.value_or(std::to_string(now) + "_" + slotKey);
  pose.name = state().gestureName;
  pose.action = state().currentAction;
  pose.createdAt = _options.existingCreatedAt.value_or(now);
  pose.acceptAnyHand = true;

  bool stored = false;
  try {
    if (_options.slot) {
      _s.quickSlots.assignSlot(*_options.slot, pose);
      stored = true;
    } else {
      if (!_s.library.isLoaded()) _s.library.load();
      // A pose recorded again keeps the settings the operator gave it since (hold time,
      // active flag, hands): only the shape, the name and the action are new.
      for (const auto& old : _s.library.poses()) {
        if (old.id != pose.id) continue;
        pose.holdTimeMs = old.holdTimeMs;
        pose.isActive = old.isActive;
        pose.detectionMode = old.detectionMode;
        pose.acceptAnyHand = old.acceptAnyHand;
      }
      stored = _s.library.addPose(pose);
    }
  } catch (const std::exception&) {
    stored = false;
  }
  if (!stored) {
    fail("Não foi possível salvar a pose", "A gravação não foi guardada. Tente gravar novamente.");
    return;
  }
  update([&](QuickRecorderState& st) {
    st.phase = RecPhase::done;
    st.savedPose = pose;
  });
}

void VisionQuickRecorderModel::fail(const std::string& title, const std::string& message) {
  if (isClosed()) return;
  _captureTimer.cancel();
  update([&](QuickRecorderState& st) {
    st.failTitle = title;
    st.failMessage = message;
    st.phase = RecPhase::failed;
  });
}

void VisionQuickRecorderModel::cancel() {
  if (isClosed()) return;
  _countdownTimer.cancel();
  _captureTimer.cancel();
  leave();
}

void VisionQuickRecorderModel::leave() {
  if (_left) return;
  _left = true;
  auto done = std::move(_onDone);
  std::optional<PoseGesture> saved = state().savedPose;
  if (done) done(std::move(saved));
}

void VisionQuickRecorderModel::close() {
  if (isClosed()) return;
  _alive.kill();
  _countdownTimer.cancel();
  _captureTimer.cancel();
  cancelSubscriptions();
  // A start or a source change on its way stops detection itself when it sees the page gone.
  if (!_cameraBusy) spawn(stopDetectionAndRelease(_s.vision, _released));
  update([](QuickRecorderState& st) { st.closed = true; });
  StateHolder<QuickRecorderState>::close();
}

}  // namespace corvane
