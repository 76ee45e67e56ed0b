#include "app/shell/startup_sequence.h"

#include <memory>
#include <vector>

#include "base/async.h"
#include "app/foundation/debug_print.h"
#include "app/shell/guarded_zone.h"

namespace corvane {

namespace {

// A task that runs from the moment it is started; its end is awaited later, possibly with a
// time limit that leaves it running.
struct Running {
  detail::Waiter waiter;
  bool finished = false;
  bool timedOut = false;  // read by StateAwaiter
  std::exception_ptr error;
};

std::shared_ptr<Running> startNow(Task<void> task) {
  auto state = std::make_shared<Running>();
  detail::runDetached(std::move(task), [state](std::exception_ptr error) {
    state->error = error;
    state->finished = true;
    state->waiter.resume();
  });
  return state;
}

Task<void> endOf(std::shared_ptr<Running> state) {
  detail::StateAwaiter<Running> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  if (state->error) std::rethrow_exception(state->error);
}

Task<void> nothing() {
  co_return;
}

Task<void> taskOf(const std::function<Task<void>()>& step) {
  return step ? step() : nothing();
}

// Waits for a running step at most `ms`; a time-out or a failure only leaves a debug print.
Task<void> awaitQuietly(Loop& loop, Millis ms, std::shared_ptr<Running> running, const char* what) {
  bool inTime = false;
  std::string failure;
  try {
    Task<void> end = endOf(std::move(running));
    inTime = co_await withTimeout(loop, ms, std::move(end));
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!failure.empty()) {
    debugPrint(std::string("[Startup] ") + what + " failed: " + failure);
  } else if (!inTime) {
    debugPrint(std::string("[Startup] ") + what + " still running after " + std::to_string(ms) + " ms");
  }
}

}  // namespace

StartupSequence::StartupSequence(Loop& loop, GuardedZone& zone, Steps steps)
    : _loop(loop), _zone(zone), _steps(std::move(steps)) {}

Task<void> StartupSequence::run() {
  if (_steps.ensureBinding) _steps.ensureBinding();
  if (_steps.touchSoftKeyboard) _steps.touchSoftKeyboard();
  if (_steps.showStartScreen) _steps.showStartScreen();

  auto cloud = startNow(taskOf(_steps.initializeCloudCore));

  std::vector<Task<void>> local;
  local.push_back(taskOf(_steps.applySavedTheme));
  local.push_back(taskOf(_steps.loadSavedLocale));
  local.push_back(taskOf(_steps.initializeAudioSession));
  auto localGroup = startNow(whenAll(std::move(local)));

  co_await awaitQuietly(_loop, kCloudWaitMs, std::move(cloud), "cloud core");

  // Installed only now: an error the cloud core reports before this reaches the defaults.
  if (_steps.installErrorHandlers) _steps.installErrorHandlers();

  co_await awaitQuietly(_loop, kLocalWaitMs, std::move(localGroup), "theme, language and audio session");

  bool registeredInTime = false;
  try {
    std::vector<Task<void>> group;
    group.push_back(taskOf(_steps.registerDependencies));
    Task<void> all = whenAll(std::move(group));
    registeredInTime = co_await withTimeout(_loop, kRegistrationWaitMs, std::move(all));
  } catch (...) {
    debugPrint("[Startup] registration failed: " + describeException(std::current_exception()));
  }
  const bool present = _steps.isAudioPlayerBlocRegistered && _steps.isAudioPlayerBlocRegistered();
  if (!registeredInTime && !present) {
    // The one retry, without a time limit; its error is start-up's error.
    co_await taskOf(_steps.registerDependencies);
  }

  co_await taskOf(_steps.initializeAnalytics);

  if (_steps.showApplicationRoot) _steps.showApplicationRoot();
  _zone.markStartUpFinished();
}

}  // namespace corvane
