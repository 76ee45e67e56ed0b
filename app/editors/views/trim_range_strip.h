#pragma once

#include <QWidget>
#include <functional>

namespace corvane {

// The trim range over the file: the timeline drawing (track, the trimmed range in faint
// amber, the fade-in and fade-out ramps) with two thumbs on top that the operator drags.
class TrimRangeStrip final : public QWidget {
 public:
  struct Values {
    double total = 0;
    double start = 0;
    double end = 0;
    double fadeIn = 0;
    double fadeOut = 0;
    bool operator==(const Values&) const = default;
  };
  explicit TrimRangeStrip(std::function<void(double start, double end)> onChanged, QWidget* parent = nullptr);

  // Repaints only when a value differs from the last drawn.
  void render(const Values& values);
  const Values& values() const { return _values; }
  // The x of a time, and the time under an x.
  double xOf(double seconds) const;
  double timeAt(double x) const;

  QSize sizeHint() const override { return {400, 56}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class Thumb { none, start, end };
  void drag(double x);

  std::function<void(double, double)> _onChanged;
  Values _values;
  Thumb _dragging = Thumb::none;
  Thumb _focusThumb = Thumb::start;
};

}  // namespace corvane
