/*
 * Turns errors that reach the zone into log entries and, during start-up, an error screen. Task
 * errors come in through the handler set by enter() or the completion callback of run(), and both
 * end in onZoneError. Toolkit, view-build and platform errors arrive through the callbacks that
 * handlers() returns and are only logged.
 */
#include "app/shell/guarded_zone.h"

#include <nlohmann/json.hpp>

#include "base/async.h"
#include "app/foundation/event_logger.h"
#include "app/foundation/stack_trace.h"

namespace corvane {

GuardedZone::GuardedZone(Options options) : _options(std::move(options)) {
  // An empty sink or stack source gets a default here, so the methods below call both without a
  // test. showStartupError may stay empty and is tested where it is used.
  if (!_options.logError) {
    _options.logError = [](std::string_view tag, std::string_view message, const Json& ctx) {
      EventLogger::instance().error(tag, message, ctx);
    };
  }
  if (!_options.captureStack) _options.captureStack = [] { return captureStackTrace(2); };
}

GuardedZone::~GuardedZone() {
  // The handler holds a bare this, so it must go before the zone does. A zone that never entered
  // leaves the global handler alone.
  if (_entered) setTaskErrorHandler(nullptr);
}

void GuardedZone::enter() {
  _entered = true;
  setTaskErrorHandler([this](std::exception_ptr error) { onZoneError(error); });
}

void GuardedZone::run(Task<void> body) {
  detail::runDetached(std::move(body), [this](std::exception_ptr error) {
    // The callback also runs when the body ends normally, with a null error.
    if (error) onZoneError(error);
  });
}

void GuardedZone::onZoneError(std::exception_ptr error) {
  onZoneError(describeException(error), _options.captureStack());
}

void GuardedZone::onZoneError(const std::string& errorText, const std::string& stack) {
  Json ctx = Json::object();
  ctx["stack"] = stack;
  _options.logError(kTag, "ZoneError: " + errorText, ctx);
  // StartupSequence marks start-up finished after showing the root, so an error thrown while
  // showing it still brings up this screen.
  if (!_startUpFinished && _options.showStartupError) _options.showStartupError(errorText);
}

void GuardedZone::onToolkitError(const ToolkitErrorDetails& details) {
  Json ctx = Json::object();
  ctx["library"] = details.library;
  ctx["stack"] = details.stack;
  _options.logError(kTag, std::string(kToolkitPrefix) + details.description, ctx);
}

void GuardedZone::onBuildError(const ToolkitErrorDetails& details) {
  Json ctx = Json::object();
  ctx["library"] = details.library;
  _options.logError(kTag, "ErrorWidget: " + details.description, ctx);
}

bool GuardedZone::onPlatformError(const std::string& error, const std::string& stack) {
  Json ctx = Json::object();
  ctx["stack"] = stack;
  _options.logError(kTag, "PlatformError: " + error, ctx);
  // True tells the caller of reportPlatformError that the error was handled; without a handler it
  // gets false.
  return true;
}

ToolkitErrorHandlers GuardedZone::handlers() {
  ToolkitErrorHandlers h;
  h.onToolkitError = [this](const ToolkitErrorDetails& d) { onToolkitError(d); };
  h.onBuildError = [this](const ToolkitErrorDetails& d) { onBuildError(d); };
  h.onPlatformError = [this](const std::string& e, const std::string& s) { return onPlatformError(e, s); };
  return h;
}

}  // namespace corvane
