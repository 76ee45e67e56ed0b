/*
 * Turns a failed view build into two error reports and a visible marker, so the caller gets a
 * widget either way.
 */
#include "app/shell/views/guarded_view.h"

#include "base/async.h"
#include "app/foundation/stack_trace.h"
#include "app/shell/views/discrete_error_marker.h"

namespace corvane {

QWidget* buildGuarded(const char* library, const std::function<QWidget*()>& build) {
  try {
    QWidget* view = build();
    if (view) return view;
    // Thrown inside the try so that a null view takes the same path as a builder's own exception.
    throw std::runtime_error("the view builder returned no view");
  } catch (...) {
    const ToolkitErrorDetails details{describeException(std::current_exception()), library, captureStackTrace()};
    reportBuildError(details);
    reportToolkitError(details);
    return new DiscreteErrorMarker();
  }
}

}  // namespace corvane
