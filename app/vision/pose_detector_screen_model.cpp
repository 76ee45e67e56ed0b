/*
 * Runs the pose page from opening to closing: it loads the services, feeds hand samples to a
 * recognizer and turns a match into a banner, a flash and an action. start subscribes and spawns
 * prepare, which starts the hand feed only if the group has active poses. State changes are made
 * on a copy of _draft and handed to rebuild, which stores and publishes it. close ends the
 * subscriptions, timers, feed and sounds; late callbacks then find _closed set or the alive token
 * dead.
 */
#include "app/vision/pose_detector_screen_model.h"

#include <exception>
#include <utility>
#include <vector>

#include "app/foundation/debug_print.h"
#include "app/vision/pose_audio_player.h"
#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_audio_storage.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_live_service.h"
#include "app/vision/vision_service.h"
#include "base/async.h"
#include "base/main_loop.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace {
Task<void> discardResult(Task<bool> task) { co_await std::move(task); }

PoseDetectorScreenState initialState(std::string groupId, std::string groupName) {
  PoseDetectorScreenState s;
  s.groupId = std::move(groupId);
  s.groupName = std::move(groupName);
  return s;
}
}  // namespace

PoseDetectorScreenModel::Deps PoseDetectorScreenModel::processDeps(std::shared_ptr<VisionLiveCallbacks> actions) {
  return Deps{mainLoop(),
              VisionService::instance(),
              VisionDisplaySettings::instance(),
              PoseGestureManager::instance(),
              PoseAudioPlayer::instance(),
              VisionAudioStorage::instance(),
              nullptr,
              nullptr,
              std::move(actions)};
}

// The base class is built before the members, so the first initialState call must copy the two
// texts; only the second may move them.
PoseDetectorScreenModel::PoseDetectorScreenModel(Deps deps, std::string groupId, std::string groupName)
    : StateHolder(initialState(groupId, groupName)),
      _deps(std::move(deps)),
      _draft(initialState(std::move(groupId), std::move(groupName))) {}

PoseDetectorScreenModel::~PoseDetectorScreenModel() { close(); }

PreferenceStore& PoseDetectorScreenModel::prefs() const {
  return _deps.prefs ? *_deps.prefs : PreferenceStore::instance();
}

// The revision counts on from _draft, whatever next carried, and states compare by revision alone.
// With _draft at 7, next goes out as 8 and differs from the state before it even if nothing else
// changed.
void PoseDetectorScreenModel::rebuild(PoseDetectorScreenState next) {
  if (_closed) return;
  next.handLayer = handLayerSettingsOf(_deps.display);
  next.revision = _draft.revision + 1;
  _draft = next;
  publish(std::move(next));
}

void PoseDetectorScreenModel::start() {
  if (_started || _closed) return;
  _started = true;
  _settingsSubscription = _deps.display.addListener([this] { rebuild(_draft); });
  // Both settings are read once, here, so a preference changed while the page is open is not
  // picked up by this recognizer.
  MatchSettings settings;
  settings.threshold = prefs().getReal(VisionLiveService::kMatchThresholdKey).value_or(0.42);
  settings.minHandArea = prefs().getReal(VisionLiveService::kMinHandAreaKey).value_or(0.0);
  _recognizer = std::make_unique<PoseRecognizer>(_deps.loop, _deps.matcher, settings);
  // Subscribed after the recognizer is made, because onPoseManagerChanged returns early without
  // one.
  _librarySubscription = _deps.library.addListener([this] { onPoseManagerChanged(); });
  spawn(prepare());
}

Task<void> PoseDetectorScreenModel::prepare() {
  const AliveToken alive = _alive.token();
  std::optional<std::string> failure;
  bool ready = false;
  try {
    _deps.display.load();
    _deps.audioStorage.init();
    _deps.library.load(false);
    _deps.audio.prepare();
    debugPrint("🎵 [VisionExec] PoseAudioPlayer inicializado");
    const std::vector<PoseGesture> poses = _deps.library.activePosesOfGroup(_draft.groupId);
    if (poses.empty()) {
      failure = PoseDetectorScreenState::kNoActivePoses;
    } else {
      _recognizer->setPoses(poses);
      _recognizer->start();
      ready = true;
    }
  } catch (...) {
    // A failure in any step above becomes the page's error text. ready stays false, so preparing
    // still ends but no hand detection starts.
    failure = preparationFailureText(std::current_exception());
  }
  // The token lives in the coroutine and is tested first: _closed is a member and may be read only
  // while the model exists.
  if (!alive || _closed) co_return;
  auto next = _draft;
  next.preparing = false;
  next.errorText = failure;
  rebuild(std::move(next));
  if (!ready) co_return;

  Task<bool> starting =
      _hands.start(alive, [this](const CorvaneHandPose& s, double frameRate) { onHandSample(s, frameRate); });
  const bool running = co_await std::move(starting);
  if (!alive || !running) co_return;
  // Copied afresh from _draft, since settings or library changes may have published newer states
  // during the await.
  auto started = _draft;
  started.handDetectionRunning = true;
  rebuild(std::move(started));
}

void PoseDetectorScreenModel::onHandSample(const CorvaneHandPose& sample, double frameRate) {
  if (_closed) return;
  auto next = _draft;
  next.frameRate = frameRate;
  next.latestHand = sample;
  std::optional<PoseGesture> fired;
  // The match is kept until the sample is published. onMatchFired then copies a _draft that
  // already holds this hand, and its action, which may close the page, comes last.
  if (_recognizer && _recognizer->isActive()) fired = _recognizer->processHand(sample).fired;
  rebuild(std::move(next));
  if (fired) onMatchFired(*fired);
}

void PoseDetectorScreenModel::onMatchFired(const PoseGesture& pose) {
  auto next = _draft;
  next.recognisedPoseName = pose.name;
  next.recognisedActionLabel = pose.action.label();
  next.showUntilMs = _deps.loop.wallNow() + PoseDetectorScreenState::kMatchShownMs;
  next.flashOpacity = PoseDetectorScreenState::kFlashOpacity;
  next.matchVisible = true;
  rebuild(std::move(next));
  // A new match restarts both timers, or the old ones would cut it short. A match at 10000 ms
  // shows until 11500; a second at 11000 moves that to 12500, and the timer due at 11500 is
  // cancelled.
  _flashTimer.cancel();
  _flashTimer = _deps.loop.after(PoseDetectorScreenState::kFlashMs, [this] {
    auto faded = _draft;
    faded.flashOpacity = 0;
    rebuild(std::move(faded));
  });
  _matchTimer.cancel();
  _matchTimer = _deps.loop.after(PoseDetectorScreenState::kMatchShownMs, [this] {
    auto gone = _draft;
    // The end time is exclusive: at exactly showUntilMs, showsMatch is already false and the
    // banner goes.
    gone.matchVisible = gone.showsMatch(_deps.loop.wallNow());
    rebuild(std::move(gone));
  });
  carryOut(pose);
}

// The receiver is held by a local shared pointer, and pose refers to onHandSample's own copy, so
// both outlive a page closed from inside the call.
void PoseDetectorScreenModel::carryOut(const PoseGesture& pose) {
  debugPrint("🎯 [VisionExec] " + pose.name + " → " + pose.action.label());
  // The home screen may close this page from inside the call (a GO pose): nothing of the
  // page is touched afterwards.
  auto actions = _deps.actions;
  const auto& a = pose.action;
  // Sound is handled before the check for a receiver, so an audio pose plays even when actions is
  // null. The task is spawned and its result dropped.
  switch (a.type) {
    case PoseActionType::playAudio: {
      Task<bool> playing = _deps.audio.play(pose);
      spawn(discardResult(std::move(playing)));
      return;
    }
    default: break;
  }
  if (!actions) return;
  switch (a.type) {
    case PoseActionType::go: actions->onGo(); break;
    case PoseActionType::stop: actions->onStop(a.stopAll, a.stopFadeOut); break;
    case PoseActionType::stopPlay: actions->onStopPlay(); break;
    case PoseActionType::pause: actions->onPauseToggle(); break;
    case PoseActionType::play: actions->onPlay(); break;
    case PoseActionType::sendModuleCommand: {
      VisionModuleCommand command;
      command.moduleType = a.moduleType;
      command.moduleTarget = a.moduleTarget;
      command.moduleCommand = a.moduleCommand;
      command.moduleParams = a.moduleParams;
      command.controlMode = a.moduleControlMode;
      actions->onModuleCommand(command);
      break;
    }
    case PoseActionType::adjustVolume: actions->onAdjustVolume(a.volumeDelta.value_or(0)); break;
    case PoseActionType::executeCue: actions->onExecuteCue(a.targetCueIndex, a.targetCueTitle); break;
    case PoseActionType::back: actions->onBack(); break;
    case PoseActionType::actDivider: actions->onActDivider(); break;
    case PoseActionType::nextPlaylist: actions->onNextPlaylist(); break;
    case PoseActionType::playAudio: break;
  }
}

// Hands the recognizer the group's active poses again after a library change, so poses switched on
// or off count without reopening the page.
void PoseDetectorScreenModel::onPoseManagerChanged() {
  if (_closed || !_recognizer) return;
  _recognizer->setPoses(_deps.library.activePosesOfGroup(_draft.groupId));
  rebuild(_draft);
}

void PoseDetectorScreenModel::appInactive() {
  if (isShown()) _hands.pause();
}

void PoseDetectorScreenModel::appResumed() {
  if (isShown()) _hands.resume();
}

// _closed is set first so that anything the steps below set off finds rebuild and onHandSample
// shut. Killing the token makes a prepare still waiting on the hand feed end without touching the
// model.
void PoseDetectorScreenModel::close() {
  if (_closed) return;
  _closed = true;
  _alive.kill();
  _settingsSubscription.cancel();
  _librarySubscription.cancel();
  _matchTimer.cancel();
  _flashTimer.cancel();
  if (_recognizer) _recognizer->stop();
  _hands.stop();
  if (_started) {
    // Every sound a pose started ends with the page, even one started while it prepared.
    spawn(_deps.audio.stopAll());
  }
  _draft.latestHand.reset();
  StateHolder::close();
}

}  // namespace corvane
