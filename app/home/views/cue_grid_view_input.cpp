// The grid's keys, its key tile that follows the needle, and the zoom by pinch or Ctrl and
// the mouse wheel.
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/home/cue_list_actions.h"
#include "app/home/views/cue_grid_view.h"

namespace corvane {

// The second finger fixes the scale and distance that the pinch is measured from. A third finger
// leaves them alone, and pointerMove() then pauses the zoom until two are left.
void CueGridView::pointerDown(int id, QPointF position) {
  _pointers[id] = position;
  if (_pointers.size() == 2) {
    _startScale = _scale;
    const QPointF d = _pointers.begin()->second - std::next(_pointers.begin())->second;
    _startDistance = std::hypot(d.x(), d.y());
  }
}

void CueGridView::pointerMove(int id, QPointF position) {
  const auto it = _pointers.find(id);
  if (it == _pointers.end()) return;
  it->second = position;
  if (_pointers.size() != 2 || !_startDistance) return;
  const QPointF d = _pointers.begin()->second - std::next(_pointers.begin())->second;
  // The new scale is worked out from the start of the pinch, not from the previous move, so
  // rounding does not add up and returning the fingers returns the zoom. An empty result leaves
  // the grid as it is.
  const auto next = view_rules::pinchScale(_startScale, *_startDistance, std::hypot(d.x(), d.y()));
  if (next && view_rules::isScaleChange(_scale, *next)) {
    _scale = *next;
    relayout();
  }
}

void CueGridView::pointerUp(int id) {
  _pointers.erase(id);
  // Going from three fingers to two keeps the old starting distance. With one or none left the
  // pinch is over, and the next one must measure afresh.
  if (_pointers.size() <= 1) {
    _startDistance.reset();
    _startScale = _scale;
  }
}

void CueGridView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    const int dy = event->angleDelta().y();
    // The two factors are inverses, so a notch up and a notch down lead back: 1.0, 1.1, 1.0. The
    // event is accepted even without vertical movement, so a wheel turn with Ctrl held never
    // scrolls the grid.
    if (dy != 0) setScale(_scale * (dy > 0 ? 1.1 : 1 / 1.1));
    event->accept();
    return;
  }
  QScrollArea::wheelEvent(event);
}

void CueGridView::keyPressEvent(QKeyEvent* event) {
  if (handleKey(*event)) {
    event->accept();
    return;
  }
  // Ignoring the event sends it on to the parent. The scroll area's own key handling is not
  // called, so it cannot take arrows or page keys for scrolling.
  event->ignore();
}

void CueGridView::focusInEvent(QFocusEvent* event) {
  QScrollArea::focusInEvent(event);
  _canvas->update();
}

void CueGridView::focusOutEvent(QFocusEvent* event) {
  QScrollArea::focusOutEvent(event);
  _canvas->update();
}

void CueGridView::followNeedle() {
  // The key tile starts at the needle's tile and follows the needle when it moves.
  if (_model.needle() == _keyNeedle && !tileRect(_keyRow).isEmpty()) return;
  // The needle counts from 1 and rows from 0, so needle 5 means row 4. If that row has no tile,
  // the key tile stays where it is as long as it still exists, then falls back to the first tile,
  // or to -1 in an empty grid.
  _keyNeedle = _model.needle();
  const int needleRow = _keyNeedle - 1;
  if (!tileRect(needleRow).isEmpty()) {
    setKeyRow(needleRow);
  } else if (tileRect(_keyRow).isEmpty()) {
    setKeyRow(_tiles.empty() ? -1 : _tiles.front().row);
  }
}

void CueGridView::setKeyRow(int row) {
  if (row == _keyRow) return;
  // The old and the new tile are both repainted, with the 3 pixel margin that the focus ring
  // needs. update() only schedules the painting, so it already sees the new row.
  for (const int r : {_keyRow, row}) {
    const QRectF t = tileRect(r);
    if (!t.isEmpty()) _canvas->update(t.toAlignedRect().adjusted(-3, -3, 3, 3));
  }
  _keyRow = row;
}

int CueGridView::tileNextTo(int row, int key) const {
  const QRectF from = tileRect(row);
  if (from.isEmpty()) return _tiles.empty() ? -1 : _tiles.front().row;
  const int t = _tileOfRow[static_cast<std::size_t>(row)];
  // Left and right follow the order of the tiles, so they cross line ends and act headers, and
  // stop at the first and last tile.
  if (key == Qt::Key_Left) return t > 0 ? _tiles[static_cast<std::size_t>(t - 1)].row : row;
  if (key == Qt::Key_Right) return t + 1 < static_cast<int>(_tiles.size()) ? _tiles[static_cast<std::size_t>(t + 1)].row : row;
  // Up and down: the nearest line of tiles that way, and in it the tile closest across.
  const bool down = key == Qt::Key_Down;
  int best = row;
  double bestY = 0, bestX = 0;
  for (const Placed& p : _tiles) {
    const bool beyond = down ? p.rect.top() > from.bottom() : p.rect.bottom() < from.top();
    if (!beyond) continue;
    // For up, the bottom edge is negated so that smaller means nearer in both directions: bottoms
    // at 100 and 200 become -100 and -200, and the line at 200 wins. Tops or bottoms within 0.5
    // count as one line, where the horizontal distance decides.
    const double y = down ? p.rect.top() : -p.rect.bottom();
    const double x = std::abs(p.rect.center().x() - from.center().x());
    if (best == row || y < bestY - 0.5 || (std::abs(y - bestY) <= 0.5 && x < bestX)) {
      best = p.row;
      bestY = y;
      bestX = x;
    }
  }
  return best;
}

bool CueGridView::handleKey(const QKeyEvent& event) {
  // The keypad flag is dropped so that the keypad's arrows and Enter act like the main keys.
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  const int key = event.key();
  if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
    if (mods != Qt::NoModifier || _tiles.empty()) return false;
    const int next = tileNextTo(_keyRow, key);
    setKeyRow(next);
    const QRectF t = tileRect(next);
    // A vertical margin of half the tile plus 4 scrolls the whole tile into view together with its
    // ring, not just its centre.
    if (!t.isEmpty()) ensureVisible(static_cast<int>(t.center().x()), static_cast<int>(t.center().y()), 0,
                                    static_cast<int>(t.height() / 2) + 4);
    return true;
  }
  const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!isReturn && key != Qt::Key_Delete) return false;
  // A held key must not tap or stop a cue repeatedly, so repeats are left to the window. The
  // arrows were handled earlier and do repeat.
  if (tileRect(_keyRow).isEmpty() || event.isAutoRepeat()) return false;
  // The same calls as a click on the tile or on its buttons; nothing under the lock.
  if (!_actions || _model.screenLocked()) return true;
  if (isReturn && mods == Qt::NoModifier) {
    _actions->onPanelTap(_keyRow);
  } else if (isReturn && mods == Qt::ControlModifier) {
    if (!pauseButtonRect(_keyRow).isEmpty()) _actions->onPanelPauseResume(_keyRow);
  } else if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
    if (!stopButtonRect(_keyRow).isEmpty()) _actions->onPanelStop(_keyRow);
  } else {
    return false;
  }
  return true;
}

}  // namespace corvane
