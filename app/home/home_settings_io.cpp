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
  _f.settings = s;
  // Modules and the controller panel always start off: each run turns them on on purpose.
  _f.settings.modulesEnabled = false;
  _f.settings.volShow = std::clamp(s.volShow, 0.0, 1.0);
  _f.settings.volSpeech = std::clamp(s.volSpeech, 0.0, 1.0);
  _f.settings.masterVolume = std::clamp(s.masterVolume, 0.0, 1.0);
  _f.ostrandPanelEnabled = false;
  requestRebuild();
  applyProximitySettings();
}

void CorvaneHomePageState::applyProximitySettings() {
  // There is no proximity sensor on this machine: hands-free cannot run.
  _f.settings.proximityEnabled = false;
  refreshWakelock();
}

Task<bool> CorvaneHomePageState::saveSettings() {
  if (!_f.dataLoaded) co_return false;
  const AliveToken alive = _alive.token();
  HomeSettings s = _f.settings;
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
    if (_mounted)
      showNotice(NoticeText::of(&AppLocalizations::settingsCouldNotBeSaved),
                 {.isError = true, .requiresUserAction = true});
    co_return false;
  }
  requestRebuild();
  co_return true;
}

void CorvaneHomePageState::toggleScreenLock() {
  _f.settings.screenLockEnabled = !_f.settings.screenLockEnabled;
  requestRebuild();
}

namespace {

// The settings the sheet edits, taken from `sheet` over `base`; the rest of `base` stays.
HomeSettings withSheetValues(HomeSettings base, const HomeSettings& sheet) {
  base.flashOnGo = sheet.flashOnGo;
  base.minGoInterval = sheet.minGoInterval;
  base.globalStopFadeSeconds = sheet.globalStopFadeSeconds;
  base.volShow = std::clamp(sheet.volShow, 0.0, 1.0);
  base.volSpeech = std::clamp(sheet.volSpeech, 0.0, 1.0);
  base.btWarmupEnabled = sheet.btWarmupEnabled;
  base.scrollHaptic = sheet.scrollHaptic;
  base.proximityEnabled = sheet.proximityEnabled;
  base.proximityMaxSwipeS = sheet.proximityMaxSwipeS;
  base.proximityHoldS = sheet.proximityHoldS;
  base.proximityNearThresholdCm = sheet.proximityNearThresholdCm;
  return base;
}

}  // namespace

HomeSheetSettings CorvaneHomePageState::sheetSettings() const {
  HomeSheetSettings v;
  v.settings = _f.settings;
  v.gridMode = _f.gridMode;
  // The controller panel is offered only in the stage-development build.
  v.ostrandPanelEnabled = _deps.stageDevEnabled && _f.ostrandPanelEnabled;
  return v;
}

void CorvaneHomePageState::applySheetChange(const HomeSheetSettings& v) {
  const HomeSettings& now = _f.settings;
  const bool proximityTouched = v.settings.proximityEnabled != now.proximityEnabled;
  const bool proximityTuned = v.settings.proximityMaxSwipeS != now.proximityMaxSwipeS ||
                              v.settings.proximityHoldS != now.proximityHoldS ||
                              v.settings.proximityNearThresholdCm != now.proximityNearThresholdCm;
  _f.settings = withSheetValues(_f.settings, v.settings);
  if (_deps.stageDevEnabled) _f.ostrandPanelEnabled = v.ostrandPanelEnabled;
  requestRebuild();
  if (proximityTouched || (proximityTuned && _f.settings.proximityEnabled)) applyProximitySettings();
}

void CorvaneHomePageState::discardSheetChanges(const HomeSheetSettings& c) {
  _f.gridMode = c.gridMode;
  _f.settings = withSheetValues(_f.settings, c.settings);
  _f.settings.modulesEnabled = c.settings.modulesEnabled;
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
  if (saved && _mounted) showNotice(NoticeText::of(&AppLocalizations::settingsSaved));
  co_return saved;
}

}  // namespace corvane
