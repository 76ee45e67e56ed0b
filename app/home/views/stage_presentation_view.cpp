/*
 * Scrolls a strip of cards under a fixed frame and turns the user's moves into cue taps. The
 * scroll position is one pixel offset, and i * _extent is where card i comes to rest. Dragging,
 * clicking, the wheel and the arrow keys report a card index through the actions object but leave
 * _needle alone; it changes when render delivers a new value, which then glides the strip there.
 * _centred, the card painted bright, is separate from the needle and follows the strip as it
 * moves.
 */
#include "app/home/views/stage_presentation_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/home/cue_list_actions.h"
#include "app/home/home_view_rules.h"
#include "app/home/views/cue_view_style.h"
#include "app/home/views/keyboard_focus.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {

using namespace cue_style;

StagePresentationView::StagePresentationView(QWidget* parent) : QWidget(parent) {
  setObjectName("stagePresentationView");
  setAccessibleName("stagePresentation");
  setFocusPolicy(Qt::StrongFocus);
  _animation = new QVariantAnimation(this);
  // Animated scrolling takes the same route as dragging, so clamping and the choice of the bright
  // card apply to each step.
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
}

StagePresentationView::~StagePresentationView() {
  *_alive = false;
}

void StagePresentationView::render(const CueViewInput& in) {
  // A different card count already counts as a change, so the loop below compares element by
  // element only when both lists have the same length.
  const bool epoch = in.appearanceEpoch != _epoch || in.cues.size() != _cues.size();
  bool cuesChanged = epoch;
  for (std::size_t i = 0; !cuesChanged && i < in.cues.size(); ++i) cuesChanged = !(in.cues[i] == _cues[i]);
  if (cuesChanged) {
    _cues = in.cues;
    // One empty slot per card; appearanceAt fills them again as cards are painted. A new
    // appearanceOf function alone does not clear this cache, so changed appearances need a new
    // epoch or changed cues.
    _appearance.assign(_cues.size(), std::nullopt);
  }
  std::vector<bool> startsAct = in.startsAct;
  // paintEvent indexes the flags by card, so a short list is padded with false.
  startsAct.resize(_cues.size(), false);
  const bool needleChanged = in.needle != _needle;
  // Every rebuild of the page comes through here: the cards repaint only when what they
  // show changed (a scroll repaints through setOffset).
  const bool repaint = !_rendered || cuesChanged || needleChanged || startsAct != _startsAct || !(in.colors == _colors);
  _startsAct = std::move(startsAct);
  _appearanceOf = in.appearanceOf;
  _epoch = in.appearanceEpoch;
  _colors = in.colors;
  // The needle just received becomes the base for the next wheel notch.
  _pendingWheel.reset();
  _needle = in.needle;
  // The first render jumps to the needle; later needle changes glide there, except during a drag,
  // where the strip stays with the pointer.
  if (!_rendered) {
    _rendered = true;
    _centred = _needle - 1;
    centreNeedle(false);
  } else if (!_dragging && needleChanged) {
    _centred = _needle - 1;
    centreNeedle(true);
  }
  // A shorter list can leave the old offset beyond the last card.
  setOffset(std::clamp(_offset, 0.0, maxOffset()));
  if (repaint) update();
}

double StagePresentationView::edgeSpace() const {
  return view_rules::stageEdgeSpace(height(), _extent);
}

double StagePresentationView::maxOffset() const {
  // Five cards of 120 px give 480, the place of the last card; an empty list would give -120 and
  // is held at 0.
  return std::max(0.0, (static_cast<double>(_cues.size()) - 1) * _extent);
}

QRectF StagePresentationView::cardSlot(int i) const {
  return QRectF(0, edgeSpace() + i * _extent - _offset, width(), _extent);
}

QRectF StagePresentationView::frameRect() const {
  const QRectF slot(0, (height() - _extent) / 2, width(), _extent);
  return slot.adjusted(4, 2, -4, -2);
}

bool StagePresentationView::animating() const {
  return _animation->state() == QAbstractAnimation::Running;
}

void StagePresentationView::setOffset(double offset) {
  const double next = std::clamp(offset, 0.0, maxOffset());
  // An unchanged offset also leaves _centred as it is, so a card chosen by tapCard or render stays
  // bright.
  if (next == _offset) return;
  _offset = next;
  // The bright card follows the strip while it moves.
  if (!_cues.empty()) _centred = view_rules::stageNearestCard(_offset, _extent, cards());
  update();
}

void StagePresentationView::scrollTo(double target, int ms, bool cubic) {
  // A running animation has to stop even when the target is already reached, or it would carry the
  // strip away again.
  _animation->stop();
  target = std::clamp(target, 0.0, maxOffset());
  if (std::abs(target - _offset) <= 0.5) return;
  _animation->setStartValue(_offset);
  _animation->setEndValue(target);
  _animation->setDuration(ms);
  _animation->setEasingCurve(cubic ? QEasingCurve::OutCubic : QEasingCurve::OutQuad);
  _animation->start();
}

void StagePresentationView::centreNeedle(bool animated) {
  if (_cues.empty()) return;
  // The needle is 1-based: needle 3 at 120 px per card gives 240. Needle 0, on no card, rests at
  // the first one.
  const double target = std::clamp(_needle - 1, 0, cards() - 1) * _extent;
  if (std::abs(_offset - target) <= 0.5) return;
  if (animated) {
    scrollTo(target, 220, true);
  } else {
    _animation->stop();
    setOffset(target);
  }
}

// Ends a drag. If the nearest card is 2 and the offset 290 at 120 px per card, the strip glides
// back to 240 and index 2 is reported unless the needle is already 3.
void StagePresentationView::settle() {
  const int k = view_rules::stageNearestCard(_offset, _extent, cards());
  if (std::abs(_offset - k * _extent) > 0.5) scrollTo(k * _extent, 160, false);
  if (_needle != k + 1 && _actions) _actions->onCueTap(k);
}

void StagePresentationView::tapCard(int i) {
  if (_cues.empty() || i < 0 || i >= cards()) return;
  _centred = i;
  scrollTo(i * _extent, 220, true);
  // When the card is already in place scrollTo does nothing, so the change of the bright card
  // needs its own repaint.
  update();
  if (_needle != i + 1 && _actions) _actions->onCueTap(i);
}

void StagePresentationView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double extent = view_rules::stageItemExtent(height());
  // The offset is in pixels and loses its meaning when the extent changes: needle 3 rests at 240
  // with cards of 120 px but at 300 with cards of 150 px. A change of width alone needs no new
  // position.
  if (extent == _extent) return;
  _extent = extent;
  // After the frame, without animation: the needle card under the frame again.
  std::weak_ptr<bool> alive = _alive;
  QMetaObject::invokeMethod(
      this,
      [this, alive] {
        if (auto a = alive.lock(); a && *a) centreNeedle(false);
      },
      Qt::QueuedConnection);
}

void StagePresentationView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  _pressPos = event->position();
  // Drag positions are computed from this offset and the whole distance since the press, so small
  // moves do not add up rounding errors.
  _pressOffset = _offset;
}

void StagePresentationView::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressed || _cues.empty()) return;
  const double dy = event->position().y() - _pressPos.y();
  // Below the platform's drag distance the press still counts as a click.
  if (!_dragging && std::abs(dy) < QApplication::startDragDistance()) return;
  if (!_dragging) {
    _dragging = true;
    // A glide still under way would otherwise keep pulling against the pointer.
    _animation->stop();
  }
  setOffset(_pressOffset - dy);
}

void StagePresentationView::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) return;
  _pressed = false;
  if (_dragging) {
    _dragging = false;
    settle();
    return;
  }
  // A click takes the card under the pointer at release; outside the cards nothing happens.
  for (int i = 0; i < cards(); ++i) {
    if (cardSlot(i).contains(event->position())) {
      tapCard(i);
      return;
    }
  }
}

void StagePresentationView::wheelEvent(QWheelEvent* event) {
  const bool mouse = event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse &&
                     event->phase() == Qt::NoScrollPhase && event->pixelDelta().isNull();
  // Qt reports a turn towards the user as negative, so after the sign change a positive value
  // means the next card.
  const int dy = -event->angleDelta().y();
  event->accept();
  if (!mouse) {
    // A trackpad or touch scroll only moves the strip.
    if (!event->pixelDelta().isNull()) setOffset(_offset - event->pixelDelta().y());
    return;
  }
  if (dy == 0 || _cues.empty()) return;
  // Notches can arrive before render delivers the new needle, so each builds on the last one: from
  // needle 3, two single steps forward report indexes 3 and 4.
  const int c = _pendingWheel.value_or(_needle - 1);
  const int k = view_rules::stageWheelStep(c, dy > 0 ? 1 : -1, cards());
  _pendingWheel = k;
  // At the end of the list the step leads nowhere and nothing is reported.
  if (k != c && _actions) _actions->onCueTap(k);
  if (_snapScheduled) return;
  // One queued call serves a whole burst of notches. It then jumps to whatever needle is set by
  // that time, cutting short a glide that render may have started.
  _snapScheduled = true;
  std::weak_ptr<bool> alive = _alive;
  QMetaObject::invokeMethod(
      this,
      [this, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        _snapScheduled = false;
        _pendingWheel.reset();
        centreNeedle(false);
      },
      Qt::QueuedConnection);
}

void StagePresentationView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // On macOS the arrow keys carry the keypad modifier, so it is masked out before the test for no
  // modifiers.
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
      !_cues.empty()) {
    // The same as a click on the next card that way.
    const int base = std::clamp(_centred, 0, cards() - 1);
    const int next = std::clamp(base + (key == Qt::Key_Up ? -1 : 1), 0, cards() - 1);
    // A held key moves one card only. Repeats and presses at either end are still accepted, so
    // they do not travel on to the parent.
    if (next != base && !event->isAutoRepeat()) tapCard(next);
    event->accept();
    return;
  }
  event->ignore();
}

void StagePresentationView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void StagePresentationView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

// Looks up the appearance on first use and keeps it, so cards that are not painted cost no lookup.
// The reference holds until render resets the cache.
const CueAppearance& StagePresentationView::appearanceAt(int i) const {
  auto& slot = _appearance[static_cast<std::size_t>(i)];
  if (!slot) {
    const SimpleCue& cue = _cues[static_cast<std::size_t>(i)];
    slot = _appearanceOf ? _appearanceOf(cue) : CueAppearance{cueAccentColor(cue), "help_outline", ""};
  }
  return *slot;
}

void StagePresentationView::paintEvent(QPaintEvent* event) {
  if (_cues.empty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor surface = toQColor(_colors.surface);
  const QColor text = toQColor(_colors.textPrimary);
  // Skips the cards above the view: offset 600, edge space 240 and extent 120 give card 3, whose
  // top is 240 + 360 - 600 = 0. Near the start the result is negative and becomes 0.
  const int first = std::max(0, static_cast<int>(std::floor((_offset - edgeSpace()) / _extent)));
  for (int i = first; i < cards(); ++i) {
    const QRectF slot = cardSlot(i);
    // Slots run downwards in index order, so no later card can be visible.
    if (slot.top() > height()) break;
    if (!slot.intersects(event->rect())) continue;
    const CueAppearance& look = appearanceAt(i);
    const QColor accent = argb(look.color);
    const bool centred = i == _centred;
    // The act bar fills the 4 px between the slot's top and the card's box.
    if (_startsAct[static_cast<std::size_t>(i)]) {
      p.fillRect(QRectF(slot.left() + 20, slot.top(), slot.width() - 40, 4), withOpacity(argb(kGold), 0.80));
    }
    const QRectF box = slot.adjusted(6, 4, -6, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(over(withOpacity(accent, centred ? 0.18 : 0.05), surface));
    p.drawRoundedRect(box, 14, 14);

    p.save();
    // Only the number, icon and title are dimmed; the background was painted before, and restore()
    // ends the dimming before the next card.
    p.setOpacity(centred ? 1.0 : 0.55);
    const double s = view_rules::stageTitleSize(box.height());
    const QRectF numberSlot(box.left(), box.top(), 78, box.height());
    const QString number = QString::number(i + 1);
    // Shrinks until the number is at most 74 px wide in its 78 px column, or the size reaches 8.
    double numberSize = 0.8 * s;
    while (numberSize > 8 && QFontMetricsF(textFont(numberSize, QFont::Black)).horizontalAdvance(number) > 74) numberSize -= 1;
    p.setFont(textFont(numberSize, QFont::Black));
    p.setPen(accent);
    p.drawText(numberSlot, Qt::AlignCenter, number);
    const double icon = 0.6 * s;
    const QRectF iconRect(numberSlot.right() + 4, box.center().y() - icon / 2, icon, icon);
    drawIcon(p, iconRect, QString::fromStdString(look.icon), accent);
    const QRectF titleRect(iconRect.right() + 14, box.top(), std::max(0.0, box.right() - 16 - iconRect.right() - 14),
                           box.height());
    const QString title = _cues[static_cast<std::size_t>(i)].title().empty()
                              ? QString::fromUtf8("—")
                              : plain(_cues[static_cast<std::size_t>(i)].title());
    const int weight = centred ? QFont::Black : QFont::Bold;
    // With s = 40 the title steps down from 40 to 24 at the lowest; if it is still too wide there,
    // elidedText cuts it.
    double size = s;
    // Shrink to a readable floor before cutting the line.
    while (size > 0.6 * s && QFontMetricsF(textFont(size, weight)).horizontalAdvance(title) > titleRect.width()) size -= 1;
    const QFont font = textFont(size, weight);
    p.setFont(font);
    p.setPen(text);
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(title, Qt::ElideRight, titleRect.width()));
    p.restore();
  }
  // The frame stands still and lets every touch through (it is only painted).
  p.setPen(QPen(argb(kNeedle), 3));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frameRect(), 16, 16);
  if (hasFocus()) paintFocusRing(p, frameRect().adjusted(-6, -6, 6, 6), 20);
}

}  // namespace corvane
