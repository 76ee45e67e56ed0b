/*
 * Draws a looping loading mark from a single phase running from 0 to 1. The animation stores the
 * phase and asks for a repaint, and painting derives both the arc's angle and the symbol's size
 * from it, so the two stay in step.
 */
#include "app/shell/views/corvane_loading_mark.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "app/shell/views/assets.h"

namespace corvane {

CorvaneLoadingMark::CorvaneLoadingMark(int size, bool compact, QWidget* parent)
    : QWidget(parent), _size(size), _compact(compact) {
  setObjectName("corvaneLoadingMark");
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
  _symbol.load(assetPath("assets/images/logo_corvane/corvane_symbol_transparent.png"));
  _animation = new QVariantAnimation(this);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  _animation->setDuration(1400);
  // A loop count of -1 repeats until the animation is stopped or destroyed with this widget, its
  // parent.
  _animation->setLoopCount(-1);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _phase = v.toDouble();
    update();
  });
  _animation->start();
}

void CorvaneLoadingMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double s = _size;
  const double stroke = std::max(2.0, s * 0.045);
  // The pen straddles the outline, so the inset keeps it inside the widget: size 100 gives a
  // stroke of 4.5 and an outer edge 2.25 px from the border.
  const QRectF arcRect(stroke, stroke, s - 2 * stroke, s - 2 * stroke);
  QPen track(QColor(255, 255, 255, 40), stroke);
  p.setPen(track);
  p.drawEllipse(arcRect);
  QPen arc(QColor(0x48, 0xAC, 0xC0), stroke, Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock; the minus
  // turns the arc clockwise. Phase 0.25 gives -1440, a quarter turn.
  const int start = static_cast<int>(-_phase * 360.0 * 16.0);
  p.drawArc(arcRect, start, _compact ? 70 * 16 : 100 * 16);
  if (!_symbol.isNull()) {
    // Swings between 0.84 and 1.00 of full size; the sine matches at phases 0 and 1, so the loop
    // has no jump.
    const double breathe = 0.92 + 0.08 * std::sin(_phase * 2.0 * M_PI);
    const double side = s * 0.56 * breathe;
    const QRectF target((s - side) / 2, (s - side) / 2, side, side);
    p.drawPixmap(target, _symbol, QRectF(_symbol.rect()));
  }
}

}  // namespace corvane
