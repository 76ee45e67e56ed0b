/*
 * Shows the cue model as a scrolling list and turns mouse, wheel and key input into CueListActions
 * calls. render() passes the snapshot to the model and then settles the key row; the model's
 * onRendered callback asks for a new layout when heights change. The pointer handlers share the
 * _press fields, _dragging and _dropGap: a press fills them, moves may turn them into a drag, and
 * the release acts on them. Hit tests take their rectangles from the delegate. Menus and dialogs
 * outlive the call that opens them, so they remember a cue id and look its row up when answered.
 */
#include "app/home/views/cue_list_view.h"

#include <QPalette>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

#include "app/home/cue_list_actions.h"
#include "app/home/views/cue_context_menu.h"
#include "app/home/views/cue_view_style.h"
#include "app/home/views/keyboard_focus.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

// _model is declared before _delegate in the class, so it is already built when the delegate
// receives it.
CueListView::CueListView(QWidget* parent) : QListView(parent), _delegate(_model) {
  setObjectName("cueListView");
  setAccessibleName("cueList");
  setModel(&_model);
  setItemDelegate(&_delegate);
  // Qt's selection is off; the row the keys act on is tracked in _keyRow and drawn by
  // paintEvent().
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Per-pixel scrolling makes the scroll bar value a pixel offset, which scrollOffset(), jumpTo()
  // and animateTo() rely on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Divider rows are lower than cue rows, so Qt may not assume one size for all.
  setUniformItemSizes(false);
  setDragEnabled(false);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // The page shows through. A palette rather than a style sheet: a style sheet puts the
  // whole list under the style sheet engine, which every row's repaint then goes through.
  viewport()->setAutoFillBackground(false);
  QPalette see = palette();
  see.setColor(QPalette::Base, Qt::transparent);
  see.setColor(QPalette::Window, Qt::transparent);
  setPalette(see);
  verticalScrollBar()->setSingleStep(24);
  _animation = new QVariantAnimation(this);
  // Adding 0.5 before the cast rounds to the nearest pixel: 10.6 becomes 11, where a bare cast
  // would give 10.
  connect(_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { verticalScrollBar()->setValue(static_cast<int>(v.toDouble() + 0.5)); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (onScrolled) onScrolled(value);
  });
  _model.onRendered = [this](bool heightsChanged) {
    // The layout is only scheduled here. afterNextFrame() forces it through for callers that need
    // the new geometry.
    if (heightsChanged) scheduleDelayedItemsLayout();
  };
}

CueListView::~CueListView() {
  _model.onRendered = nullptr;
}

void CueListView::render(const CueViewInput& input) {
  // The model goes first, because the row count and needle read below must be the new ones.
  _model.render(input);
  // The key row follows the needle whenever the needle moves, and stays in the list.
  const int rows = _model.rows();
  // While the needle stands still the key row may rest elsewhere, such as on a divider. It is
  // moved only when the needle changes or the list has become too short for it.
  if (_model.needle() != _keyNeedle || _keyRow >= rows) {
    _keyNeedle = _model.needle();
    const int needleRow = _keyNeedle - 1;
    // The needle counts from 1 here, so needle 3 selects row 2. A needle outside the rows leaves
    // the key row where it was, cut to the last row, which gives -1 for an empty list.
    setKeyRow(needleRow >= 0 && needleRow < rows ? needleRow : std::min(_keyRow, rows - 1));
  }
}

void CueListView::setKeyRow(int row) {
  if (row == _keyRow) return;
  const int old = _keyRow;
  _keyRow = row;
  // The ring is painted only with focus, so without it there is nothing to redraw; focusInEvent()
  // repaints the whole viewport later.
  if (!hasFocus()) return;
  for (const int r : {old, row}) {
    // The two extra pixels on each side make sure the edges of the ring are redrawn too.
    if (r >= 0 && r < _model.rows()) viewport()->update(rowRect(r).adjusted(-2, -2, 2, 2));
  }
}

QMessageBox* CueListView::removeDividerDialog() const {
  return _removeDialog.data();
}

QRect CueListView::rowRect(int row) const {
  // An unknown row gives a null rectangle, which rowGeometry() recognises through isValid().
  if (row < 0 || row >= _model.rows()) return {};
  // The rectangle is in viewport coordinates, so it shifts as the list scrolls.
  return visualRect(_model.index(row));
}

int CueListView::rowAtPoint(const QPoint& p) const {
  const QModelIndex i = indexAt(p);
  return i.isValid() ? i.row() : -1;
}

// --- HomeListView ---

bool CueListView::hasScrollPosition() const {
  return viewport()->height() > 0;
}

double CueListView::viewportHeight() const {
  return viewport()->height();
}

double CueListView::scrollOffset() const {
  return verticalScrollBar()->value();
}

double CueListView::maxScrollExtent() const {
  return verticalScrollBar()->maximum();
}

std::optional<RowGeometry> CueListView::rowGeometry(int index) const {
  const auto& indexes = _model.cueIndexes();
  // The binary search needs the cue indexes in ascending order. With shown indexes 0, 2, 5, cue
  // index 2 is found at row 1, while 3 is not shown and gives no geometry.
  const auto it = std::lower_bound(indexes.begin(), indexes.end(), index);
  if (it == indexes.end() || *it != index) return std::nullopt;
  const QRect r = rowRect(static_cast<int>(it - indexes.begin()));
  if (!r.isValid()) return std::nullopt;
  return RowGeometry{static_cast<double>(r.top()), static_cast<double>(r.height())};
}

std::optional<int> CueListView::firstBuiltRow() const {
  if (_model.rows() == 0) return std::nullopt;
  // The answer is a cue index and does not depend on the scroll position: the first shown cue
  // counts even when scrolled out of sight.
  return _model.cueIndexes().empty() ? 0 : _model.cueIndexes().front();
}

void CueListView::stopAnimation() {
  if (_animation->state() == QAbstractAnimation::Running) _animation->stop();
}

void CueListView::jumpTo(double offset) {
  // A running animation would overwrite the new position with its next value, so it is stopped
  // first.
  stopAnimation();
  verticalScrollBar()->setValue(static_cast<int>(offset + 0.5));
}

void CueListView::animateTo(double offset, Millis duration, ScrollCurve curve) {
  stopAnimation();
  if (duration <= 0) {
    jumpTo(offset);
    return;
  }
  // The start is read after the old animation has stopped, so a new target carries on from where
  // the list is now.
  _animation->setStartValue(static_cast<double>(verticalScrollBar()->value()));
  _animation->setEndValue(offset);
  _animation->setDuration(static_cast<int>(duration));
  _animation->setEasingCurve(curve == ScrollCurve::easeOutCubic ? QEasingCurve::OutCubic : QEasingCurve::OutQuad);
  _animation->start();
}

void CueListView::afterNextFrame(std::function<void()> fn) {
  // The call is queued, so fn runs from the event loop after the current handler returns. With
  // this as the context object, Qt drops it if the view is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this, fn = std::move(fn)] {
        // Forces any pending layout, so that fn sees row positions and a scroll range that match
        // the last render.
        executeDelayedItemsLayout();
        fn();
      },
      Qt::QueuedConnection);
}

// --- pointer ---

void CueListView::mousePressEvent(QMouseEvent* event) {
  // State is cleared before the button check, so pressing another button also cancels a press or
  // drag under way.
  _pressRow = -1;
  _pressOnHandle = false;
  _pressOnControl = false;
  _dragging = false;
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const int row = rowAtPoint(pos);
  if (row < 0) return;
  _pressRow = row;
  _pressPos = pos;
  const QRectF r = rowRect(row);
  if (_model.cueAt(row).type() == CueType::actDivider) {
    const DividerRowParts parts = _delegate.dividerParts(r, row);
    _pressOnHandle = parts.handle.contains(pos);
    _pressOnControl = _pressOnHandle || parts.edit.contains(pos) || parts.remove.contains(pos);
  } else {
    const CueRowParts parts = _delegate.cueParts(r, row);
    _pressOnHandle = parts.handle.contains(pos);
    _pressOnControl = _pressOnHandle || parts.menu.contains(pos);
  }
  // A locked screen starts no drag.
  if (_model.screenLocked()) _pressOnHandle = false;
}

int CueListView::gapAt(int y) const {
  const int n = _model.rows();
  if (n == 0) return 0;
  // The probe uses the middle of the viewport, so the gap depends on height alone and the pointer
  // may stray sideways during a drag.
  const int row = rowAtPoint(QPoint(viewport()->width() / 2, y));
  if (row < 0) return y < rowRect(0).top() ? 0 : n;
  const QRect r = rowRect(row);
  // Gap k lies above row k, and gap n lies below the last row. On row 2 the upper half gives gap 2
  // and the lower half gap 3.
  return y > r.center().y() ? row + 1 : row;
}

void CueListView::mouseMoveEvent(QMouseEvent* event) {
  if (_pressRow < 0 || !_pressOnHandle) return;
  const QPoint pos = event->position().toPoint();
  // The distance counts only until the drag starts; moving back near the press point does not turn
  // it into a tap again.
  if (!_dragging && (pos - _pressPos).manhattanLength() < QApplication::startDragDistance()) return;
  _dragging = true;
  // Near an edge the list follows the drag.
  if (pos.y() < 24) verticalScrollBar()->setValue(verticalScrollBar()->value() - 12);
  if (pos.y() > viewport()->height() - 24) verticalScrollBar()->setValue(verticalScrollBar()->value() + 12);
  // The gap is worked out after the edge scrolling, because that moves the rows under the pointer.
  _dropGap = gapAt(pos.y());
  viewport()->update();
}

void CueListView::mouseReleaseEvent(QMouseEvent* event) {
  // The press is copied out and cleared before any action runs, so the early returns below leave
  // no drag behind either.
  const int row = _pressRow;
  const bool dragged = _dragging;
  _pressRow = -1;
  _dragging = false;
  viewport()->update();
  if (row < 0 || row >= _model.rows() || event->button() != Qt::LeftButton || !_actions) return;
  const QPoint pos = event->position().toPoint();
  if (dragged) {
    const int gap = _dropGap;
    _dropGap = -1;
    // isReorderReported() decides from the row, the gap and the row count whether the drop is
    // passed on.
    if (view_rules::isReorderReported(row, gap, _model.rows())) _actions->onReorder(row, gap);
    return;
  }
  // A tap counts only if the button is released on the row where it was pressed; sliding off
  // cancels it.
  if (rowAtPoint(pos) != row) return;
  const QRectF r = rowRect(row);
  if (_model.cueAt(row).type() == CueType::actDivider) {
    const DividerRowParts parts = _delegate.dividerParts(r, row);
    if (parts.edit.contains(pos)) {
      _actions->onEditActDivider(row);
    } else if (parts.remove.contains(pos)) {
      askRemoveDivider(row);
    }
    return;
  }
  const CueRowParts parts = _delegate.cueParts(r, row);
  if (parts.menu.contains(pos)) {
    // The menu opens at the lower left corner of its button; openMenu() itself refuses while the
    // screen is locked.
    openMenu(row, viewport()->mapToGlobal(parts.menu.bottomLeft().toPoint()));
  } else if (!parts.handle.contains(pos)) {
    // A press on the handle that never became a drag ends here without a tap.
    _actions->onCueTap(row);
  }
}

void CueListView::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  viewport()->update();
}

void CueListView::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  viewport()->update();
}

// Qt sends this in place of the second press. Recording it as a press gives the following release
// a row to act on; otherwise a quick second tap would be lost.
void CueListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click is another tap, not an edit.
  mousePressEvent(event);
}

void CueListView::contextMenuEvent(QContextMenuEvent* event) {
  int row = -1;
  QPoint at = event->globalPos();
  if (event->reason() == QContextMenuEvent::Mouse) {
    row = rowAtPoint(viewport()->mapFromGlobal(event->globalPos()));
  } else {
    // A menu request from the keyboard belongs to the key row, wherever the pointer is, and opens
    // at the centre of that row.
    row = _keyRow;
    if (row >= 0 && row < _model.rows()) at = viewport()->mapToGlobal(rowRect(row).center());
  }
  if (row >= 0 && row < _model.rows()) openMenu(row, at);
  // Accepted even when no menu opens, so the request does not travel on to a parent widget.
  event->accept();
}

void CueListView::openMenu(int row, const QPoint& globalPos) {
  if (!_actions || _model.screenLocked() || row < 0 || row >= _model.rows() || !_model.texts()) return;
  // This reference points into the model and may not outlast the next render, so the callback
  // below gets a copy of the id.
  const SimpleCue& cue = _model.cueAt(row);
  if (cue.type() == CueType::actDivider) return;
  auto* menu = new CueContextMenu(cue, *_model.texts(), this);
  // The list may change while the menu is open: the choice goes to the row that shows the
  // cue then, or nowhere when it is gone.
  const std::string id = cue.id();
  menu->onChosen = [this, id](const std::string& value) {
    const int now = _model.rowOfCueId(id);
    if (now >= 0 && _actions) _actions->onCueMenuSelected(now, value);
  };
  menu->popup(globalPos);
}

void CueListView::askRemoveDivider(int row) {
  if (!_model.texts() || _model.screenLocked()) return;
  // At most one question is open. The old box deletes itself on close, and the QPointer then turns
  // null by itself.
  if (_removeDialog) _removeDialog->close();
  const AppLocalizations& t = *_model.texts();
  const SimpleCue& cue = _model.cueAt(row);
  auto* box = new QMessageBox(this);
  box->setObjectName("removeDividerDialog");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QString::fromStdString(t.removeDivider()));
  // Plain text keeps Qt from reading markup in a divider name.
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(t.removeDividerNcuesIn(view_rules::dividerRowName(cue))));
  QPushButton* cancel = box->addButton(QString::fromStdString(t.cancel()), QMessageBox::RejectRole);
  cancel->setObjectName("removeDividerCancel");
  QPushButton* remove = box->addButton(QString::fromStdString(t.removeHome()), QMessageBox::DestructiveRole);
  remove->setObjectName("removeDividerConfirm");
  remove->setStyleSheet(QString("color: %1;").arg(cue_style::argb(cue_style::kRedAccent).name()));
  // Cancel is the default button, so pressing Enter straight away keeps the divider.
  box->setDefaultButton(cancel);
  applyTheme(box, _model.colors());
  const std::string id = cue.id();
  connect(box, &QMessageBox::finished, this, [this, box, remove, id](int) {
    // With custom buttons the result code does not tell which was chosen, so the clicked button
    // itself is compared. Closing the box in any other way removes nothing.
    if (box->clickedButton() != remove || !_actions) return;
    // Only a yes removes, and only the divider that was asked about.
    const int now = _model.rowOfCueId(id);
    if (now >= 0) _actions->onRemoveActDivider(now);
  });
  _removeDialog = box;
  // open() returns at once, so renders can go on while the question is showing.
  box->open();
}

void CueListView::keyPressEvent(QKeyEvent* event) {
  if (handleKey(*event)) {
    event->accept();
    return;
  }
  // Everything else belongs to the window (GO, STOP, the operator's keys).
  event->ignore();
}

// Returns true when the key is used up, even if it changed nothing; false lets keyPressEvent()
// pass it on to the window.
bool CueListView::handleKey(const QKeyEvent& event) {
  const int rows = _model.rows();
  const int row = _keyRow;
  const bool onRow = row >= 0 && row < rows;
  // Keypad keys carry an extra modifier. Without dropping it, the keypad's Enter would fail the
  // no-modifier tests below.
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  const int key = event.key();
  const bool divider = onRow && _model.cueAt(row).type() == CueType::actDivider;
  const bool locked = _model.screenLocked();
  if ((key == Qt::Key_Menu && mods == Qt::NoModifier) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
    if (onRow) openMenu(row, viewport()->mapToGlobal(rowRect(row).center()));
    return onRow;
  }
  if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Return && key != Qt::Key_Enter &&
      key != Qt::Key_Delete) {
    return false;
  }
  if (mods == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    if (!onRow) return false;
    // The same move as a drag of the row's handle one place up or down.
    const int gap = key == Qt::Key_Up ? row - 1 : row + 2;
    if (_actions && !locked && view_rules::isReorderReported(row, gap, rows)) {
      _actions->onReorder(row, gap);
      // The key row goes along with the moved row, so pressing the keys again moves the same row
      // further.
      setKeyRow(std::clamp(key == Qt::Key_Up ? row - 1 : row + 1, 0, rows - 1));
    }
    return true;
  }
  // A held key does not repeat steps or edits. The Alt move above is tested earlier, so it does
  // repeat.
  if (mods != Qt::NoModifier || event.isAutoRepeat() || !_actions) return false;
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    if (rows == 0) return false;
    // Without a key row both arrows start at row 0; otherwise the step is held between the first
    // and last row.
    const int next = !onRow ? 0 : std::clamp(row + (key == Qt::Key_Up ? -1 : 1), 0, rows - 1);
    // At either end the key is used up without tapping the same cue again.
    if (next == row) return true;
    setKeyRow(next);
    scrollTo(_model.index(next));
    // A cue row is tapped, which moves the needle there; a divider row only takes the keys.
    if (_model.cueAt(next).type() != CueType::actDivider) _actions->onCueTap(next);
    return true;
  }
  if (!onRow) return false;
  if (key == Qt::Key_Delete) {
    if (!divider) return false;
    // askRemoveDivider() checks the lock itself, so on a locked screen the key is consumed and no
    // question appears.
    askRemoveDivider(row);
    return true;
  }
  // Return: the divider's edit button, or the cue menu's "edit".
  if (divider) {
    if (!locked) _actions->onEditActDivider(row);
  } else if (!locked) {
    _actions->onCueMenuSelected(row, "edit");
  }
  return true;
}

void CueListView::wheelEvent(QWheelEvent* event) {
  // Scroll phases and pixel deltas come from touchpads and similar devices, so a plain wheel is a
  // mouse event with neither.
  const bool mouse = event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse &&
                     event->phase() == Qt::NoScrollPhase && event->pixelDelta().isNull();
  // Qt's delta is positive when the wheel turns away from the user (up the list).
  const double dy = -event->angleDelta().y();
  // The sign is turned round: an angle delta of 120, away from the user, arrives as -120. A purely
  // sideways turn gives 0 and falls through to normal scrolling.
  if (mouse && dy != 0 && onMouseWheel && onMouseWheel(dy)) {
    event->accept();
    return;
  }
  QListView::wheelEvent(event);
}

bool CueListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && _model.texts()) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAtPoint(help->pos());
    QString tip;
    if (row >= 0) {
      const QRectF r = rowRect(row);
      const AppLocalizations& t = *_model.texts();
      if (_model.cueAt(row).type() == CueType::actDivider) {
        const DividerRowParts parts = _delegate.dividerParts(r, row);
        if (parts.edit.contains(help->pos())) tip = QString::fromStdString(t.editAction());
        if (parts.remove.contains(help->pos())) tip = QString::fromStdString(t.removeHome());
      } else if (_delegate.cueParts(r, row).shield.contains(help->pos())) {
        tip = QString::fromStdString(t.protectUntilFinished());
      }
    }
    // Over a part without a tip, any tip still showing from another part is hidden.
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), tip, viewport());
    }
    // The event ends here in both cases, so Qt's default tooltip handling does not run for it.
    return true;
  }
  return QListView::viewportEvent(event);
}

void CueListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  // A progress tick repaints its bar alone: the number column left of it stays as it is.
  if (topLeft == bottomRight && topLeft.isValid() && roles.size() == 1 && roles.front() == CueListModel::ProgressRole &&
      topLeft.row() < _model.rows() && _model.cueAt(topLeft.row()).type() != CueType::actDivider) {
    // This path matches the single-role signal from CueListModel::tick(). Changes reported by
    // render() carry no role list and take the full repaint below.
    const QRect row = rowRect(topLeft.row());
    const QRectF fill = _delegate.cueParts(row, topLeft.row()).fill;
    // One pixel is added around the bar for its soft edges, and the result is cut to the row so
    // that neighbours are not repainted.
    viewport()->update(fill.toAlignedRect().adjusted(-1, -1, 1, 1) & row);
    return;
  }
  // Row heights change only where a divider moved, and the model asks for a new layout
  // then; a tick repaints its row without the list laying out its 2,000 rows again.
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void CueListView::paintEvent(QPaintEvent* event) {
  // The rows are painted first, so the focus ring and the drop line lie on top of them.
  QListView::paintEvent(event);
  if (hasFocus() && _keyRow >= 0 && _keyRow < _model.rows()) {
    // This painter ends with the block, since Qt allows only one active painter on the viewport
    // and another is opened below.
    QPainter ring(viewport());
    ring.setRenderHint(QPainter::Antialiasing);
    paintFocusRing(ring, QRectF(rowRect(_keyRow)).adjusted(2, 1, -2, -1), 12);
  }
  if (!_dragging || _dropGap < 0) return;
  // Where the dragged row will land.
  const int n = _model.rows();
  int y = 0;
  // Gap n has no row beneath it, so the line goes to the bottom of the last row; any other gap
  // uses the top of its row.
  if (n > 0) y = _dropGap >= n ? rowRect(n - 1).bottom() : rowRect(_dropGap).top();
  QPainter p(viewport());
  // The line is 4 pixels thick and centred on the gap: for y = 100 it starts at 98.
  p.fillRect(QRect(8, y - 2, viewport()->width() - 16, 4), cue_style::argb(cue_style::kNeedle));
}

}  // namespace corvane
