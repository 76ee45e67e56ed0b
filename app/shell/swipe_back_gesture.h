#pragma once

namespace corvane {

// The edge-swipe "back" of the application's pages: a horizontal drag that starts less than
// 50 px from the left edge and travels more than 100 px goes back one page.
class SwipeBackGesture {
 public:
  static constexpr double kEdgeWidth = 50;
  static constexpr double kTriggerDistance = 100;

  void start(double x) {
    if (x < kEdgeWidth) {
      _dragging = true;
      _distance = 0;
    }
  }
  void update(double dx) {
    if (_dragging) _distance += dx;
  }
  // True when the drag should go back one page (if there is a page to leave).
  bool end() {
    const bool back = _dragging && _distance > kTriggerDistance;
    cancel();
    return back;
  }
  void cancel() {
    _dragging = false;
    _distance = 0;
  }

  bool isDragging() const { return _dragging; }
  double dragDistance() const { return _distance; }

 private:
  bool _dragging = false;
  double _distance = 0;
};

}  // namespace corvane
