/*
 * Runs one gesture session at a time, from start() to stop(). start() merges the poses, derives
 * from them which engines are needed, builds the recogniser and then opens the engines. Their
 * samples pass through onHandPose() or onBodyPose() to apply(), which publishes the progress and
 * lets carryOut() call the callbacks. _needsHand and _needsBody, set once per session, steer the
 * opening, pausing and closing of engines. A heat pause keeps the recogniser and callbacks, so
 * resuming only has to open the engines again.
 */
#include "app/vision/vision_live_service.h"

#include <algorithm>

#include "app/foundation/debug_print.h"
#include "app/vision/pose_audio_player.h"
#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_service.h"
#include "base/async.h"
#include "base/main_loop.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace {
// Turns the Task<bool> of a playback into the Task<void> that is spawned; the result is dropped.
Task<void> discardResult(Task<bool> task) { co_await std::move(task); }
}  // namespace

VisionLiveService& VisionLiveService::instance() {
  static VisionLiveService service(
      Deps{mainLoop(), VisionService::instance(), PoseGestureManager::instance(), PoseAudioPlayer::instance(), nullptr, nullptr});
  return service;
}

VisionLiveService::VisionLiveService(Deps deps) : _deps(std::move(deps)) {}

VisionLiveService::~VisionLiveService() = default;

PreferenceStore& VisionLiveService::prefs() const { return _deps.prefs ? *_deps.prefs : PreferenceStore::instance(); }

// start() copies this into the recogniser's settings, so a changed preference takes effect at the
// next start, not at a heat resume. Without a stored value it is 0.42.
double VisionLiveService::loadMatchThreshold() const { return prefs().getReal(kMatchThresholdKey).value_or(0.42); }

double VisionLiveService::loadMinHandArea() const { return prefs().getReal(kMinHandAreaKey).value_or(0.0); }

Task<bool> VisionLiveService::start(std::shared_ptr<VisionLiveCallbacks> callbacks, std::vector<PoseGesture> slotPoses) {
  // The running session keeps its own callbacks and poses; those passed here are ignored although
  // the answer is true.
  if (_isRunning) {
    debugPrint("[VisionLive] já rodando — ignorando start duplicado");
    co_return true;
  }
  if (_starting) {
    debugPrint("[VisionLive] início já em andamento — ignorando start duplicado");
    co_return false;
  }
  _starting = true;
  // Clears _starting however the coroutine ends, by any co_return or by an exception. The flag is
  // set before the first co_await, so a call that arrives while this one is suspended sees it.
  struct StartingFlag {
    bool& flag;
    ~StartingFlag() { flag = false; }
  } startingFlag{_starting};

  _deps.library.load(true);
  std::vector<PoseGesture> set = slotPoses;
  std::size_t extras = 0;
  // Slot poses come first and a library pose with the same id is skipped. Slots A and B with
  // active library poses B and C give A, B, C and extras = 1.
  for (const auto& pose : _deps.library.activePoses()) {
    const bool inSlots =
        std::any_of(slotPoses.begin(), slotPoses.end(), [&](const auto& slot) { return slot.id == pose.id; });
    if (inSlots) continue;
    set.push_back(pose);
    ++extras;
  }
  if (set.empty()) {
    debugPrint("[VisionLive] nenhuma pose fornecida");
    co_return false;
  }
  // Each test excludes the opposite source, so a pose that is neither purely hand nor purely body
  // sets both flags. As the set is not empty, at least one flag is true afterwards.
  _needsHand = std::any_of(set.begin(), set.end(), [](const auto& p) { return p.poseSource != PoseSource::body; });
  _needsBody = std::any_of(set.begin(), set.end(), [](const auto& p) { return p.poseSource != PoseSource::hand; });

  _deps.audio.prepare();
  MatchSettings settings;
  settings.minHandArea = loadMinHandArea();
  settings.threshold = loadMatchThreshold();
  // Built and started before the engines open, because the sample handlers drop whatever arrives
  // while there is no active recogniser.
  _recognizer = std::make_unique<PoseRecognizer>(_deps.loop, _deps.matcher, settings);
  _recognizer->setPoses(set);
  _recognizer->start();
  _callbacks = callbacks ? std::move(callbacks) : std::make_shared<VisionLiveCallbacks>();

  auto& camera = _deps.vision.camera();
  Task<void> handing = camera.handOverToEngines();
  co_await std::move(handing);

  Task<bool> engines = startEngines();
  const bool started = co_await std::move(engines);
  if (!started) {
    debugPrint("[VisionLive] falha ao iniciar motores de visão");
    _recognizer->stop();
    _recognizer.reset();
    _callbacks.reset();
    // An engine that did start, and the camera it opened, are released again: a failed
    // start leaves the camera free for the setup sheet and the recorder.
    Task<void> releasing = releaseEngines();
    co_await std::move(releasing);
    // Cleared only now, since releaseEngines() reads _needsBody to decide whether to dispose the
    // engines.
    _needsHand = _needsBody = false;
    co_return false;
  }
  _isRunning = true;
  _isPausedForHeat = false;
  debugPrint("[VisionLive] ATIVO — " + std::to_string(slotPoses.size()) + " slots + " + std::to_string(extras) +
             " extras (" + std::to_string(set.size()) + " poses)");
  co_return true;
}

// Serves both start() and resumeAfterHeat(). Each branch subscribes only after its engines report
// success, so a failure adds no subscription.
Task<bool> VisionLiveService::startEngines() {
  auto& vision = _deps.vision;
  if (_needsHand && _needsBody) {
    Task<bool> starting = vision.startCombinedMode();
    const bool ok = co_await std::move(starting);
    if (!ok) co_return false;
    _handSubscription = vision.handPoses().listen([this](const CorvaneHandPose& s) { onHandPose(s); });
    _bodySubscription = vision.bodyPoses().listen([this](const CorvanePose& s) { onBodyPose(s); });
    co_return true;
  }
  if (_needsBody) {
    Task<bool> starting = vision.initialize();
    const bool ok = co_await std::move(starting);
    if (!ok) co_return false;
    _bodySubscription = vision.bodyPoses().listen([this](const CorvanePose& s) { onBodyPose(s); });
    co_return true;
  }
  // Reached only when no body pose is needed, which means that hand poses are.
  Task<bool> starting = vision.startHandDetection(true);
  const bool ok = co_await std::move(starting);
  if (!ok) co_return false;
  _handSubscription = vision.handPoses().listen([this](const CorvaneHandPose& s) { onHandPose(s); });
  co_return true;
}

Task<void> VisionLiveService::releaseEngines() {
  auto& vision = _deps.vision;
  Task<void> stoppingHand = vision.stopHandDetection();
  co_await std::move(stoppingHand);
  if (_needsBody) {
    Task<void> disposing = vision.disposeEngines();
    co_await std::move(disposing);
  }
  auto& camera = vision.camera();
  // A camera in the error state is released too, even when it has no controller.
  if (camera.controller() || camera.state() == CameraServiceState::error) {
    Task<void> releasing = camera.releaseForExternalUse();
    co_await std::move(releasing);
  }
}

void VisionLiveService::onHandPose(const CorvaneHandPose& sample) {
  if (!_recognizer || !_recognizer->isActive()) return;
  apply(_recognizer->processHand(sample));
}

void VisionLiveService::onBodyPose(const CorvanePose& sample) {
  if (!_recognizer || !_recognizer->isActive()) return;
  apply(_recognizer->processBody(sample));
}

void VisionLiveService::apply(const PoseRecognizer::Outcome& outcome) {
  // A sample without a match ends the hold: progress drops to 0, set only if it is not 0 already.
  // lastMatch() keeps the earlier match until stop().
  if (!outcome.match) {
    if (_holdProgress.value() != 0.0) _holdProgress.set(0.0);
    return;
  }
  // Set before the progress, so a progress listener that reads lastMatch() finds the match
  // belonging to it.
  _lastMatch.set(outcome.match);
  _holdProgress.set(outcome.holdProgress);
  if (outcome.fired) carryOut(*outcome.fired);
}

void VisionLiveService::carryOut(const PoseGesture& pose) {
  debugPrint("[VisionLive] ação: " + pose.name + " → " + pose.action.label());
  // The local copy keeps the callbacks object alive if a handler leads to stop(), which resets
  // _callbacks.
  auto callbacks = _callbacks;
  if (!callbacks) return;
  const auto& a = pose.action;
  switch (a.type) {
    case PoseActionType::go: callbacks->onGo(); break;
    case PoseActionType::stop: callbacks->onStop(a.stopAll, a.stopFadeOut); break;
    case PoseActionType::stopPlay: callbacks->onStopPlay(); break;
    case PoseActionType::pause: callbacks->onPauseToggle(); break;
    case PoseActionType::play: callbacks->onPlay(); break;
    case PoseActionType::playAudio: {
      // Spawned rather than awaited, so sample handling does not wait for the playback task.
      Task<bool> playing = _deps.audio.play(pose);
      spawn(discardResult(std::move(playing)));
      break;
    }
    case PoseActionType::sendModuleCommand: {
      VisionModuleCommand command;
      command.moduleType = a.moduleType;
      command.moduleTarget = a.moduleTarget;
      command.moduleCommand = a.moduleCommand;
      command.moduleParams = a.moduleParams;
      command.controlMode = a.moduleControlMode;
      callbacks->onModuleCommand(command);
      break;
    }
    case PoseActionType::adjustVolume: callbacks->onAdjustVolume(a.volumeDelta.value_or(0)); break;
    case PoseActionType::executeCue: callbacks->onExecuteCue(a.targetCueIndex, a.targetCueTitle); break;
    case PoseActionType::back: callbacks->onBack(); break;
    case PoseActionType::actDivider: callbacks->onActDivider(); break;
    case PoseActionType::nextPlaylist: callbacks->onNextPlaylist(); break;
  }
}

Task<void> VisionLiveService::stop() {
  if (!_isRunning) co_return;
  // Cleared before the first co_await, so a second stop() returns at once. The subscriptions go
  // before the recogniser they feed.
  _isRunning = false;
  _handSubscription.cancel();
  _bodySubscription.cancel();
  if (_recognizer) {
    _recognizer->stop();
    _recognizer.reset();
  }
  _callbacks.reset();
  auto& vision = _deps.vision;
  Task<void> stoppingHand = vision.stopHandDetection();
  co_await std::move(stoppingHand);
  if (_needsBody) {
    Task<void> disposing = vision.disposeEngines();
    co_await std::move(disposing);
  }
  Task<void> stoppingAudio = _deps.audio.stopAll();
  co_await std::move(stoppingAudio);
  _holdProgress.set(0.0);
  _lastMatch.set(std::nullopt);
  _isPausedForHeat = false;
  _needsHand = _needsBody = false;
  debugPrint("[VisionLive] PARADO");
}

// The session still counts as running. The flag is set before anything is awaited, so a repeated
// call does nothing, and body processing is paused rather than disposed.
Task<void> VisionLiveService::pauseForHeat() {
  if (!_isRunning || _isPausedForHeat) co_return;
  _isPausedForHeat = true;
  _handSubscription.cancel();
  _bodySubscription.cancel();
  auto& vision = _deps.vision;
  if (_needsHand) {
    Task<void> stopping = vision.stopHandDetection();
    co_await std::move(stopping);
  }
  if (_needsBody) {
    Task<void> pausing = vision.pause();
    co_await std::move(pausing);
  }
  _holdProgress.set(0.0);
  debugPrint("[VisionLive] câmera PAUSADA (térmico)");
}

Task<void> VisionLiveService::resumeAfterHeat() {
  if (!_isRunning || !_isPausedForHeat) co_return;
  Task<bool> engines = startEngines();
  const bool started = co_await std::move(engines);
  // After a failure the pause flag stays set, so a later call can try again.
  if (started) {
    _isPausedForHeat = false;
    debugPrint("[VisionLive] câmera RETOMADA");
  } else {
    debugPrint("[VisionLive] falha ao retomar câmera");
  }
}

}  // namespace corvane
