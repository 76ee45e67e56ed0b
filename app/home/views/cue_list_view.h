#pragma once

#include <QListView>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "app/home/home_list_view.h"
#include "app/home/views/cue_list_delegate.h"
#include "app/home/views/cue_list_model.h"

class QMessageBox;
class QVariantAnimation;

namespace corvane {

class CueListActions;

// The list mode of the home screen: one row per shown cue with the needle, progress,
// countdowns and marks; a tap moves the needle, a row's handle drags it to a new place, its
// menu button opens the cue menu, and act divider rows carry their own edit and remove
// buttons. It is the controller's HomeListView, so the controller can keep the needle in sight.
//
// Keys, while the list has the focus (Tab reaches it): a key row, drawn with the focus ring,
// follows the needle; Up/Down step it and a cue row it lands on is tapped (the needle goes
// there), Return opens the cue's editor or renames a divider, Delete asks to remove a
// divider, the menu key or Shift+F10 opens the cue menu, Alt+Up/Down moves the row. Every
// other key goes on to the window, so Space and the rest keep reaching GO; a key the
// operator bound never gets here (the application's key filter takes it first).
class CueListView final : public QListView, public HomeListView {
 public:
  explicit CueListView(QWidget* parent = nullptr);
  ~CueListView() override;

  using QWidget::render;
  void render(const CueViewInput& input);
  // The actions every index is reported to (positions among the shown rows). Must outlive
  // the view or be reset first.
  void setActions(CueListActions* actions) { _actions = actions; }
  // A turn of a mouse wheel (not a trackpad) over the list: when set and it answers true,
  // the list does not scroll itself (the home screen steps the needle and scrolls to it).
  std::function<bool(double deltaY)> onMouseWheel;
  // Every change of the scroll offset.
  std::function<void(double offset)> onScrolled;

  CueListModel& cueModel() { return _model; }
  const CueListDelegate& delegate() const { return _delegate; }
  QRect rowRect(int row) const;
  // The open remove question of a divider row, if any.
  QMessageBox* removeDividerDialog() const;
  // Opens the cue menu of a row (nothing while the screen is locked or for a divider).
  void openMenu(int row, const QPoint& globalPos);
  // The row the keys act on, or -1.
  int keyRow() const { return _keyRow; }

  // --- HomeListView (indexes are the controller's cue indexes) ---
  bool hasScrollPosition() const override;
  double viewportHeight() const override;
  double scrollOffset() const override;
  double minScrollExtent() const override { return 0; }
  double maxScrollExtent() const override;
  std::optional<RowGeometry> rowGeometry(int index) const override;
  std::optional<int> firstBuiltRow() const override;
  void jumpTo(double offset) override;
  void animateTo(double offset, Millis duration, ScrollCurve curve) override;
  void afterNextFrame(std::function<void()> fn) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 private:
  int rowAtPoint(const QPoint& p) const;
  int gapAt(int y) const;
  void askRemoveDivider(int row);
  void stopAnimation();
  void setKeyRow(int row);
  bool handleKey(const QKeyEvent& event);

  CueListModel _model;
  CueListDelegate _delegate;
  CueListActions* _actions = nullptr;
  QVariantAnimation* _animation = nullptr;
  QPointer<QMessageBox> _removeDialog;
  // A press on a row, and the drag it may become.
  int _pressRow = -1;
  QPoint _pressPos;
  bool _pressOnHandle = false;
  bool _pressOnControl = false;
  bool _dragging = false;
  int _dropGap = -1;
  // The keys' row, and the needle it last followed.
  int _keyRow = -1;
  int _keyNeedle = 0;
};

}  // namespace corvane
