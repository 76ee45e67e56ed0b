#pragma once

#include <QScrollArea>

#include <map>
#include <optional>

#include "app/home/home_view_rules.h"
#include "app/home/views/cue_list_model.h"
#include "app/home/views/cue_view_style.h"

namespace corvane {

class CueListActions;

// The grid (panel) mode of the home screen: square tiles, act by act, for use as a sound
// panel. A tap hands the tile's cue to the home screen; a playing or paused audio tile has
// its own pause/resume and stop buttons. A two-finger pinch (or Ctrl + the mouse wheel)
// zooms between fewer, larger and more, smaller tiles. Nothing reacts while the screen is
// locked.
//
// Keys, while the grid has the focus (Tab reaches it): a key tile, drawn with the focus ring,
// starts at the needle's tile; the arrows move it, Return taps it, Ctrl+Return and Delete
// are its pause/resume and stop buttons when it shows them. Every other key goes on to the
// window; a key the operator bound never gets here (the application's key filter takes it).
class CueGridView final : public QScrollArea {
 public:
  explicit CueGridView(QWidget* parent = nullptr);
  ~CueGridView() override;

  using QWidget::render;
  void render(const CueViewInput& input);
  void setActions(CueListActions* actions) { _actions = actions; }

  CueListModel& cueModel() { return _model; }
  double scale() const { return _scale; }
  void setScale(double scale);
  const view_rules::PanelLayout& panelLayout() const { return _layout; }
  // In the coordinates of widget(), the scrolled canvas; empty for rows without a tile.
  QRectF tileRect(int row) const;
  QRectF headerRect(int row) const;
  // Empty when the tile offers no such button.
  QRectF pauseButtonRect(int row) const;
  QRectF stopButtonRect(int row) const;
  // The status chip at the foot of a tile (empty rect when the tile shows none): wide enough
  // for the longest of the eight languages' texts of its state where the tile has the room.
  // It sits on the left of the tile's buttons when its text fits there whole at its own size,
  // else on a line of its own just above them (aboveButtons), where it has the tile's width;
  // only a tile too narrow even for that makes the text smaller, then cuts it.
  struct StatusChip {
    QRectF rect;
    cue_style::FittedText text;
    bool aboveButtons = false;
  };
  StatusChip statusChip(int row) const;
  // The row of the tile the keys act on, or -1.
  int keyRow() const { return _keyRow; }

  // The pinch, from raw touch points (id -> position in the canvas).
  void pointerDown(int id, QPointF position);
  void pointerMove(int id, QPointF position);
  void pointerUp(int id);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  class Canvas;
  friend class Canvas;
  struct Placed {
    int row;
    QRectF rect;
  };
  void relayout();
  bool buttonsOffered(int row) const;
  void paintCanvas(QPainter& p, const QRect& exposed) const;
  void paintTile(QPainter& p, int row, const QRectF& r) const;
  void paintHeader(QPainter& p, int row, const QRectF& r) const;
  StatusChip statusChipIn(int row, const QRectF& tile) const;
  QRectF pauseButtonRectIn(int row, const QRectF& tile) const;
  void clickAt(QPointF pos);
  bool handleKey(const QKeyEvent& event);
  void followNeedle();
  void setKeyRow(int row);
  int tileNextTo(int row, int key) const;
  QString toolTipAt(QPointF pos) const;

  CueListModel _model;
  // The scrolled surface the tiles are painted on (a Canvas, known to cue_grid_view.cpp only).
  QWidget* _canvas = nullptr;
  CueListActions* _actions = nullptr;
  view_rules::PanelLayout _layout;
  std::vector<Placed> _tiles;
  std::vector<Placed> _headers;
  std::vector<int> _tileOfRow;  // row -> index in _tiles, or -1
  // Whether each active audio tile was last drawn as playing (or paused).
  std::map<std::string, bool> _playingShown;
  double _scale = 1.0;
  double _startScale = 1.0;
  std::optional<double> _startDistance;
  std::map<int, QPointF> _pointers;
  int _keyRow = -1;
  int _keyNeedle = 0;
};

}  // namespace corvane
