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

constexpr const char* kExtraGestureName = "Gesto extra";
constexpr const char* kExtraGestureIcon = "auto_awesome_motion";

std::uint32_t slotColor(VisionSlot slot) {
  switch (slot) {
    case VisionSlot::go: return kRecorderGreen;
    case VisionSlot::stop: return kRecorderRed;
    case VisionSlot::back: return kRecorderBlue;
  }
  return kRecorderAmber;
}

const char* slotIcon(VisionSlot slot) {
  switch (slot) {
    case VisionSlot::go: return "play_arrow";
    case VisionSlot::stop: return "stop";
    case VisionSlot::back: return "skip_previous";
  }
  return kExtraGestureIcon;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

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

// Deletes a copied file unless a stored pose or the page's current action still plays it.
void discardAudioIfUnused(const std::string& path, PoseGestureManager& library, VisionAudioStorage& storage,
                          const std::optional<std::string>& currentPath) {
  if (path.empty()) return;
  try {
    if (!library.isLoaded()) library.load();
    for (const auto& pose : library.poses()) {
      if (pose.action.type == PoseActionType::playAudio && pose.action.audioPath == path) return;
    }
    if (currentPath == path) return;
    if (!storage.isLoaded()) storage.init();
    storage.deleteAudio(path);
  } catch (...) {
    // The copy then stays in the audio folder; nothing is lost.
  }
}

}  // namespace

QuickRecorderOptions QuickRecorderOptions::forSlot(VisionSlot slot) {
  QuickRecorderOptions o;
  o.slot = slot;
  return o;
}

QuickRecorderOptions QuickRecorderOptions::newExtraGesture() {
  QuickRecorderOptions o;
  o.initialName = kExtraGestureName;
  o.icon = kExtraGestureIcon;
  o.color = kRecorderAmber;
  o.initialAction = defaultPoseAction(PoseActionType::playAudio);
  o.blockedActionTypes = {PoseActionType::go, PoseActionType::stop, PoseActionType::back};
  o.isExtraGesture = true;
  return o;
}

QuickRecorderOptions QuickRecorderOptions::fromSheetRequest(const VisionRecorderRequest& request) {
  if (request.slot) return forSlot(*request.slot);
  QuickRecorderOptions o = newExtraGesture();
  o.initialName = request.initialName;
  o.initialAction = request.initialAction;
  o.existingPoseId = request.existingPoseId;
  o.existingCreatedAt = request.existingCreatedAt;
  o.blockedActionTypes = {request.blockedActionTypes.begin(), request.blockedActionTypes.end()};
  o.isExtraGesture = request.isExtraGesture;
  return o;
}

QuickRecorderOptions QuickRecorderOptions::rerecordExtraGesture(const PoseGesture& pose) {
  QuickRecorderOptions o = newExtraGesture();
  o.initialName = pose.name;
  o.initialAction = pose.action;
  o.existingPoseId = pose.id;
  o.existingCreatedAt = pose.createdAt;
  return o;
}

bool isStableRecording(const PoseRecordingQualityReport& r) {
  // Written so that a distance that is not a number fails.
  return r.sampleCount >= 8 && r.meanDistance <= 0.10 && r.consistencyScore >= 0.70;
}

bool isAcceptableRecording(const PoseRecordingQualityReport& r) {
  return r.sampleCount >= 8 && r.meanDistance <= 0.16 && r.maxDistance <= 0.32 && r.consistencyScore >= 0.45;
}

RecordingQualityVerdict recordingQualityVerdict(const PoseRecordingQualityReport& r) {
  if (r.sampleCount < 8) {
    return {"Poucas amostras",
            "Gravação salva, mas com poucas leituras. Se o gesto falhar no teste, grave novamente mais perto da "
            "câmera.",
            kRecorderDeepOrange};
  }
  if (isStableRecording(r)) {
    return {"Pose estável", "A gravação ficou consistente e segura para repetir no palco.", kRecorderGreen};
  }
  if (isAcceptableRecording(r)) {
    return {"Pose parecida, mas com variação", "Boa para uso real: a pose teve variação natural durante a captura.",
            kRecorderAmber};
  }
  return {"Variação alta", "Gravação salva com tolerância maior. Teste o gesto antes do show.", kRecorderDeepOrange};
}

std::string recordingQualityLine(const PoseRecordingQualityReport& r) {
  auto percent = [](double v) {
    if (!std::isfinite(v)) return std::string("0");
    return std::to_string(static_cast<long long>(std::llround(v * 100)));
  };
  return "Estabilidade " + percent(r.consistencyScore) + "% | Orientação " + percent(r.spatialStabilityScore) + "%";
}

PoseAction defaultPoseAction(PoseActionType type) {
  // The struct's own defaults are the neutral values: stop all, no fade, full volume.
  return PoseAction(type);
}

SimpleCue buildGestureAudioCue(const std::string& storedPath, const std::string& title, std::int64_t nowMs) {
  SimpleCue::Fields f;
  f.id = "vision_audio_" + std::to_string(nowMs);
  f.type = CueType::audio;
  f.title = title.empty() ? std::string("Áudio do gesto") : title;
  f.subtitle = "Audio";
  f.path = storedPath;
  f.channel = "music";
  f.volume = 1.0;
  f.balance = 0.0;
  f.parentType = ParentType::none;
  return SimpleCue(std::move(f));
}

PoseAction actionFromAudioCue(const SimpleCue& cue) {
  PoseAction a(PoseActionType::playAudio);
  a.stopAll = true;
  a.stopFadeOut = 0;
  a.audioPath = cue.path();
  a.audioTitle = cue.title();
  a.audioVolume = cue.volume();
  a.audioLoop = cue.loop();
  a.audioFadeIn = cue.fadeIn();
  a.audioFadeOut = cue.fadeOut();
  a.audioStartAt = cue.startAt();
  a.audioEndAt = cue.endAt();
  a.audioCueJson = json::dump(cue.toJson());
  a.moduleControlMode = "singleShot";
  return a;
}

bool actionNeedsConfigPanel(PoseActionType type) {
  switch (type) {
    case PoseActionType::stopPlay:
    case PoseActionType::pause:
    case PoseActionType::adjustVolume:
    case PoseActionType::executeCue:
    case PoseActionType::sendModuleCommand: return true;
    default: return false;
  }
}

VisionQuickRecorderModel::VisionQuickRecorderModel(QuickRecorderServices services, QuickRecorderOptions options,
                                                   std::function<void(std::optional<PoseGesture>)> onDone)
    : StateHolder<QuickRecorderState>(QuickRecorderState{}),
      _s(std::move(services)),
      _options(std::move(options)),
      _onDone(std::move(onDone)) {
  if (!_options.slot && !_options.initialAction) {
    throw std::invalid_argument("a recording needs a slot or an initial action");
  }
  update([this](QuickRecorderState& st) {
    st.currentAction = _options.initialAction ? *_options.initialAction
                                              : defaultPoseAction(VisionQuickSlots::slotActionType(*_options.slot));
    st.selectedActionType = st.currentAction.type;
    if (_options.slot) {
      st.nameText = VisionQuickSlots::slotLabel(*_options.slot);
      st.accent = slotColor(*_options.slot);
      st.iconName = slotIcon(*_options.slot);
    } else {
      st.nameText = _options.initialName.value_or(kExtraGestureName);
      st.accent = _options.color.value_or(kRecorderAmber);
      st.iconName = _options.icon.value_or(kExtraGestureIcon);
    }
    st.gestureName = gestureName(st.nameText);
    st.isExtraGesture = _options.isExtraGesture;
    if (_options.isExtraGesture) st.phase = RecPhase::setup;
  });
}

VisionQuickRecorderModel::~VisionQuickRecorderModel() { close(); }

void VisionQuickRecorderModel::update(const std::function<void(QuickRecorderState&)>& change) {
  QuickRecorderState next = state();
  change(next);
  next.revision = state().revision + 1;
  publish(std::move(next));
}

std::string VisionQuickRecorderModel::gestureName(const std::string& nameText) const {
  if (_options.slot) return VisionQuickSlots::slotLabel(*_options.slot);
  auto name = trimmed(nameText);
  return name.empty() ? std::string(kExtraGestureName) : name;
}

void VisionQuickRecorderModel::start() { spawn(startCamera()); }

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

void VisionQuickRecorderModel::retry() {
  if (isClosed()) return;
  _handSamples.clear();
  _bodySamples.clear();
  update([](QuickRecorderState& st) {
    st.lastReport.reset();
    st.failTitle.reset();
    st.failMessage.reset();
    st.handSampleCount = 0;
    st.bodySampleCount = 0;
  });
  startCountdown();
}

void VisionQuickRecorderModel::adjust() {
  if (isClosed()) return;
  update([](QuickRecorderState& st) { st.phase = RecPhase::setup; });
}

void VisionQuickRecorderModel::setName(const std::string& text) {
  if (isClosed()) return;
  update([&](QuickRecorderState& st) {
    st.nameText = text;
    st.gestureName = gestureName(text);
  });
}

void VisionQuickRecorderModel::selectActionType(PoseActionType type) {
  if (isClosed() || _options.blockedActionTypes.count(type)) return;
  update([type](QuickRecorderState& st) {
    st.selectedActionType = type;
    st.currentAction = defaultPoseAction(type);
  });
}

void VisionQuickRecorderModel::setAction(const PoseAction& action) {
  if (isClosed()) return;
  update([&](QuickRecorderState& st) { st.currentAction = action; });
}

void VisionQuickRecorderModel::pickAudio(AudioPickMode mode) {
  if (isClosed() || _picking) return;
  spawn(pickAudioTask(mode));
}

Task<void> VisionQuickRecorderModel::pickAudioTask(AudioPickMode mode) {
  AliveToken alive = _alive.token();
  Loop& loop = _s.loop;
  VisionAudioStorage& storage = _s.audio;
  PoseGestureManager& library = _s.library;
  auto picker = mode == AudioPickMode::files ? _s.pickFromFiles : _s.pickFromSoundHub;
  auto editor = _s.editAudioCue;
  if (!picker) co_return;
  _picking = true;

  OneShot<std::optional<RecorderAudioPick>> picked(loop);
  picker([picked](std::optional<RecorderAudioPick> result) mutable { picked.settle(std::move(result)); });
  Task<std::optional<RecorderAudioPick>> picking = picked.take();
  std::optional<RecorderAudioPick> result = co_await std::move(picking);
  if (!alive) co_return;
  _picking = false;
  if (!result) co_return;

  std::string stored;
  std::optional<std::string> failure;
  try {
    stored = storage.importPickedAudio(result->path, result->fileName);
    const std::string title = std::filesystem::path(result->fileName).stem().string();
    SimpleCue cue = buildGestureAudioCue(stored, title, loop.wallNow());
    std::optional<SimpleCue> answer;
    if (editor) {
      _picking = true;
      OneShot<std::optional<SimpleCue>> edited(loop);
      std::string folder = storage.audioDirectory();
      auto onError = [this, alive](std::string message) {
        if (alive) showWarning(message);
      };
      editor(cue, folder, onError,
             [edited](std::optional<SimpleCue> c) mutable { edited.settle(std::move(c)); });
      Task<std::optional<SimpleCue>> editing = edited.take();
      answer = co_await std::move(editing);
      if (alive) _picking = false;
    }
    if (answer && alive) {
      PoseAction action = actionFromAudioCue(*answer);
      update([&](QuickRecorderState& st) {
        st.selectedActionType = PoseActionType::playAudio;
        st.currentAction = action;
      });
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure && alive) showWarning("Erro ao salvar áudio: " + *failure);
  if (!stored.empty()) {
    // Once the page is gone its current action went with it: only stored poses count.
    std::optional<std::string> current;
    if (alive) current = state().currentAction.audioPath;
    discardAudioIfUnused(stored, library, storage, current);
  }
}

void VisionQuickRecorderModel::showWarning(const std::string& text) {
  if (isClosed()) return;
  update([&](QuickRecorderState& st) {
    st.warning = text;
    ++st.warningSerial;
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
