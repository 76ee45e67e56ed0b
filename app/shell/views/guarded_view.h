#pragma once

#include <QWidget>
#include <functional>
#include <utility>

#include "app/shell/toolkit_errors.h"

namespace corvane {

// Builds a view; when the build throws, the error goes to the view-build handler and to the
// toolkit handler, and a DiscreteErrorMarker stands in for the view.
QWidget* buildGuarded(const char* library, const std::function<QWidget*()>& build);

// Wraps a slot or event callback so an exception becomes a toolkit error instead of
// unwinding into Qt's event dispatch (which does not survive it).
template <typename Fn>
auto guardedSlot(Fn fn, const char* library = "widgets") {
  return [fn = std::move(fn), library](auto&&... args) {
    runGuardedUi(library, [&] { fn(std::forward<decltype(args)>(args)...); });
  };
}

}  // namespace corvane
