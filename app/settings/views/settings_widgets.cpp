/*
 * Gives the settings screens a clickable frame, a drag bar and a switch drawing, with their input
 * handling and painting. A left press only arms the frame or the bar; the release or move that
 * follows calls the owner's callback, and an empty callback is skipped. The switch handles no
 * input and paints the state last given to setOn.
 */
#include "app/settings/views/settings_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvane {

ClickableFrame::ClickableFrame(QWidget* parent) : QFrame(parent) {
  // The selector in clickableFrameStyle matches on this property, so the name and value must stay
  // the same in both places.
  setProperty("clickableFrame", true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

QString clickableFrameStyle(const QString& rules) {
  return QStringLiteral("QFrame[clickableFrame=\"true\"] { ") + rules + QStringLiteral(" }");
}

void ClickableFrame::mousePressEvent(QMouseEvent* event) {
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void ClickableFrame::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the frame cancels the click.
  const bool hit = _pressed && rect().contains(event->position().toPoint());
  _pressed = false;
  event->accept();
  if (hit && onClick) {
    auto run = onClick;  // the callback may rebuild this row
    run();
  }
}

void ClickableFrame::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onClick) {
    auto run = onClick;
    run();
    return;
  }
  QFrame::keyPressEvent(event);
}

DragHandle::DragHandle(QWidget* parent) : QWidget(parent) {
  setFixedSize(80, 16);
  setCursor(Qt::SizeVerCursor);
}

void DragHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 77));
  // Centred in the 80 by 16 widget, with 20 free at each side and 6 above and below, so the area
  // that can be grabbed is larger than the bar.
  p.drawRoundedRect(QRectF(20, 6, 40, 4), 2, 2);
}

void DragHandle::mousePressEvent(QMouseEvent* event) {
  _dragging = event->button() == Qt::LeftButton;
  // Screen coordinates stay steady even if the handle itself moves during the drag; local ones
  // would shift with it.
  _lastY = static_cast<int>(event->globalPosition().y());
  event->accept();
}

void DragHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragging) return;
  const int y = static_cast<int>(event->globalPosition().y());
  if (onDrag) onDrag(y - _lastY);
  // Each report is the step since the previous move, not since the press: from 500 to 497 gives
  // -3, so upward is negative.
  _lastY = y;
}

void DragHandle::mouseReleaseEvent(QMouseEvent*) {
  if (!_dragging) return;
  _dragging = false;
  if (onReleased) onReleased();
}

SwitchIndicator::SwitchIndicator(std::uint32_t accent, QWidget* parent) : QWidget(parent), _accent(accent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(44, 24);
}

void SwitchIndicator::setOn(bool on) {
  if (_on == on) return;
  _on = on;
  update();
}

void SwitchIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor accent = QColor::fromRgba(_accent);
  QColor track = _on ? accent : QColor(255, 255, 255, 50);
  if (_on) track.setAlphaF(0.45);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(QRectF(2, 4, 40, 16), 8, 8);
  p.setBrush(_on ? accent : QColor(158, 158, 158));
  // With radius 10 the knob spans 22 to 42 when on and 2 to 22 when off, inside the width of 44.
  const double x = _on ? 32 : 12;
  p.drawEllipse(QPointF(x, 12), 10, 10);
}

}  // namespace corvane
