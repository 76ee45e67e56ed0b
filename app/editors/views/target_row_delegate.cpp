/*
 * Draws a checkable two-line list row and turns clicks and keys into changes of its check state.
 * That state lives in the model alone: paint reads Qt::CheckStateRole, and toggle reads it and
 * writes the opposite back through setData, so the delegate keeps nothing per row. Painting goes
 * from back to front: hover tint, focus ring, box, tick, texts. sizeHint and paint have to use the
 * same fonts and gaps, because paint centres a text block that sizeHint made room for.
 */
#include "app/editors/views/target_row_delegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvane {
namespace {

constexpr int kBox = 18;
constexpr int kBoxLeft = 10;
constexpr int kTextGap = 12;
constexpr int kPadding = 6;
constexpr int kLineGap = 2;

// The colours come from the theme's palette, which the list carries.
QColor dimmed(const QStyleOptionViewItem& option) { return option.palette.color(QPalette::PlaceholderText); }

// A font sized in pixels reports a point size of -1, so it gets a fixed 9 points here; a 10 point
// base gives 8.5.
QFont kindFont(const QFont& base) {
  QFont f = base;
  f.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 9);
  return f;
}

// A partly checked row counts as not checked and becomes checked. The result is setData's, so when
// the model refuses the change the event is reported as not handled.
bool toggle(QAbstractItemModel* model, const QModelIndex& index) {
  const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace

QRect TargetRowDelegate::checkBoxRect(const QRect& row) {
  return QRect(row.left() + kBoxLeft, row.top() + (row.height() - kBox) / 2, kBox, kBox);
}

// QRect::right() is the last pixel inside the box, hence the + 1. In a row starting at 0 the box
// covers 10 to 27 and the text starts at 28 + 12 = 40.
int TargetRowDelegate::textLeft(const QRect& row) { return checkBoxRect(row).right() + 1 + kTextGap; }

QSize TargetRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // With text heights of 16 and 14 this is 16 + 2 + 14 = 32, and the row becomes 32 + 12 = 44
  // high. kBox is the lower limit for very small fonts.
  const int lines = option.fontMetrics.height() + kLineGap + QFontMetrics(kindFont(option.font)).height();
  // No width of its own: the row takes the list's, and long titles are cut with an ellipsis.
  return QSize(0, std::max(kBox, lines) + 2 * kPadding);
}

void TargetRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The view paints its other rows with the same painter, so pen, brush, font and render hint are
  // put back at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  if (option.state & QStyle::State_MouseOver) {
    QColor hover = option.palette.color(QPalette::Text);
    hover.setAlpha(14);
    painter->fillRect(row, hover);
  }
  if (option.state & QStyle::State_HasFocus) {
    // The keyboard's place in the list: Space toggles this row.
    QColor ring = _accent;
    ring.setAlpha(170);
    painter->setPen(QPen(ring, 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 6, 6);
  }

  const bool chosen = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  // Moved in by half a pixel, so that the thin outline runs through pixel centres and stays sharp;
  // the 18 wide box is drawn 17 wide.
  const QRectF box = QRectF(checkBoxRect(row)).adjusted(0.5, 0.5, -0.5, -0.5);
  painter->setPen(QPen(chosen ? _accent : dimmed(option), 1.2));
  painter->setBrush(chosen ? QBrush(_accent) : QBrush(Qt::NoBrush));
  painter->drawRoundedRect(box, 3, 3);
  if (chosen) {
    QPainterPath tick;
    // The tick is given in fractions of the box, so it follows kBox. y grows downwards: the line
    // dips to 0.72 and then rises to 0.30.
    tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
    tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    painter->setPen(QPen(option.palette.color(QPalette::Window), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
  }

  const int left = textLeft(row);
  // A list narrower than the text column's left edge gives 0 here, not a negative width.
  const int width = std::max(0, row.right() - kPadding - left);
  const QFontMetrics titleMetrics(option.font);
  const QFont small = kindFont(option.font);
  const QFontMetrics kindMetrics(small);
  const int block = titleMetrics.height() + kLineGap + kindMetrics.height();
  const int top = row.top() + (row.height() - block) / 2;
  painter->setFont(option.font);
  painter->setPen(chosen ? option.palette.color(QPalette::Text) : dimmed(option));
  painter->drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
  painter->setFont(small);
  painter->setPen(dimmed(option));
  painter->drawText(QRect(left, top + titleMetrics.height() + kLineGap, width, kindMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    kindMetrics.elidedText(index.data(kKindRole).toString(), Qt::ElideRight, width));
  painter->restore();
}

// Replaces the base class's handling without calling it, so the style's own check box area plays
// no part. True tells the view that the event is used up; false leaves it to the view.
bool TargetRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  const Qt::ItemFlags flags = model->flags(index);
  if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled)) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a double click as this event, so it is treated like a press.
    case QEvent::MouseButtonDblClick:
    {
      // Taken, so that only a release toggles: one click, one change.
      auto* mouse = static_cast<QMouseEvent*>(event);
      return mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Letting go outside the row, or with another button, changes nothing.
      if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
      return toggle(model, index);
    }
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Other keys are passed back, so the arrows still move through the list.
      if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
      return toggle(model, index);
    }
    default:
      return false;
  }
}

}  // namespace corvane
