#include "app/shell/daily_update_check.h"

#include "base/async.h"
#include "app/foundation/debug_print.h"
#include "platform/api/preference_store.h"

namespace corvane {

DailyUpdateCheck::DailyUpdateCheck(Loop& loop, Deps deps) : _loop(loop), _deps(std::move(deps)) {}

PreferenceStore& DailyUpdateCheck::prefs() {
  return _deps.prefs ? *_deps.prefs : PreferenceStore::instance();
}

Task<void> DailyUpdateCheck::runPostFrameChecks() {
  co_await maybeAskAnalyticsConsent();
  co_await checkForDailyUpdate();
}

Task<void> DailyUpdateCheck::maybeAskAnalyticsConsent() {
  if (!mounted()) co_return;
  if (_deps.hasNavigatorContext && !_deps.hasNavigatorContext()) co_return;
  if (!_deps.shouldAskConsent || !_deps.shouldAskConsent()) co_return;
  if (_deps.askConsent) co_await _deps.askConsent();
}

Task<void> DailyUpdateCheck::checkForDailyUpdate() {
  std::string failure;
  try {
    co_await checkSteps();
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!failure.empty()) debugPrint("[Update] check failed: " + failure);
}

Task<void> DailyUpdateCheck::checkSteps() {
  PreferenceStore& store = prefs();
  // The interval spans processes, so it can only be measured on the wall clock.
  const std::int64_t nowMs = _loop.wallNow();
  if (auto last = store.getInt(kLastCheckKey); last && nowMs < *last + kIntervalMs) co_return;
  // Stored before the check: a failed or aborted check still counts for the day.
  store.setInt(kLastCheckKey, nowMs);

  const PackageInfo package = _deps.packageInfo ? _deps.packageInfo() : PackageInfo{};
  if (!_deps.checkForUpdate) co_return;
  const std::int64_t build = package.buildNumberValue();
  std::string version = package.version;
  const auto update = co_await _deps.checkForUpdate(build, std::move(version));
  if (!update || !mounted()) co_return;

  if (store.getInt(kPromptedBuildKey) == update->buildNumber) co_return;
  if ((_deps.hasNavigatorContext && !_deps.hasNavigatorContext()) || !mounted()) co_return;
  // Stored before the dialog, so closing it in any way counts as shown.
  store.setInt(kPromptedBuildKey, update->buildNumber);
  if (!mounted() || !_deps.showUpdateDialog) co_return;
  const bool download = co_await _deps.showUpdateDialog(*update);
  if (download && _deps.openUrl) _deps.openUrl(_deps.downloadPage);
}

}  // namespace corvane
