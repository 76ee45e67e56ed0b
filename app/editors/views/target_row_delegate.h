#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace corvane {

// Paints one target row of a command editor: a check box in the kind's colour at the left,
// then the numbered title (white when chosen, dimmed when not) over the kind's name. The
// check box lies in its own column, so it never covers the row's number, and a click
// anywhere on the row or Space on the current row toggles it.
class TargetRowDelegate final : public QStyledItemDelegate {
 public:
  // The data role of the kind's name, the second line.
  static constexpr int kKindRole = Qt::UserRole + 1;

  using QStyledItemDelegate::QStyledItemDelegate;
  void setAccent(const QColor& accent) { _accent = accent; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  // Where the check box and the text column lie in a row of `row` (for tests and painting).
  static QRect checkBoxRect(const QRect& row);
  static int textLeft(const QRect& row);

 private:
  QColor _accent{0x48, 0xac, 0xc0};
};

}  // namespace corvane
