#include "app/shell/usage_analytics_service.h"

#include "app/foundation/build_flavor.h"
#include "platform/api/preference_store.h"

namespace corvane {

UsageAnalyticsService& UsageAnalyticsService::instance() {
  static UsageAnalyticsService service;
  return service;
}

Task<void> UsageAnalyticsService::initialize() {
  if (_initialized) co_return;
  if constexpr (stageDevEnabled) {
    auto& prefs = PreferenceStore::instance();
    _consentGiven = prefs.getBool(kConsentKey).value_or(false);
    _enabled = _consentGiven && prefs.getBool(kEnabledKey).value_or(false);
    co_await setCollectionEnabled(_enabled);
    if (_enabled) {
      std::string event = kAppReadyEvent;
      co_await logEvent(std::move(event));
    }
  }
  _initialized = true;
  _listeners.notify();
}

Task<void> UsageAnalyticsService::logEvent(std::string name, Parameters parameters) {
  if (!_enabled || !_sender) co_return;
  try {
    co_await _sender(name, parameters);
  } catch (...) {
    // Analytics never fails its caller.
  }
}

Task<void> UsageAnalyticsService::logCueTriggered(std::string cueKindName) {
  // Named locals: g++ 12 mishandles temporaries among the arguments of an awaited call.
  std::string event = kCueTriggeredEvent;
  Parameters parameters;
  parameters["cue_type"] = std::move(cueKindName);
  co_await logEvent(std::move(event), std::move(parameters));
}

Task<void> UsageAnalyticsService::setConsent(bool) {
  // The switch of the settings sheet has no effect in this build.
  co_return;
}

Task<void> UsageAnalyticsService::setCollectionEnabled(bool value) {
  // The cloud kit is offline in this build; only the wish is recorded.
  _collectionEnabled = value;
  co_return;
}

}  // namespace corvane
