#pragma once

#include <memory>
#include <stdexcept>

#include "base/task.h"

namespace corvane {

class PreferenceStore;

// A preference write of the onboarding flags failed; the text is the store's reason.
class OnboardingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first-run flags: the onboarding pages and the coach-mark tour. One process-wide
// instance, used from several screens on the loop thread; the preference store is taken on
// the first call (unless one was given) and kept for every later one.
class OnboardingService {
 public:
  static constexpr const char* kCompletedKey = "corvane_onboarding_completed";
  static constexpr const char* kVersionKey = "corvane_onboarding_version";
  static constexpr const char* kCoachMarksSeenKey = "corvane_coach_marks_seen";
  // The onboarding this build shows; a completion recorded for an older one does not count.
  static constexpr int kCurrentVersion = 2;

  static OnboardingService& instance();

  explicit OnboardingService(std::shared_ptr<PreferenceStore> store = nullptr);

  // True exactly when the pages were finished for a version above 1.
  Task<bool> isOnboardingCompleted();
  // Completed, with the current version; fails with OnboardingError.
  Task<void> markOnboardingCompleted();
  Task<bool> coachMarksSeen();
  Task<void> markCoachMarksSeen();
  // Forgets the three flags (to replay the tutorial).
  Task<void> reset();

 private:
  PreferenceStore& store();

  std::shared_ptr<PreferenceStore> _store;
  PreferenceStore* _cached = nullptr;
};

}  // namespace corvane
