#pragma once

#include <QAbstractItemDelegate>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/home/home_appearance.h"
#include "app/models/simple_cue.h"
#include "app/shell/app_theme.h"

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
// progress fill and countdown badge. Everything comes from the model. The costly part of a
// cue row (texts, icons, badges) is kept drawn for the rows last painted, so a needle move or
// a progress tick repaints its row from the card, the fill, the outline and the number, and
// draws the texts only when they changed.
class CueListDelegate final : public QAbstractItemDelegate {
 public:
  explicit CueListDelegate(const CueListModel& model, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static int rowHeight(bool isDivider, bool landscape);
  CueRowParts cueParts(const QRectF& row, int index) const;
  DividerRowParts dividerParts(const QRectF& row, int index) const;

 private:
  // Rows whose contents are kept drawn: a few screens' worth.
  static constexpr std::size_t kContentCacheRows = 16;

  // Everything the cached contents of a cue row depend on.
  struct ContentKey {
    std::optional<SimpleCue> cue;
    CueAppearance look;
    bool landscape = false;
    bool locked = false;
    bool pairedWithPrevious = false;
    bool pairedWithNext = false;
    std::optional<int> countdown;
    QSize size;
    double ratio = 1.0;
    Argb text = 0;
    bool operator==(const ContentKey& o) const {
      return cue == o.cue && look == o.look && landscape == o.landscape && locked == o.locked &&
             pairedWithPrevious == o.pairedWithPrevious && pairedWithNext == o.pairedWithNext &&
             countdown == o.countdown && size == o.size && ratio == o.ratio && text == o.text;
    }
  };
  struct CachedContent {
    ContentKey key;
    QPixmap pixmap;
    std::uint64_t used = 0;
  };

  void paintCue(QPainter& p, const QRectF& row, int index) const;
  void paintCachedContent(QPainter& p, const QRectF& row, int index, const CueRowParts& parts,
                          const CueAppearance& look) const;
  void paintContent(QPainter& p, const QRectF& row, int index, const CueRowParts& parts,
                    const CueAppearance& look) const;
  // A drawing of the row's size that many rows share (a card's background, an outline), made
  // once by `draw` in the row's coordinates.
  const QPixmap& sharedLayer(const QString& key, const QRectF& row, double ratio,
                             const std::function<void(QPainter&)>& draw) const;
  void paintDivider(QPainter& p, const QRectF& row, int index) const;

  const CueListModel& _model;
  mutable std::unordered_map<std::string, CachedContent> _content;
  mutable std::uint64_t _contentClock = 0;
  struct SharedLayer {
    QPixmap pixmap;
    std::uint64_t used = 0;
  };
  static constexpr std::size_t kSharedLayers = 12;
  mutable std::map<QString, SharedLayer> _layers;
};

}  // namespace corvane
