#pragma once

#include <functional>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

class GuardedZone;

// The start-up of the application, from the start screen to the application root, with its
// time limits. Every step is a seam, so the whole order runs on a manual loop in tests; a
// step left empty is skipped. The sequence must outlive run(). Loop thread only.
class StartupSequence {
 public:
  static constexpr Millis kCloudWaitMs = 8000;
  static constexpr Millis kLocalWaitMs = 8000;
  static constexpr Millis kRegistrationWaitMs = 8000;

  struct Steps {
    std::function<void()> ensureBinding;                 // 1
    std::function<void()> touchSoftKeyboard;             // 2
    std::function<void()> showStartScreen;               // 3
    std::function<Task<void>()> initializeCloudCore;     // 4, waited for in 6
    std::function<Task<void>()> applySavedTheme;         // 5, the local group ...
    std::function<Task<void>()> loadSavedLocale;         //    ...
    std::function<Task<void>()> initializeAudioSession;  //    ... waited for in 8
    std::function<void()> installErrorHandlers;          // 7
    std::function<Task<void>()> registerDependencies;    // 9
    std::function<bool()> isAudioPlayerBlocRegistered;   // 9, decides the second run
    std::function<Task<void>()> initializeAnalytics;     // 10
    std::function<void()> showApplicationRoot;           // 11
  };

  StartupSequence(Loop& loop, GuardedZone& zone, Steps steps);

  // Completes once the application root is shown and the zone knows start-up has finished.
  // An error of a step that is not covered by a time limit (the second registration run,
  // analytics, the root) ends it with that error, for the zone.
  Task<void> run();

 private:
  Loop& _loop;
  GuardedZone& _zone;
  Steps _steps;
};

}  // namespace corvane
