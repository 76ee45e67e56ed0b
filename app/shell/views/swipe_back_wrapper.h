#pragma once

#include <QPointF>
#include <QWidget>

#include "app/shell/swipe_back_gesture.h"

namespace corvane {

class PageNavigator;

// Wraps the application's pages: a left-button drag that starts near the left edge and
// travels far enough to the right goes back one page. It only watches the pointer; the
// views underneath still get every event.
class SwipeBackWrapper final : public QWidget {
 public:
  SwipeBackWrapper(QWidget* child, PageNavigator* navigator, QWidget* parent = nullptr);
  ~SwipeBackWrapper() override;

  const SwipeBackGesture& gesture() const { return _gesture; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Seen {
    int type = 0;
    quint64 timestamp = 0;
    QPointF global;
    bool operator==(const Seen&) const = default;
  };
  PageNavigator* _navigator;
  Seen _lastSeen;
  SwipeBackGesture _gesture;
  QPointF _last;
};

}  // namespace corvane
