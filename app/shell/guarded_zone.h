#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/task.h"
#include "app/shell/toolkit_errors.h"

namespace corvane {

// The application's last line of defence. Every error that nothing else caught (a task, a
// loop callback, start-up itself) ends in onZoneError: it is logged under "CorvaneGuard" and,
// while start-up has not finished, the start-up error screen replaces the screen. The
// toolkit, view-build and platform handlers log under the same tag. Nothing is sent to a
// crash service. Loop thread only.
class GuardedZone {
 public:
  static constexpr const char* kTag = "CorvaneGuard";

  using ErrorSink = std::function<void(std::string_view tag, std::string_view message, const Json& ctx)>;
  struct Options {
    // Default: EventLogger::instance().error.
    ErrorSink logError;
    // Hands the start-up error screen with this text to the toolkit.
    std::function<void(const std::string& errorText)> showStartupError;
    // Default: captureStackTrace.
    std::function<std::string()> captureStack;
  };

  explicit GuardedZone(Options options);
  ~GuardedZone();
  GuardedZone(const GuardedZone&) = delete;
  GuardedZone& operator=(const GuardedZone&) = delete;

  // Makes this zone the receiver of every uncaught task error (setTaskErrorHandler), which
  // the guarded loop also uses for its callbacks.
  void enter();
  // Starts `body` without waiting; whatever it throws reaches onZoneError.
  void run(Task<void> body);

  void onZoneError(std::exception_ptr error);
  void onZoneError(const std::string& errorText, const std::string& stack);
  void onToolkitError(const ToolkitErrorDetails& details);
  void onBuildError(const ToolkitErrorDetails& details);
  bool onPlatformError(const std::string& error, const std::string& stack);

  // The three handlers of start-up step 7, bound to this zone.
  ToolkitErrorHandlers handlers();

  bool startUpFinished() const { return _startUpFinished; }
  void markStartUpFinished() { _startUpFinished = true; }

  // The message prefix of toolkit errors.
  static constexpr const char* kToolkitPrefix = "WidgetError: ";

 private:
  Options _options;
  bool _startUpFinished = false;
  bool _entered = false;
};

}  // namespace corvane
