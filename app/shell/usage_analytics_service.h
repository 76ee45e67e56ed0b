#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class PreferenceStore;

// The gate in front of the cloud kit's usage analytics. In this build it is initialised at
// start-up and stays closed: consent is never asked, collection stays off, and no event ever
// leaves the process. Loop thread only.
class UsageAnalyticsService {
 public:
  static constexpr const char* kConsentKey = "usage_analytics_consent_v1";
  static constexpr const char* kEnabledKey = "usage_analytics_enabled_v1";
  static constexpr const char* kAppReadyEvent = "corvane_app_ready";
  static constexpr const char* kCueTriggeredEvent = "corvane_cue_triggered";

  using Parameters = std::map<std::string, std::string>;
  // Where an enabled service would send its events (the cloud kit's analytics). Nothing is
  // installed in this build.
  using Sender = std::function<Task<void>(const std::string& name, const Parameters& parameters)>;

  static UsageAnalyticsService& instance();
  UsageAnalyticsService() = default;

  Task<void> initialize();
  Task<void> logEvent(std::string name, Parameters parameters = {});
  Task<void> logCueTriggered(std::string cueKindName);
  bool shouldAskConsent() const { return false; }
  Task<void> setConsent(bool value);
  Task<void> setCollectionEnabled(bool value);

  bool enabled() const { return _enabled; }
  bool consentGiven() const { return _consentGiven; }
  bool initialized() const { return _initialized; }
  bool collectionEnabled() const { return _collectionEnabled; }
  Subscription addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }

  // Tests: observes what would be sent.
  void setSenderForTesting(Sender sender) { _sender = std::move(sender); }

 private:
  bool _enabled = false;
  bool _consentGiven = false;
  bool _initialized = false;
  bool _collectionEnabled = false;
  Sender _sender;
  Listeners<> _listeners;
};

}  // namespace corvane
