// The home screen's settings: read at start-up, applied to the fields, edited live by the
// settings sheet, and saved once the start-up has succeeded.
#include <algorithm>
#include <exception>

#include "base/async.h"
#include "app/home/corvane_home_page_state.h"
#include "app/storage/home_settings.h"
#include "app/texts/app_localizations.h"

namespace corvane {

Task<std::pair<HomeSettings, bool>> CorvaneHomePageState::readSettings() {
  HomeSettings settings;
  if (_deps.startup.loadSettings) {
    Task<HomeSettings> loading = _deps.startup.loadSettings();
    settings = co_await std::move(loading);
  }
  bool panel = false;
  if (_deps.startup.loadOstrandPanelSwitch) {
    Task<bool> reading = _deps.startup.loadOstrandPanelSwitch();
    panel = co_await std::move(reading);
  }
  co_return std::pair<HomeSettings, bool>{std::move(settings), panel};
}

void CorvaneHomePageState::applySettings(const HomeSettings& s) {
  _f.flashOnGo = s.flashOnGo;
  _f.minGoInterval = s.minGoInterval;
  _f.globalStopFadeSeconds = s.globalStopFadeSeconds;
  // Modules and the controller panel always start off: each run turns them on on purpose.
  _f.modulesEnabled = false;
  _f.volumeButtonsEnabled = s.volumeButtonsEnabled;
  _f.volumeUpAction = s.volumeUpAction;
  _f.volumeDownAction = s.volumeDownAction;
  _f.btWarmupEnabled = s.btWarmupEnabled;
  _f.screenLockEnabled = s.screenLockEnabled;
  _f.showVolume = std::clamp(s.volShow, 0.0, 1.0);
  _f.speechVolume = std::clamp(s.volSpeech, 0.0, 1.0);
  _f.masterVolume = std::clamp(s.masterVolume, 0.0, 1.0);
  _f.scrollHaptic = s.scrollHaptic;
  _f.proximityEnabled = s.proximityEnabled;
  _f.proximityMaxSwipeS = s.proximityMaxSwipeS;
  _f.proximityHoldS = s.proximityHoldS;
  _f.proximityNearThresholdCm = s.proximityNearThresholdCm;
  _f.ostrandPanelEnabled = false;
  requestRebuild();
  applyProximitySettings();
}

void CorvaneHomePageState::applyProximitySettings() {
  // There is no proximity sensor on this machine: hands-free cannot run.
  _f.proximityEnabled = false;
  refreshWakelock();
}

Task<bool> CorvaneHomePageState::saveSettings() {
  if (!_f.dataLoaded) co_return false;
  const AliveToken alive = _alive.token();
  HomeSettings s;
  s.flashOnGo = _f.flashOnGo;
  s.minGoInterval = _f.minGoInterval;
  s.globalStopFadeSeconds = _f.globalStopFadeSeconds;
  s.modulesEnabled = _f.modulesEnabled;
  s.volumeButtonsEnabled = _f.volumeButtonsEnabled;
  s.volumeUpAction = _f.volumeUpAction;
  s.volumeDownAction = _f.volumeDownAction;
  s.btWarmupEnabled = _f.btWarmupEnabled;
  s.screenLockEnabled = _f.screenLockEnabled;
  s.volShow = _f.showVolume;
  s.volSpeech = _f.speechVolume;
  s.masterVolume = _f.masterVolume;
  s.scrollHaptic = _f.scrollHaptic;
  s.proximityEnabled = _f.proximityEnabled;
  s.proximityMaxSwipeS = _f.proximityMaxSwipeS;
  s.proximityHoldS = _f.proximityHoldS;
  s.proximityNearThresholdCm = _f.proximityNearThresholdCm;
  if (!_deps.startup.saveSettings) co_return false;
  // A failed write must not end the show: it is logged and shown, and the next save retries.
  std::exception_ptr error;
  try {
    Task<void> writing = _deps.startup.saveSettings(std::move(s));
    co_await std::move(writing);
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return !error;
  if (error) {
    logE("SETTINGS", "Falha ao salvar configurações: " + describeException(error));
    if (_mounted) showTopSnackbar(texts()->settingsCouldNotBeSaved(), {.isError = true, .requiresUserAction = true});
    co_return false;
  }
  requestRebuild();
  co_return true;
}

void CorvaneHomePageState::toggleScreenLock() {
  _f.screenLockEnabled = !_f.screenLockEnabled;
  requestRebuild();
}

void CorvaneHomePageState::toggleGridMode() {
  _f.gridMode = !_f.gridMode;
  requestRebuild();
  Task<bool> saving = saveSettings();
  spawn(discarding(std::move(saving)));
}

HomeSheetSettings CorvaneHomePageState::sheetSettings() const {
  HomeSheetSettings v;
  v.gridMode = _f.gridMode;
  v.flashOnGo = _f.flashOnGo;
  v.minGoInterval = _f.minGoInterval;
  v.globalStopFadeSeconds = _f.globalStopFadeSeconds;
  v.showVolume = _f.showVolume;
  v.speechVolume = _f.speechVolume;
  v.btWarmupEnabled = _f.btWarmupEnabled;
  v.modulesEnabled = _f.modulesEnabled;
  v.scrollHaptic = _f.scrollHaptic;
  v.proximityEnabled = _f.proximityEnabled;
  v.proximityMaxSwipeS = _f.proximityMaxSwipeS;
  v.proximityHoldS = _f.proximityHoldS;
  v.proximityNearThresholdCm = _f.proximityNearThresholdCm;
  // The controller panel is offered only in the stage-development build.
  v.ostrandPanelEnabled = _deps.stageDevEnabled && _f.ostrandPanelEnabled;
  return v;
}

void CorvaneHomePageState::applySheetChange(const HomeSheetSettings& v) {
  const bool proximityTouched = v.proximityEnabled != _f.proximityEnabled;
  const bool proximityTuned = v.proximityMaxSwipeS != _f.proximityMaxSwipeS ||
                              v.proximityHoldS != _f.proximityHoldS ||
                              v.proximityNearThresholdCm != _f.proximityNearThresholdCm;
  _f.flashOnGo = v.flashOnGo;
  _f.minGoInterval = v.minGoInterval;
  _f.globalStopFadeSeconds = v.globalStopFadeSeconds;
  _f.showVolume = std::clamp(v.showVolume, 0.0, 1.0);
  _f.speechVolume = std::clamp(v.speechVolume, 0.0, 1.0);
  _f.btWarmupEnabled = v.btWarmupEnabled;
  _f.scrollHaptic = v.scrollHaptic;
  _f.proximityEnabled = v.proximityEnabled;
  _f.proximityMaxSwipeS = v.proximityMaxSwipeS;
  _f.proximityHoldS = v.proximityHoldS;
  _f.proximityNearThresholdCm = v.proximityNearThresholdCm;
  if (_deps.stageDevEnabled) _f.ostrandPanelEnabled = v.ostrandPanelEnabled;
  requestRebuild();
  if (proximityTouched || (proximityTuned && _f.proximityEnabled)) applyProximitySettings();
}

void CorvaneHomePageState::discardSheetChanges(const HomeSheetSettings& c) {
  _f.gridMode = c.gridMode;
  _f.flashOnGo = c.flashOnGo;
  _f.minGoInterval = c.minGoInterval;
  _f.globalStopFadeSeconds = c.globalStopFadeSeconds;
  _f.showVolume = c.showVolume;
  _f.speechVolume = c.speechVolume;
  _f.btWarmupEnabled = c.btWarmupEnabled;
  _f.modulesEnabled = c.modulesEnabled;
  _f.scrollHaptic = c.scrollHaptic;
  _f.proximityEnabled = c.proximityEnabled;
  _f.proximityMaxSwipeS = c.proximityMaxSwipeS;
  _f.proximityHoldS = c.proximityHoldS;
  _f.proximityNearThresholdCm = c.proximityNearThresholdCm;
  if (_deps.stageDevEnabled) _f.ostrandPanelEnabled = c.ostrandPanelEnabled;
  requestRebuild();
  applyProximitySettings();
}

Task<bool> CorvaneHomePageState::saveFromSheet() {
  const AliveToken alive = _alive.token();
  Task<bool> saving = saveSettings();
  const bool saved = co_await std::move(saving);
  if (!alive) co_return saved;
  // A failed save has already shown its own error.
  if (saved && _mounted) showTopSnackbar(texts()->settingsSaved());
  co_return saved;
}

}  // namespace corvane
