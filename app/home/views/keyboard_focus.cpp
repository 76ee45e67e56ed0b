/*
 * Adds keyboard operation and a focus ring to existing widgets through an event filter, so they
 * need no subclass. takeKeyboardFocus installs the filter, which calls paintFocusRing after the
 * widget has painted itself.
 */
#include "app/home/views/keyboard_focus.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include "app/home/views/cue_view_style.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {

namespace {

// Return and Enter click a button; the ring is drawn after the widget's own painting.
class KeyboardFocusFilter final : public QObject {
 public:
  // The watched widget is the parent, so it owns the filter and both go together.
  KeyboardFocusFilter(QWidget* widget, double radius) : QObject(widget), _radius(radius) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = static_cast<QWidget*>(watched);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (event->type() == QEvent::KeyPress && button) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
        // A held key clicks once: its repeats are swallowed without a click, as are presses on a
        // disabled button.
        if (button->isEnabled() && !key->isAutoRepeat()) button->click();
        event->accept();
        return true;
      }
      return false;
    }
    if (event->type() == QEvent::Paint && widget->hasFocus()) {
      // Calling event() directly bypasses the event filters, so this does not recurse. Returning
      // true afterwards keeps the widget from painting again over the ring.
      static_cast<QObject*>(widget)->event(event);
      QPainter p(widget);
      p.setRenderHint(QPainter::Antialiasing);
      paintFocusRing(p, QRectF(widget->rect()), _radius);
      return true;
    }
    return false;
  }

 private:
  double _radius;
};

}  // namespace

QColor focusRingColour() {
  return toQColor(AppTheme::current().colors.primary);
}

void paintFocusRing(QPainter& p, const QRectF& box, double radius) {
  p.save();
  p.setBrush(Qt::NoBrush);
  const QColor ring = focusRingColour();
  // The halo takes the side of the ring that contrasts with it.
  const QColor halo = ring.lightnessF() > 0.55 ? QColor(0, 0, 0, 170) : QColor(255, 255, 255, 200);
  cue_style::strokeRoundedRect(p, box.adjusted(1, 1, -1, -1), radius, QPen(ring, 2));
  // The halo lies 1.5 px further in, so its radius shrinks by as much to keep the corners
  // parallel, stopping at 0.
  cue_style::strokeRoundedRect(p, box.adjusted(2.5, 2.5, -2.5, -2.5), std::max(0.0, radius - 1.5), QPen(halo, 1));
  p.restore();
}

void takeKeyboardFocus(QWidget* widget, double radius) {
  // A widget that already accepts focus in some way keeps its policy.
  if (widget->focusPolicy() == Qt::NoFocus) widget->setFocusPolicy(Qt::TabFocus);
  widget->installEventFilter(new KeyboardFocusFilter(widget, radius));
}

}  // namespace corvane
