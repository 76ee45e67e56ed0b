#include "app/shell/views/swipe_back_wrapper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/shell/toolkit_errors.h"
#include "app/shell/views/page_navigator.h"

namespace corvane {

SwipeBackWrapper::SwipeBackWrapper(QWidget* child, PageNavigator* navigator, QWidget* parent)
    : QWidget(parent), _navigator(navigator) {
  setObjectName("swipeBackWrapper");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  // The drag may begin on any view below, so the pointer is watched application-wide and
  // filtered down to this subtree.
  qApp->installEventFilter(this);
}

SwipeBackWrapper::~SwipeBackWrapper() {
  qApp->removeEventFilter(this);
}

bool SwipeBackWrapper::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  // An event that a child ignores travels on to its parents and passes this filter again.
  const Seen seen{static_cast<int>(type), mouse->timestamp(), mouse->globalPosition()};
  if (seen == _lastSeen) return false;
  _lastSeen = seen;
  const QPointF at = mapFromGlobal(mouse->globalPosition());
  runGuardedUi("gestures", [&] {
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      _gesture.start(at.x());
      _last = at;
    } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
      _gesture.update(at.x() - _last.x());
      _last = at;
    } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
      _gesture.update(at.x() - _last.x());
      if (_gesture.end() && _navigator && _navigator->canPop()) _navigator->maybePop();
    }
  });
  return false;
}

}  // namespace corvane
