#pragma once

#include <exception>
#include <functional>
#include <string>

namespace corvane {

// What the widget layer knows about an error it caught: in an event handler or slot, or
// while building a view.
struct ToolkitErrorDetails {
  std::string description;  // the exception's text
  std::string library;      // the layer that caught it: "widgets", "views", ...
  std::string stack;        // "" when there is none
};

// The handlers of the toolkit, of view building and of the platform. Start-up installs the
// guarded zone's; before that, errors go to the defaults (standard error). Loop thread only.
struct ToolkitErrorHandlers {
  std::function<void(const ToolkitErrorDetails&)> onToolkitError;
  // A view whose build threw; the widget layer then shows the discrete error marker.
  std::function<void(const ToolkitErrorDetails&)> onBuildError;
  // A platform callback's error; true when it was handled.
  std::function<bool(const std::string& error, const std::string& stack)> onPlatformError;
};

void installToolkitErrorHandlers(ToolkitErrorHandlers handlers);
// Back to the defaults (tests).
void resetToolkitErrorHandlers();
bool toolkitErrorHandlersInstalled();

void reportToolkitError(const ToolkitErrorDetails& details);
void reportBuildError(const ToolkitErrorDetails& details);
bool reportPlatformError(const std::string& error, const std::string& stack);

// Runs fn; an exception becomes a toolkit error of `library` instead of unwinding into Qt,
// which does not survive exceptions in its event dispatch. True when fn returned normally.
bool runGuardedUi(const char* library, const std::function<void()>& fn);
// The same for a platform callback (a plug-in's event reaching the application).
bool runGuardedPlatform(const std::function<void()>& fn);

}  // namespace corvane
