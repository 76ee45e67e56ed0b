// Live gesture control from the home screen: the toggle, the setup sheet, the camera check.
#include "app/home/corvane_home_page_state.h"
#include "base/async.h"

namespace corvane {

// The service is asked each time, so the page keeps no flag of its own that could drift from it.
bool CorvaneHomePageState::isVisionLiveActive() const { return _vision->isRunning(); }

// A press stops a running session, opens the setup when there are no poses, or starts a session
// once the camera is allowed. A refused permission ends the press here without a notice.
Task<void> CorvaneHomePageState::onToggleVisionLive() {
  // The page can go away during any co_await, so the token is taken first and checked before
  // members are used again.
  const AliveToken alive = _alive.token();
  if (_vision->isRunning()) {
    Task<void> stopping = stopVisionLive();
    co_await std::move(stopping);
    co_return;
  }
  Task<bool> checking = _vision->hasLivePoses();
  const bool poses = co_await std::move(checking);
  if (!alive.alive()) co_return;
  if (!poses) {
    if (_mounted) {
      Task<void> opening = openVisionSetup();
      co_await std::move(opening);
    }
    co_return;
  }
  Task<bool> permission = ensureCameraPermission();
  const bool allowed = co_await std::move(permission);
  if (!alive.alive() || !allowed) co_return;
  // A second start while the first is under way is the service's to refuse.
  Task<bool> starting = _vision->start(std::make_shared<VisionLiveCallbacks>());
  const bool started = co_await std::move(starting);
  if (!alive.alive()) co_return;
  if (!started) {
    showTopSnackbar("Não foi possível iniciar o Vision", NoticeFlags{.isError = true});
    co_return;
  }
  if (_deps.visionLiveModeChanged) _deps.visionLiveModeChanged(true);
  // The flag is true when at least one audio cue is active at this moment.
  _vision->startThermalGovernor(!activeAudioCueIds().empty());
  requestRebuild();
  showTopSnackbar("👁 Corvane Vision ATIVO — controlando por gestos");
}

void CorvaneHomePageState::onOpenVisionConfig() {
  Task<void> opening = openVisionSetup();
  spawn(std::move(opening));
}

Task<void> CorvaneHomePageState::openVisionSetup() {
  const AliveToken alive = _alive.token();
  if (_vision->isRunning()) {
    Task<void> stopping = stopVisionLive();
    co_await std::move(stopping);
    // The stop above has already reported live mode as off, and nothing here starts it again after
    // the setup.
    if (!alive.alive()) co_return;
  }
  Task<bool> permission = ensureCameraPermission();
  const bool allowed = co_await std::move(permission);
  if (!alive.alive() || !allowed || !_mounted) co_return;
  if (_deps.openVisionSetupSheet) _deps.openVisionSetupSheet();
}

Task<void> CorvaneHomePageState::stopVisionLive() {
  const AliveToken alive = _alive.token();
  _vision->stopThermalGovernor();
  // This local reference keeps the service alive across the await even if the page and its member
  // are gone by then.
  std::shared_ptr<VisionLiveControl> vision = _vision;
  Task<void> stopping = vision->stop();
  co_await std::move(stopping);
  if (!alive.alive()) co_return;
  if (_deps.visionLiveModeChanged) _deps.visionLiveModeChanged(false);
  if (_mounted) requestRebuild();
  logI("VISION_LIVE", "Vision persistente desligado");
}

Task<bool> CorvaneHomePageState::ensureCameraPermission() {
  // Without a permission hook the camera counts as allowed.
  if (!_deps.ensureCameraPermission) co_return true;
  Task<bool> asking = _deps.ensureCameraPermission();
  const bool allowed = co_await std::move(asking);
  co_return allowed;
}

}  // namespace corvane
