/*
 * Draws a trimmed range on a time track and turns mouse drags and arrow keys into proposed start
 * and end times. The widget doesn't move its own thumbs: drag and keyPressEvent work out a new
 * pair from _values and pass it to _onChanged, and the thumbs move when the owner answers with
 * render. _dragging lasts from press to release, while _focusThumb stays and tells the keys which
 * thumb to move.
 */
#include "app/editors/views/trim_range_strip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/editors/views/editor_style.h"

namespace corvane {

using namespace editor_style;
namespace {

// A thumb reaches 5 to either side of its time and the focus ring 7, so both fit.
constexpr double kMargin = 10;  // room for the thumbs at both ends

}  // namespace

TrimRangeStrip::TrimRangeStrip(std::function<void(double, double)> onChanged, QWidget* parent)
    : QWidget(parent), _onChanged(std::move(onChanged)) {
  setMinimumHeight(56);
  // Focus comes by Tab or by click; without it keyPressEvent gets no keys.
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Doesn't call _onChanged, so the owner can call this from inside that callback without starting a
// loop.
void TrimRangeStrip::render(const Values& values) {
  if (values == _values) return;
  _values = values;
  update();
}

// Linear map from time to pixels, with times outside the file held at the track's ends. At width
// 420 and total 200 the track is 400 wide, so 50 s lies at 10 + 0.25 * 400 = 110. The fallbacks to
// 1 prevent a division by zero here and in timeAt.
double TrimRangeStrip::xOf(double seconds) const {
  const double total = _values.total > 0 ? _values.total : 1;
  const double w = std::max(1.0, width() - 2 * kMargin);
  return kMargin + std::clamp(seconds / total, 0.0, 1.0) * w;
}

// The inverse of xOf: with the same numbers, x = 110 gives 50 s. An x in the left margin gives 0,
// one in the right margin the total.
double TrimRangeStrip::timeAt(double x) const {
  const double total = _values.total > 0 ? _values.total : 1;
  const double w = std::max(1.0, width() - 2 * kMargin);
  return std::clamp((x - kMargin) / w, 0.0, 1.0) * total;
}

void TrimRangeStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double top = 6;
  const double bottom = height() - 6;
  const double mid = height() / 2.0;
  // The track.
  p.fillRect(QRectF(kMargin, mid - 2, width() - 2 * kMargin, 4), QColor(0x4a, 0x52, 0x5c));
  const double sx = xOf(_values.start);
  const double ex = xOf(_values.end);
  QColor range = argb(editor_colours::kAmber);
  range.setAlpha(50);
  p.fillRect(QRectF(sx, top, std::max(0.0, ex - sx), bottom - top), range);
  if (_values.fadeIn > 0.01) {
    // A fade longer than the range ends at the other thumb: start 10, end 14 and fade-in 6 give
    // 14, not 16. std::clamp needs start <= end.
    const double x = xOf(std::clamp(_values.start + _values.fadeIn, _values.start, _values.end));
    QLinearGradient g(sx, 0, x, 0);
    QColor a = argb(editor_colours::kGreen);
    a.setAlpha(20);
    QColor b = a;
    b.setAlpha(110);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    QPainterPath tri;
    // The ramp climbs from the bottom at the start to the top where the fade-in is complete.
    tri.moveTo(sx, bottom);
    tri.lineTo(x, top);
    tri.lineTo(x, bottom);
    tri.closeSubpath();
    p.fillPath(tri, g);
    p.setPen(QPen(argb(editor_colours::kGreen), 1.5));
    p.drawLine(QPointF(sx, bottom), QPointF(x, top));
  }
  if (_values.fadeOut > 0.01) {
    // Measured back from the end: end 14 and fade-out 1 put the ramp's top at 13.
    const double x = xOf(std::clamp(_values.end - _values.fadeOut, _values.start, _values.end));
    QLinearGradient g(x, 0, ex, 0);
    QColor a = argb(editor_colours::kRed);
    a.setAlpha(110);
    QColor b = a;
    b.setAlpha(20);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    QPainterPath tri;
    tri.moveTo(x, top);
    tri.lineTo(ex, bottom);
    tri.lineTo(x, bottom);
    tri.closeSubpath();
    p.fillPath(tri, g);
    p.setPen(QPen(argb(editor_colours::kRed), 1.5));
    p.drawLine(QPointF(x, top), QPointF(ex, bottom));
  }
  // The thumbs.
  for (double x : {sx, ex}) {
    p.setPen(Qt::NoPen);
    p.setBrush(argb(editor_colours::kAmber));
    p.drawRoundedRect(QRectF(x - 5, top - 2, 10, bottom - top + 4), 4, 4);
  }
  if (hasFocus()) {
    p.setPen(QPen(argb(editor_colours::kAccent), 1));
    p.setBrush(Qt::NoBrush);
    const double x = _focusThumb == Thumb::end ? ex : sx;
    p.drawRoundedRect(QRectF(x - 7, top - 4, 14, bottom - top + 8), 5, 5);
  }
}

void TrimRangeStrip::mousePressEvent(QMouseEvent* event) {
  const double x = event->position().x();
  // The nearer thumb is taken wherever the press falls: with thumbs at 50 and 200, a press at 120
  // is 70 and 80 away and takes the start. The drag call below then asks for that position at
  // once, without waiting for a move.
  _dragging = std::abs(x - xOf(_values.start)) <= std::abs(x - xOf(_values.end)) ? Thumb::start : Thumb::end;
  _focusThumb = _dragging;
  drag(x);
}

void TrimRangeStrip::mouseMoveEvent(QMouseEvent* event) {
  if (_dragging != Thumb::none) drag(event->position().x());
}

void TrimRangeStrip::mouseReleaseEvent(QMouseEvent*) { _dragging = Thumb::none; }

void TrimRangeStrip::keyPressEvent(QKeyEvent* event) {
  // A keyboard path to the trim: Tab moves between the thumbs' fields elsewhere; here the
  // arrows nudge the focused thumb by a tenth of a second, Home/End pick the thumb.
  const double step = 0.1;
  double start = _values.start;
  double end = _values.end;
  switch (event->key()) {
    case Qt::Key_Home: _focusThumb = Thumb::start; update(); return;
    case Qt::Key_End: _focusThumb = Thumb::end; update(); return;
    // The conditional yields the variable itself, so the step changes the local start or end and
    // leaves _values alone.
    case Qt::Key_Left: (_focusThumb == Thumb::end ? end : start) -= step; break;
    case Qt::Key_Right: (_focusThumb == Thumb::end ? end : start) += step; break;
    // The base class ignores keys it has no use for, which lets the parent widget handle them.
    default: QWidget::keyPressEvent(event); return;
  }
  // Keeps the times at least 0.001 s apart. With start 5.00 and end 5.05, Right on the start gives
  // 5.10, held to 5.049. The inner std::max calls keep the upper limit from falling below the
  // lower one, as std::clamp requires.
  start = std::clamp(start, 0.0, std::max(0.0, end - 0.001));
  end = std::clamp(end, start + 0.001, std::max(start + 0.001, _values.total));
  if (_onChanged) _onChanged(start, end);
}

// The thumbs may meet but not cross: with start 10 and end 40, dragging the start to 55 gives 40.
void TrimRangeStrip::drag(double x) {
  const double t = timeAt(x);
  double start = _values.start;
  double end = _values.end;
  if (_dragging == Thumb::start) {
    start = std::min(t, end);
  } else {
    end = std::max(t, start);
  }
  if (_onChanged) _onChanged(start, end);
}

}  // namespace corvane
