/*
 * Routes errors caught at the toolkit and platform boundaries to one process-wide set of handlers.
 * The runGuarded functions turn an exception into a report, and each report function calls its
 * handler or, when that one is empty, writes to standard error.
 */
#include "app/shell/toolkit_errors.h"

#include <cstdio>
#include <mutex>

#include "base/async.h"
#include "app/foundation/stack_trace.h"

namespace corvane {

namespace {
std::mutex gMutex;
ToolkitErrorHandlers gHandlers;
bool gInstalled = false;

ToolkitErrorHandlers handlers() {
  // Returns a copy so that the handler runs with the mutex free; one that installs or resets
  // handlers would otherwise deadlock.
  std::lock_guard lock(gMutex);
  return gHandlers;
}
}  // namespace

void installToolkitErrorHandlers(ToolkitErrorHandlers h) {
  std::lock_guard lock(gMutex);
  gHandlers = std::move(h);
  // Kept apart from the handlers themselves: a set with empty members still counts as installed,
  // and those members fall back to standard error.
  gInstalled = true;
}

void resetToolkitErrorHandlers() {
  std::lock_guard lock(gMutex);
  gHandlers = {};
  gInstalled = false;
}

bool toolkitErrorHandlersInstalled() {
  std::lock_guard lock(gMutex);
  return gInstalled;
}

void reportToolkitError(const ToolkitErrorDetails& details) {
  auto h = handlers();
  if (h.onToolkitError) {
    h.onToolkitError(details);
    return;
  }
  std::fprintf(stderr, "Widget error (%s): %s\n", details.library.c_str(), details.description.c_str());
}

void reportBuildError(const ToolkitErrorDetails& details) {
  auto h = handlers();
  if (h.onBuildError) {
    h.onBuildError(details);
    return;
  }
  std::fprintf(stderr, "View build failed (%s): %s\n", details.library.c_str(), details.description.c_str());
}

bool reportPlatformError(const std::string& error, const std::string& stack) {
  auto h = handlers();
  if (h.onPlatformError) return h.onPlatformError(error, stack);
  std::fprintf(stderr, "Platform error: %s\n", error.c_str());
  return false;
}

bool runGuardedUi(const char* library, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    // The library text becomes a std::string here, so it must not be null.
    reportToolkitError({describeException(std::current_exception()), library, captureStackTrace()});
    return false;
  }
}

bool runGuardedPlatform(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    reportPlatformError(describeException(std::current_exception()), captureStackTrace());
    // False means that fn threw, whether or not the handler reported the error as handled.
    return false;
  }
}

}  // namespace corvane
