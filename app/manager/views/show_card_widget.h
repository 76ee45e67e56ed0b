#pragma once

#include <QFrame>
#include <QLabel>

#include <functional>

#include "app/manager/show_manager_types.h"

namespace corvane {

class ShowManagerScreen;

// A frame that reports a click (a tap on a row or a card header).
class ClickFrame : public QFrame {
 public:
  explicit ClickFrame(QWidget* parent = nullptr) : QFrame(parent) {}
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The grip of a row: a press and a move start a drag that the page follows to its drop.
class ShowDragHandle : public QLabel {
 public:
  ShowDragHandle(std::function<void(QPoint globalPos)> begin, ShowManagerScreen& page, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(QPoint)> _begin;
  ShowManagerScreen& _page;
  QPoint _pressed;
  bool _down = false;
  bool _started = false;
};

// One show of the list: the card with its header, buttons and menu, and its content (the
// note of an empty show, the acts of a single playlist, or the playlists).
QWidget* buildShowCard(ShowManagerScreen& page, const ShowManagerView& view, const Show& show, QWidget* parent);

}  // namespace corvane
