/*
 * Keeps the first-run flags in the preference store, with absent flags read as not done. Each
 * method goes through store(), which settles on one store at its first call, and each write is
 * checked so that a failure becomes an OnboardingError.
 */
#include "app/storage/onboarding_service.h"

#include "platform/api/preference_store.h"

namespace corvane {

namespace {

void require(bool written, const PreferenceStore& store) {
  if (!written) throw OnboardingError("the onboarding flags could not be saved: " + store.lastError());
}

}  // namespace

OnboardingService& OnboardingService::instance() {
  // Allocated and not deleted, so no destructor runs at exit while other static objects may still
  // use it.
  static auto* shared = new OnboardingService();
  return *shared;
}

OnboardingService::OnboardingService(std::shared_ptr<PreferenceStore> store) : _store(std::move(store)) {}

PreferenceStore& OnboardingService::store() {
  if (!_cached) _cached = _store ? _store.get() : &PreferenceStore::instance();
  return *_cached;
}

Task<bool> OnboardingService::isOnboardingCompleted() {
  PreferenceStore& s = store();
  // Both parts are needed: a completed flag with version 1 or no version gives false, while the
  // current version 2 passes.
  co_return s.getBool(kCompletedKey).value_or(false) && s.getInt(kVersionKey).value_or(0) > 1;
}

Task<void> OnboardingService::markOnboardingCompleted() {
  PreferenceStore& s = store();
  require(s.setValues({{kCompletedKey, PreferenceValue(true)},
                       {kVersionKey, PreferenceValue(static_cast<std::int64_t>(kCurrentVersion))}}),
          s);
  co_return;
}

Task<bool> OnboardingService::coachMarksSeen() {
  co_return store().getBool(kCoachMarksSeenKey).value_or(false);
}

Task<void> OnboardingService::markCoachMarksSeen() {
  PreferenceStore& s = store();
  require(s.setBool(kCoachMarksSeenKey, true), s);
  co_return;
}

Task<void> OnboardingService::reset() {
  PreferenceStore& s = store();
  require(s.setValues({{kCompletedKey, std::nullopt}, {kCoachMarksSeenKey, std::nullopt}, {kVersionKey, std::nullopt}}),
          s);
  co_return;
}

}  // namespace corvane
