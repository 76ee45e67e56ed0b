#pragma once

#include <functional>
#include <optional>

#include "base/loop.h"

namespace corvane {

enum class ScrollCurve { easeOut, easeOutCubic };

// Where one row of the cue list sits, in logical pixels, relative to the top of the visible
// part of the list.
struct RowGeometry {
  double top = 0;
  double height = 0;
};

// What the home controller needs of the cue list view to keep the needle in sight: its
// scroll position and extent, where its built rows are, and a way to move it. The view owns
// the widget; the controller only asks and commands. Loop thread only.
class HomeListView {
 public:
  virtual ~HomeListView() = default;

  // False until the list has been laid out once.
  virtual bool hasScrollPosition() const = 0;
  virtual double viewportHeight() const = 0;
  virtual double scrollOffset() const = 0;
  virtual double minScrollExtent() const = 0;
  virtual double maxScrollExtent() const = 0;
  // None while the row of that cell index is not built.
  virtual std::optional<RowGeometry> rowGeometry(int index) const = 0;
  // The smallest cell index among the rows that are built; none when no row is.
  virtual std::optional<int> firstBuiltRow() const = 0;

  virtual void jumpTo(double offset) = 0;
  virtual void animateTo(double offset, Millis duration, ScrollCurve curve) = 0;
  // Runs fn once the next frame has been laid out.
  virtual void afterNextFrame(std::function<void()> fn) = 0;
};

}  // namespace corvane
