#include "app/shell/views/page_wheel.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace corvane {

namespace {

bool takesValueFromWheel(const QObject* object) {
  // A scroll bar is a slider too, but the list or text box inside the page that owns it
  // hands it the wheel to scroll itself.
  if (qobject_cast<const QScrollBar*>(object)) return false;
  return qobject_cast<const QAbstractSlider*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
         qobject_cast<const QComboBox*>(object);
}

// Watches every widget of the page's viewport: a child added or polished later is taken in
// too (a child is polished once it is fully built, so its kind is known by then).
class PageWheelGuard final : public QObject {
 public:
  explicit PageWheelGuard(QAbstractScrollArea* page) : QObject(page), _page(page) { adopt(page->viewport()); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ChildAdded:
      case QEvent::ChildPolished:
        adopt(static_cast<QChildEvent*>(event)->child());
        return false;
      case QEvent::Wheel:
        return passToPage(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
      default:
        return false;
    }
  }

 private:
  void adopt(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Popups and dialogs opened from the page are windows of their own.
    if (!widget || widget->isWindow()) return;
    widget->installEventFilter(this);
    if (takesValueFromWheel(widget) && widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
    for (QObject* child : widget->children()) adopt(child);
  }

  // A wheel over a control without the focus goes to the page; the control never sees it.
  bool passToPage(QWidget* control, QWheelEvent* wheel) {
    if (!takesValueFromWheel(control) || control->hasFocus() || !_page || control->window() != _page->window())
      return false;
    QWidget* viewport = _page->viewport();
    QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                          wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
    forwarded.setTimestamp(wheel->timestamp());
    QCoreApplication::sendEvent(viewport, &forwarded);
    // A page at its end leaves it to whatever holds the page.
    wheel->setAccepted(forwarded.isAccepted());
    return true;
  }

  QPointer<QAbstractScrollArea> _page;
};

}  // namespace

void scrollPageOverUnfocusedControls(QAbstractScrollArea* page) {
  if (page) new PageWheelGuard(page);
}

}  // namespace corvane
