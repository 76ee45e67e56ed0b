// The grid's widget: its canvas, the snapshot it renders, where each tile and act header goes,
// and what a click or a hover over them means. Its keys and pinch are in
// cue_grid_view_input.cpp, its painting in cue_grid_view_paint.cpp.
#include "app/home/views/cue_grid_view.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

#include "app/home/cue_list_actions.h"
#include "app/texts/app_localizations.h"

namespace corvane {

// The scrolled surface the tiles are painted on; it forwards what it receives to the grid.
class CueGridView::Canvas final : public QWidget {
 public:
  explicit Canvas(CueGridView& grid) : QWidget(nullptr), _grid(grid) {
    setObjectName("cueGridCanvas");
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
  }

 protected:
  // The exposed rectangle is passed on so that a small update repaints just the tiles it touches.
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _grid.paintCanvas(p, event->rect());
  }
  void mousePressEvent(QMouseEvent* event) override { _press = event->position(); }
  // A click counts on release, and only if the pointer stayed close to the press. From (100, 100)
  // to (107, 106) the distance is 7 + 6 = 13, which is over 12 and is dropped as a drag. With two
  // fingers down the gesture is a pinch, so it taps nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || _grid._pointers.size() > 1) return;
    if ((event->position() - _press).manhattanLength() > 12) return;
    _grid.clickAt(event->position());
  }
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        for (const QEventPoint& point : touch->points()) {
          if (point.state() == QEventPoint::Pressed) {
            // Points are tracked by id, because the grid needs to know which finger moved or left.
            // On a cancel each point is lifted whatever its own state, or a stale finger would
            // stay in the grid's map and block later clicks.
            _grid.pointerDown(point.id(), point.position());
          } else if (point.state() == QEventPoint::Released || event->type() == QEvent::TouchCancel) {
            _grid.pointerUp(point.id());
          } else {
            _grid.pointerMove(point.id(), point.position());
          }
        }
        // Let a single finger still tap and scroll.
        event->ignore();
        return false;
      }
      case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = _grid.toolTipAt(help->pos());
        if (tip.isEmpty()) {
          QToolTip::hideText();
        } else {
          QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
      }
      default:
        return QWidget::event(event);
    }
  }

 private:
  CueGridView& _grid;
  QPointF _press;
};

CueGridView::CueGridView(QWidget* parent) : QScrollArea(parent) {
  setObjectName("cueGridView");
  setAccessibleName("cueGrid");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // The canvas is sized by relayout(), so the scroll area must not stretch it to the viewport.
  setWidgetResizable(false);
  _canvas = new Canvas(*this);
  setWidget(_canvas);
  viewport()->setAutoFillBackground(false);
  _canvas->setAutoFillBackground(false);
  setStyleSheet("QScrollArea { background: transparent; }");
  verticalScrollBar()->setSingleStep(24);
  // A progress tick repaints one tile, not the canvas. The rectangle is rounded outwards and
  // widened by 2 so that smoothed edges are covered too. Rows without a tile have an empty
  // rectangle and are skipped.
  _model.onRowTicked = [this](int row) {
    const QRectF r = tileRect(row);
    if (!r.isEmpty()) _canvas->update(r.toAlignedRect().adjusted(-2, -2, 2, 2));
  };
  connect(&_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    for (int row = from.row(); row <= to.row(); ++row) {
      QRectF r = tileRect(row);
      if (r.isEmpty()) r = headerRect(row);
      if (!r.isEmpty()) _canvas->update(r.toAlignedRect().adjusted(-2, -2, 2, 2));
    }
  });
}

CueGridView::~CueGridView() {
  // Members are destroyed in reverse order, so the tile tables go before the model. Clearing the
  // callback keeps a late tick from reading them.
  _model.onRowTicked = nullptr;
}

// Takes a new snapshot and does the least redrawing that fits. The comparison has to run before
// _model.render(), which replaces the old cues. Tile positions depend on the number of rows and on
// which rows are act dividers, so a full layout follows a change in those, or in the screen lock.
// followNeedle() comes after the layout because it reads tile rectangles.
void CueGridView::render(const CueViewInput& input) {
  const bool structure = input.cues.size() != static_cast<std::size_t>(_model.rows()) ||
                         input.screenLocked != _model.screenLocked();
  bool kinds = structure;
  for (std::size_t i = 0; !kinds && i < input.cues.size(); ++i) {
    // Reached only when both lists have the same length, so the index is valid in the model as
    // well.
    kinds = (input.cues[i].type() == CueType::actDivider) != (_model.cueAt(static_cast<int>(i)).type() == CueType::actDivider);
  }
  _model.render(input);
  if (kinds) relayout();
  followNeedle();
  // Playing and paused are asked of the engine, not carried by the snapshot: an active tile
  // is redrawn when the answer differs from the one it shows.
  std::map<std::string, bool> playing;
  // The map is rebuilt on each call, so cues that stopped being active drop out. After a layout
  // the whole canvas is already due for repaint, and the loop merely records the states.
  for (const std::string& id : input.activeAudioIds) {
    const bool now = _model.isCuePlaying(id);
    playing.emplace(id, now);
    if (kinds) continue;
    const auto shown = _playingShown.find(id);
    if (shown != _playingShown.end() && shown->second == now) continue;
    const QRectF r = tileRect(_model.rowOfCueId(id));
    if (!r.isEmpty()) _canvas->update(r.toAlignedRect().adjusted(-2, -2, 2, 2));
  }
  _playingShown = std::move(playing);
}

void CueGridView::setScale(double scale) {
  const double next = std::clamp(scale, view_rules::kMinPanelScale, view_rules::kMaxPanelScale);
  // Steps that do not count as a change end here, which spares a layout for each tiny step and at
  // the clamped limits.
  if (!view_rules::isScaleChange(_scale, next)) return;
  _scale = next;
  relayout();
}

void CueGridView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayout();
}

// Rebuilds all tile and header rectangles from the viewport size, the scale and the model's
// entries, then sizes the canvas to match. The hit tests, key moves and painting all read these
// tables, so it must run whenever one of those inputs changes.
void CueGridView::relayout() {
  const double w = viewport()->width();
  const double h = viewport()->height();
  _layout = view_rules::panelLayout(w, h, _scale);
  _tiles.clear();
  _headers.clear();
  _tileOfRow.assign(static_cast<std::size_t>(_model.rows()), -1);
  const auto blocks = view_rules::panelBlocks(_model.entries());
  const double pad = _layout.edgePadding;
  const double gap = _layout.spacing;
  const int cols = _layout.columns;
  // What is left after the side padding and gaps is shared by the columns: 1000 wide with padding
  // 16, gap 12 and 4 columns gives (1000 - 32 - 36) / 4 = 233. The floor of 1 keeps a very narrow
  // viewport from giving zero or negative tiles.
  const double tile = std::max(1.0, (w - 2 * pad - (cols - 1) * gap) / cols);
  const double headerHeight = _layout.compact ? 34 : 46;
  double y = 0;
  bool first = true;
  for (const auto& block : blocks) {
    if (block.isHeader) {
      _headers.push_back({block.dividerRow, QRectF(0, y + (first ? pad / 2 : 0), w, headerHeight)});
      y += headerHeight + (first ? pad / 2 : 0);
    } else {
      y += first ? pad : gap;
      for (std::size_t k = 0; k < block.rows.size(); ++k) {
        const int c = static_cast<int>(k) % cols;
        const int r = static_cast<int>(k) / cols;
        const QRectF rect(pad + c * (tile + gap), y + r * (tile + gap), tile, tile);
        _tileOfRow[static_cast<std::size_t>(block.rows[k])] = static_cast<int>(_tiles.size());
        _tiles.push_back({block.rows[k], rect});
      }
      // Rounds up to whole lines: 9 tiles in 4 columns take (9 + 3) / 4 = 3 lines. With tiles of
      // 233, gap 12 and padding 16, y grows by 699 + 24 + 16 = 739.
      const int rowsOfTiles = (static_cast<int>(block.rows.size()) + cols - 1) / cols;
      y += rowsOfTiles * tile + std::max(0, rowsOfTiles - 1) * gap + pad;
    }
    first = false;
  }
  _canvas->resize(static_cast<int>(w), static_cast<int>(std::ceil(y)));
  _canvas->update();
}

// An empty rectangle means "no tile" to the callers. It covers negative rows, rows beyond the last
// layout, and act dividers, whose index stays -1.
QRectF CueGridView::tileRect(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= _tileOfRow.size()) return {};
  const int t = _tileOfRow[static_cast<std::size_t>(row)];
  return t < 0 ? QRectF() : _tiles[static_cast<std::size_t>(t)].rect;
}

QRectF CueGridView::headerRect(int row) const {
  for (const Placed& h : _headers) {
    if (h.row == row) return h.rect;
  }
  return {};
}

// Active covers paused as well as playing cues, so a paused tile keeps its buttons. Under the
// screen lock the answer is no, which removes the buttons from painting, clicks, keys and tooltips
// alike.
bool CueGridView::buttonsOffered(int row) const {
  if (_model.screenLocked() || row < 0 || row >= _model.rows()) return false;
  const SimpleCue& cue = _model.cueAt(row);
  return cue.type() == CueType::audio && _model.activeAudioIds().count(cue.id()) > 0;
}

QRectF CueGridView::pauseButtonRect(int row) const {
  return pauseButtonRectIn(row, tileRect(row));
}

QRectF CueGridView::pauseButtonRectIn(int row, const QRectF& t) const {
  if (t.isEmpty() || !buttonsOffered(row) || _layout.compact) return {};
  // Both buttons are 44 square, 4 above the tile's bottom. In a tile whose right edge is 300,
  // pause spans 206 to 250 and stop 252 to 296, so their areas never overlap.
  return QRectF(t.right() - 2 * 44 - 6, t.bottom() - 44 - 4, 44, 44);
}

QRectF CueGridView::stopButtonRect(int row) const {
  const QRectF t = tileRect(row);
  if (t.isEmpty() || !buttonsOffered(row) || _layout.compact) return {};
  return QRectF(t.right() - 44 - 4, t.bottom() - 44 - 4, 44, 44);
}

void CueGridView::clickAt(QPointF pos) {
  if (!_actions || _model.screenLocked()) return;
  for (const Placed& t : _tiles) {
    if (!t.rect.contains(pos)) continue;
    // The buttons lie inside the tile, so they are tested first; otherwise a click on stop would
    // also count as a tap. Gaps and act headers match no tile and do nothing.
    if (pauseButtonRect(t.row).contains(pos)) {
      _actions->onPanelPauseResume(t.row);
    } else if (stopButtonRect(t.row).contains(pos)) {
      _actions->onPanelStop(t.row);
    } else {
      _actions->onPanelTap(t.row);
    }
    return;
  }
}

QString CueGridView::toolTipAt(QPointF pos) const {
  const AppLocalizations* t = _model.texts();
  if (!t) return {};
  for (const Placed& tile : _tiles) {
    if (!tile.rect.contains(pos)) continue;
    if (pauseButtonRect(tile.row).contains(pos)) {
      const bool playing = _model.isCuePlaying(_model.cueAt(tile.row).id());
      return QString::fromStdString(playing ? t->pauseAction() : t->resume());
    }
    if (stopButtonRect(tile.row).contains(pos)) return QString::fromStdString(t->stopAndReset());
  }
  return {};
}

}  // namespace corvane
