#pragma once

#include <QAbstractItemDelegate>
#include <QRectF>

namespace corvane {

class CueListModel;

// Where the parts of one list row lie, in the coordinates of the row's rectangle; the view
// hit-tests clicks with the same rectangles the delegate paints.
struct CueRowParts {
  QRectF card;
  QRectF fill;  // the progress fill's full extent
  QRectF number;
  QRectF lock, shield, warning;
  QRectF separator;
  QRectF icon;
  QRectF texts;
  QRectF countdown;
  QRectF automation;
  QRectF handle;
  QRectF menu;
};

struct DividerRowParts {
  QRectF pill;
  QRectF icon;
  QRectF name;
  QRectF edit;    // empty while the screen is locked
  QRectF remove;  // empty while the screen is locked
  QRectF handle;  // empty while the screen is locked
  QRectF leftLine, rightLine;
};

// Paints the rows of a CueListModel: cue rows and act divider rows, each with its marks,
// progress fill and countdown badge. Stateless: everything comes from the model.
class CueListDelegate final : public QAbstractItemDelegate {
 public:
  explicit CueListDelegate(const CueListModel& model, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static int rowHeight(bool isDivider, bool landscape);
  CueRowParts cueParts(const QRectF& row, int index) const;
  DividerRowParts dividerParts(const QRectF& row, int index) const;

 private:
  void paintCue(QPainter& p, const QRectF& row, int index) const;
  void paintDivider(QPainter& p, const QRectF& row, int index) const;

  const CueListModel& _model;
};

}  // namespace corvane
