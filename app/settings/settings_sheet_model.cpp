/*
 * Holds an editable copy of the home settings for one opening of the sheet, while the opening
 * values stay untouched as the measure of what changed. An edit redraws the sheet and then goes to
 * the home screen at once. Closing runs as coroutines: with changes it asks first, then saves or
 * reverts, and flags block overlapping runs. After each wait an alive token is checked before a
 * member is touched, since the sheet may be gone by then. The scroll place and the open sections
 * live in the preference store instead.
 */
#include "app/settings/settings_sheet_model.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/api/preference_store.h"

namespace corvane {

SettingsSheetModel::SettingsSheetModel(SettingsSheetDeps deps)
    : _deps(std::move(deps)), _current(_deps.values), _analytics(_deps.analyticsEnabled) {}

PreferenceStore& SettingsSheetModel::prefs() const {
  return _deps.prefs ? *_deps.prefs : PreferenceStore::instance();
}

void SettingsSheetModel::rebuild() {
  if (_hooks.rebuild) _hooks.rebuild();
}

std::optional<std::string> SettingsSheetModel::bannerText(const AppLocalizations& texts) const {
  if (!_banner) return std::nullopt;
  return _banner->render(texts);
}

void SettingsSheetModel::clearBanner() {
  _banner.reset();
  rebuild();
}

void SettingsSheetModel::apply(SettingField field) {
  if (_deps.onValueChanged) _deps.onValueChanged(field, _current);
}

void SettingsSheetModel::setBool(SettingField field, bool value) {
  switch (field) {
    case SettingField::flashOnGo: _current.flashOnGo = value; break;
    case SettingField::btWarmup: _current.btWarmupEnabled = value; break;
    case SettingField::scrollHaptic: _current.scrollHaptic = value; break;
    case SettingField::proximityEnabled: _current.proximityEnabled = value; break;
    case SettingField::modulesPanel: _current.modulesEnabled = value; break;
    default: return;  // not a switch
  }
  rebuild();
  apply(field);
}

void SettingsSheetModel::setReal(SettingField field, double value) {
  switch (field) {
    case SettingField::minGoInterval: _current.minGoInterval = value; break;
    case SettingField::globalStopFade: _current.globalStopFadeSeconds = value; break;
    case SettingField::volShow: _current.volShow = value; break;
    case SettingField::volSpeech: _current.volSpeech = value; break;
    case SettingField::proximityMaxSwipe: _current.proximityMaxSwipeS = value; break;
    case SettingField::proximityHold: _current.proximityHoldS = value; break;
    case SettingField::proximityNearThreshold: _current.proximityNearThresholdCm = value; break;
    default: return;  // not a slider
  }
  rebuild();
  apply(field);
}

// Analytics is kept outside the compared settings: switching it raises no save question, and the
// restore below does not turn it back.
void SettingsSheetModel::setAnalytics(bool value) {
  _analytics = value;
  rebuild();
  if (_deps.onAnalyticsChanged) _deps.onAnalyticsChanged(value);
}

void SettingsSheetModel::resetAudio() {
  const HomeSettings defaults;
  _current.volShow = defaults.volShow;
  _current.volSpeech = defaults.volSpeech;
  _current.flashOnGo = defaults.flashOnGo;
  _current.minGoInterval = defaults.minGoInterval;
  _current.globalStopFadeSeconds = defaults.globalStopFadeSeconds;
  _current.scrollHaptic = defaults.scrollHaptic;
  rebuild();
  // All six values are in place before the first call, so the callbacks receive the finished reset
  // rather than a half-done mix.
  for (SettingField f : {SettingField::volShow, SettingField::volSpeech, SettingField::flashOnGo,
                         SettingField::minGoInterval, SettingField::globalStopFade, SettingField::scrollHaptic})
    apply(f);
}

// The proximity switch itself keeps its value; its three tuning values and the warm-up switch
// return to their defaults.
void SettingsSheetModel::resetConnectivity() {
  const HomeSettings defaults;
  _current.btWarmupEnabled = defaults.btWarmupEnabled;
  _current.proximityMaxSwipeS = defaults.proximityMaxSwipeS;
  _current.proximityHoldS = defaults.proximityHoldS;
  _current.proximityNearThresholdCm = defaults.proximityNearThresholdCm;
  rebuild();
  for (SettingField f : {SettingField::btWarmup, SettingField::proximityMaxSwipe, SettingField::proximityHold,
                         SettingField::proximityNearThreshold})
    apply(f);
}

void SettingsSheetModel::restoreOpening(NoticeText bannerText) {
  _current = _deps.values;
  _banner = std::move(bannerText);
  rebuild();
  if (_deps.onRevert) _deps.onRevert();
}

// The flag stops calls still to come, the killed tokens stop coroutines that are already waiting.
void SettingsSheetModel::markClosed() {
  _closedFlag = true;
  _alive.kill();
}

Task<bool> SettingsSheetModel::requestClose() {
  // A close request during a question or a save gets false and opens no second question.
  if (_saving || _asking || _closedFlag) co_return false;
  if (!hasChanges()) {
    _closing = true;
    if (_hooks.closeSheet) _hooks.closeSheet();
    co_return true;
  }
  _asking = true;
  rebuild();
  const AliveToken alive = _alive.token();
  std::optional<CloseChoice> choice;
  // Without this hook the choice stays empty, which counts as cancelled: the sheet remains open
  // with its changes.
  if (_hooks.askSaveOrDiscard) {
    Task<std::optional<CloseChoice>> asking = _hooks.askSaveOrDiscard();
    choice = co_await std::move(asking);
  }
  if (!alive) co_return false;
  _asking = false;
  if (choice == CloseChoice::save) {
    Task<void> saving = saveAndClose(_saveFailureText);
    co_await std::move(saving);
    if (!alive) co_return true;  // closed by the save
  } else if (choice == CloseChoice::discard) {
    if (_deps.onRevert) _deps.onRevert();
    // Set before the hook: the edited copy still differs from the opening values, so only this
    // flag lets the sheet pop without asking.
    _closing = true;
    rebuild();
    if (_hooks.closeSheet) _hooks.closeSheet();
  } else {
    rebuild();
  }
  // True after a discard or a successful save; false after a cancel or a failed save, which leaves
  // _closing unset.
  co_return _closing;
}

Task<void> SettingsSheetModel::saveAndClose(std::optional<NoticeText> failureText) {
  if (_saving || _closedFlag) co_return;
  _saving = true;
  rebuild();
  const AliveToken alive = _alive.token();
  bool saved = false;
  // A throw while starting the save or awaiting it ends as an ordinary failed save. With no save
  // callback the save counts as done.
  try {
    if (_deps.onSave) {
      Task<bool> saving = _deps.onSave();
      saved = co_await std::move(saving);
    } else {
      saved = true;
    }
  } catch (...) {
    saved = false;
  }
  if (!alive) co_return;
  _saving = false;
  if (!saved) {
    // The changes stay, in the sheet and on the home screen, for another try.
    _banner = failureText ? std::move(*failureText) : _saveFailureText;
    rebuild();
    co_return;
  }
  _closing = true;
  rebuild();
  if (_hooks.closeSheet) _hooks.closeSheet();
}

double SettingsSheetModel::storedScrollOffset() const {
  const auto v = prefs().getReal(kScrollKey);
  // A missing or negative entry, and a NaN too, gives 0.
  return v && *v >= 0 ? *v : 0.0;
}

void SettingsSheetModel::storeScrollOffset(double offset) {
  prefs().setReal(kScrollKey, std::max(0.0, offset));
}

bool SettingsSheetModel::sectionStartsExpanded(const std::string& id) const {
  const auto list = prefs().getTextList(kExpandedKey).value_or(std::vector<std::string>{});
  return std::find(list.begin(), list.end(), id) != list.end();
}

void SettingsSheetModel::setSectionExpanded(const std::string& id, bool expanded) {
  auto list = prefs().getTextList(kExpandedKey).value_or(std::vector<std::string>{});
  prefs().setTextList(kExpandedKey, updatedExpandedSections(std::move(list), id, expanded));
}

// Duplicates go first, each id keeping its earliest place: {a, b, a} with b collapsed becomes {a,
// b}, then {a}.
std::vector<std::string> updatedExpandedSections(std::vector<std::string> stored, const std::string& id, bool expanded) {
  std::vector<std::string> out;
  for (auto& s : stored)
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
  const auto at = std::find(out.begin(), out.end(), id);
  if (expanded && at == out.end()) out.push_back(id);
  // Adding can invalidate the iterator, but this test starts with !expanded, so it is not used
  // after an addition.
  if (!expanded && at != out.end()) out.erase(at);
  return out;
}

}  // namespace corvane
