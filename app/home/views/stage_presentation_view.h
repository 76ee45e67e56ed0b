#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "app/home/views/cue_view_input.h"

class QVariantAnimation;

namespace corvane {

class CueListActions;

// The stage presentation: a vertical strip of large cards, one per shown cue (act dividers
// left out), under a fixed frame in the middle; the card under the frame is the needle. The
// operator moves the needle by dragging the strip (it settles on the nearest card), by
// clicking a card or by one mouse-wheel notch per cue; every move is reported through
// onCueTap with the card's index. While it has the focus (Tab reaches it), Up and Down tap
// the card above or below the frame; every other key goes on to the window, and a key the
// operator bound never gets here (the application's key filter takes it first).
class StagePresentationView final : public QWidget {
 public:
  explicit StagePresentationView(QWidget* parent = nullptr);
  ~StagePresentationView() override;

  using QWidget::render;
  // `cues` are the cards, `startsAct` one flag per card, `needle` 1-based among them (0: the
  // needle is on no card).
  void render(const CueViewInput& input);
  void setActions(CueListActions* actions) { _actions = actions; }

  double itemExtent() const { return _extent; }
  double scrollOffset() const { return _offset; }
  int centredIndex() const { return _centred; }
  int cards() const { return static_cast<int>(_cues.size()); }
  // The slot of card i in widget coordinates.
  QRectF cardSlot(int i) const;
  QRectF frameRect() const;
  // What a click on card i does.
  void tapCard(int i);
  bool animating() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  double edgeSpace() const;
  double maxOffset() const;
  void setOffset(double offset);
  void scrollTo(double target, int ms, bool cubic);
  void centreNeedle(bool animated);
  void settle();
  const CueAppearance& appearanceAt(int i) const;

  CueListActions* _actions = nullptr;
  std::vector<SimpleCue> _cues;
  std::vector<bool> _startsAct;
  int _needle = 0;
  std::function<CueAppearance(const SimpleCue&)> _appearanceOf;
  std::uint64_t _epoch = 0;
  mutable std::vector<std::optional<CueAppearance>> _appearance;
  ThemeColors _colors;
  double _extent = 120;
  double _offset = 0;
  int _centred = -1;
  bool _dragging = false;
  bool _pressed = false;
  QPointF _pressPos;
  double _pressOffset = 0;
  std::optional<int> _pendingWheel;
  bool _snapScheduled = false;
  bool _rendered = false;
  QVariantAnimation* _animation = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
