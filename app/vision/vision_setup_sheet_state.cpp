/*
 * Runs the life of the vision setup sheet, from opening through settings and gesture edits to
 * closing. open() attaches the listeners and spawns initSheet(), which loads the stored data,
 * applies it and starts the preview. Recording a gesture stops the preview, awaits the recorder
 * page and starts the preview again. Change and notice calls are gated on isOpen(), and the
 * coroutines test an alive token after a wait before they go on with the sheet. close() kills that
 * token and lets the preview's stop finish in the background.
 */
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

// open() and the preview code call weak_from_this() and shared_from_this(), which need an object
// already owned by a shared_ptr.
std::shared_ptr<VisionSetupSheetState> VisionSetupSheetState::create(Deps deps) {
  return std::shared_ptr<VisionSetupSheetState>(new VisionSetupSheetState(std::move(deps)));
}

VisionSetupSheetState::VisionSetupSheetState(Deps deps) : _deps(std::move(deps)) {
  // A caller may leave the matcher null; startLivePreview() then passes this default to the
  // recogniser.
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
  // The listeners hold the sheet weakly, so a registered callback neither keeps it alive nor
  // reaches it once it is gone.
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

// The order matters: display settings are loaded before applyLinhaPlumaSettings() reads them, and
// both recognition values before startLivePreview() copies them into the recogniser's settings.
// With nothing stored, the hand area is 0.0 and the threshold 0.42.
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
  // Killed before the stop is spawned, so a start still in flight sees the closed sheet and shuts
  // its engine down itself.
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

// --- recognition settings and extra gestures ---

void VisionSetupSheetState::setMinHandArea(double value) {
  _minHandArea = value;
  rebuild();
  prefs().setReal(VisionLiveService::kMinHandAreaKey, value);
}

void VisionSetupSheetState::setMatchThreshold(double value) {
  // The clamped value is also the one written to the preferences, so an out-of-range input is not
  // stored.
  _matchThreshold = std::clamp(value, kMatchThresholdMin, kMatchThresholdMax);
  rebuild();
  prefs().setReal(VisionLiveService::kMatchThresholdKey, _matchThreshold);
}

void VisionSetupSheetState::toggleExtraGesture(const std::string& poseId) {
  _deps.library.togglePoseActive(poseId);
  // The recogniser works from the list last given to setPoses(), so it has to be handed the
  // changed one.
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

// An id the library does not have ends the call quietly. The request carries the existing id and
// creation time, which a request for a new gesture leaves unset.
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

// _recorderOpen is raised before the stop so that neither the watchdog nor another caller starts
// the preview under the recorder. It must fall before startLivePreview(), which refuses while it
// is set. A failure of the recorder page is rethrown only after the preview has been started
// again.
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

// --- reads ---

std::vector<OstrandControlRecord> VisionSetupSheetState::controls() const {
  // A controller without this callback yields an empty list.
  return _deps.controller.controls ? _deps.controller.controls() : std::vector<OstrandControlRecord>{};
}

std::vector<PoseGesture> VisionSetupSheetState::libraryPoses() const { return _deps.library.poses(); }

std::optional<PoseGesture> VisionSetupSheetState::slotPose(VisionSlot slot) const { return _deps.quickSlots.pose(slot); }

}  // namespace corvane
