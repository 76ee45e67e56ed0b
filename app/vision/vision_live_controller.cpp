/*
 * Forwards live-control calls to services held by reference and adds a thermal governor that the
 * object owns. start() passes the quick-slot poses to the live service, which adds the active
 * library poses itself. Hold progress comes from the service and the heat level from the governor;
 * listen() merges both into one notification without a value, so the caller reads the getters
 * again.
 */
#include "app/vision/vision_live_controller.h"

#include <vector>

#include "app/vision/pose_audio_player.h"
#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_live_service.h"
#include "app/vision/vision_quick_slots.h"
#include "base/main_loop.h"

namespace corvane {

std::shared_ptr<VisionLiveController> VisionLiveController::makeDefault() {
  return std::make_shared<VisionLiveController>(Deps{mainLoop(), VisionLiveService::instance(),
                                                     VisionQuickSlots::instance(), PoseGestureManager::instance(),
                                                     PoseAudioPlayer::instance(), VisionDisplaySettings::instance()});
}

VisionLiveController::VisionLiveController(Deps deps)
    : _deps(deps), _governor(deps.loop, deps.live, deps.display) {}

// The services in Deps are references and must outlive this object; only the governor is owned, so
// only it is disposed.
VisionLiveController::~VisionLiveController() { _governor.dispose(); }

bool VisionLiveController::isRunning() const { return _deps.live.isRunning(); }

// One filled slot or one active library pose is enough: these are the two sources that
// VisionLiveService::start() merges.
Task<bool> VisionLiveController::hasLivePoses() {
  _deps.slots.load();
  _deps.library.load(true);
  co_return !_deps.slots.slotPoses().empty() || _deps.library.activePoseCount() > 0;
}

Task<bool> VisionLiveController::start(std::shared_ptr<VisionLiveCallbacks> callbacks) {
  std::vector<PoseGesture> slotPoses = _deps.slots.slotPoses();
  Task<bool> starting = _deps.live.start(std::move(callbacks), std::move(slotPoses));
  const bool started = co_await std::move(starting);
  co_return started;
}

Task<void> VisionLiveController::stop() {
  Task<void> stopping = _deps.live.stop();
  co_await std::move(stopping);
}

void VisionLiveController::startThermalGovernor(bool audioActive) { _governor.start(audioActive); }
void VisionLiveController::stopThermalGovernor() { _governor.stop(); }
void VisionLiveController::setAudioActive(bool active) { _governor.audioActive = active; }

Task<void> VisionLiveController::stopPoseAudio() {
  Task<void> stopping = _deps.audio.stopAll();
  co_await std::move(stopping);
}

double VisionLiveController::holdProgress() const { return _deps.live.holdProgress().value(); }

// Asks the governor, not the service's isPausedForHeat() flag, so it tells the heat level and not
// whether the engines have stopped.
bool VisionLiveController::isPausedForHeatCritical() const { return _governor.level() == ThermalLevel::critical; }

Subscription VisionLiveController::listen(std::function<void()> onChange) {
  // Shared so that both listeners call the same function object rather than a copy each.
  auto shared = std::make_shared<std::function<void()>>(std::move(onChange));
  auto progress = std::make_shared<Subscription>(_deps.live.holdProgress().listen([shared](const double&) { (*shared)(); }));
  auto level = std::make_shared<Subscription>(_governor.listenLevel([shared](const ThermalLevel&) { (*shared)(); }));
  // Cancelling the returned handle ends both inner subscriptions.
  return Subscription([progress, level] {
    progress->cancel();
    level->cancel();
  });
}

}  // namespace corvane
