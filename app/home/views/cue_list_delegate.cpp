/*
 * Lays out and paints cue rows and divider rows from the model's current state. One set of
 * geometry functions yields the rectangles that painting uses. A cue row is built in layers:
 * background, progress fill, outline, number, then texts and icons on top. Backgrounds, outlines
 * and whole divider rows come from a map of pictures keyed by a descriptive string; texts and
 * icons come from a second cache keyed by cue id. Both caches share one clock for eviction, and a
 * picture is redrawn only when its key differs, so whatever a drawing routine reads has to be part
 * of its key.
 */
#include "app/home/views/cue_list_delegate.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPixmap>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/home/views/cue_list_model.h"
#include "app/home/views/cue_view_style.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {
namespace {

using namespace cue_style;

constexpr double kSide = 8;     // card inset from the list's edges
constexpr double kGap = 3;      // above and below a card that is not paired
constexpr double kRadius = 14;
// Edge of the square hit areas for menu, handle, edit and remove. It has to stay below the
// smallest row height, 56, for the squares to fit.
constexpr double kTouch = 44;

// A transparent picture of one row, drawn by `draw` in the row's own coordinates.
QPixmap rowPixmap(const QRectF& row, double ratio, const std::function<void(QPainter&)>& draw) {
  // Rounding up keeps a fractional last pixel: 401 units at ratio 1.5 give 602 pixels. The minimum
  // of 1 avoids a null pixmap, on which a QPainter cannot start.
  QPixmap pixmap(QSize(std::max(1, static_cast<int>(std::ceil(row.width() * ratio))),
                       std::max(1, static_cast<int>(std::ceil(row.height() * ratio)))));
  // Set before the painter opens, so that `draw` works in logical units. The fill is needed
  // because a new pixmap's contents are undefined.
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is returned.
    QPainter q(&pixmap);
    q.setRenderHint(QPainter::Antialiasing);
    // Moves the row's corner to the pixmap's origin: a row at y 740 is drawn at 0. The picture
    // therefore stays usable after the row scrolls elsewhere.
    q.translate(-row.topLeft());
    draw(q);
  }
  return pixmap;
}

// Makes room in a drawing cache: the entry painted longest ago goes.
template <typename Cache>
void eraseLeastUsed(Cache& cache) {
  // A linear scan is enough for caches of 16 and 12 entries. With an empty cache `oldest` equals
  // end() and nothing is erased.
  auto oldest = cache.begin();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->second.used < oldest->second.used) oldest = it;
  }
  if (oldest != cache.end()) cache.erase(oldest);
}

}  // namespace

// The model is kept by reference, so it must outlive the delegate.
CueListDelegate::CueListDelegate(const CueListModel& model, QObject* parent)
    : QAbstractItemDelegate(parent), _model(model) {}

int CueListDelegate::rowHeight(bool isDivider, bool landscape) {
  if (isDivider) return 56;
  return landscape ? 86 : 74;
}

// The bounds test comes first so that cueAt is not called for a row past the end; such a row gets
// a cue row's height.
QSize CueListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool divider = index.row() < _model.rows() && _model.cueAt(index.row()).type() == CueType::actDivider;
  return QSize(option.rect.width(), rowHeight(divider, _model.isLandscape()));
}

// Works inward from both sides: `x` advances from the left, `right` retreats from the right, and
// the texts get what remains between them. Parts that do not apply keep their default empty
// rectangle, which paintContent reads as "do not draw".
CueRowParts CueListDelegate::cueParts(const QRectF& row, int index) const {
  const SimpleCue& cue = _model.cueAt(index);
  const auto marks = _model.marksAt(index);
  const bool land = _model.isLandscape();
  CueRowParts p;
  // The gap is dropped on a paired side so that the two cards touch. In a 74-high row a lone card
  // is 68 high; one paired with the next row is 71 high and reaches the row's bottom.
  p.card = QRectF(row.left() + kSide, row.top() + (marks.pairedWithPrevious ? 0 : kGap), row.width() - 2 * kSide,
                  row.height() - (marks.pairedWithPrevious ? 0 : kGap) - (marks.pairedWithNext ? 0 : kGap));
  const QRectF& c = p.card;
  // Starts 80 units inside the card, beyond the number. A row 400 wide at x 0 has its card from 8
  // to 392 and a fill from 88 to 392, 304 wide.
  p.fill = QRectF(row.left() + 88, c.top(), std::max(0.0, c.right() - row.left() - 88), c.height());
  const double mid = c.center().y();
  p.number = QRectF(c.left(), c.top(), 58, c.height());
  double x = p.number.right();
  // Marks that are on are packed without holes, so a lone warning takes the first slot, not the
  // third.
  const auto mark = [&](bool on, QRectF& r) {
    if (!on) return;
    r = QRectF(x, mid - 11, 22, 22);
    x += 22;
  };
  mark(cue.isLocked(), p.lock);
  mark(cue.protectUntilFinished(), p.shield);
  mark(cue.hasError(), p.warning);
  // One mark's room is always kept, so the kind icons of plain and marked rows line up.
  x = std::max(x, p.number.right() + 22);
  const double sepH = land ? 40 : 32;
  p.separator = QRectF(x + 6, mid - sepH / 2, 1, sepH);
  x += 14;
  const double iconSize = land ? 28 : 24;
  p.icon = QRectF(x, mid - iconSize / 2, iconSize, iconSize);
  x += iconSize + 10;

  // In a row 400 wide the menu spans 344 to 388 and the handle 300 to 344, leaving the texts to
  // end at 296, or at 258 when the automation mark is present.
  double right = c.right() - 4;
  p.menu = QRectF(right - kTouch, mid - kTouch / 2, kTouch, kTouch);
  right -= kTouch;
  p.handle = QRectF(right - kTouch, mid - kTouch / 2, kTouch, kTouch);
  right -= kTouch + 4;
  if (cue.loop() || cue.triggerNextInstant() || cue.triggerNext()) {
    p.automation = QRectF(right - 34, c.top() + 4, 34, c.height() - 8);
    right -= 38;
  }
  if (view_rules::showsCountdown(_model.countdownAt(index))) {
    const double textSize = land ? 20 : 11;
    const QFontMetricsF fm(textFont(textSize, QFont::Bold));
    // Icon, spacing, text and padding: a 14-wide text in portrait gives 12 + 6 + 14 + 16 = 48. The
    // font and the "number plus s" form measured here have to match what paintContent draws, or
    // the text will not fit its badge.
    const double w = (land ? 18 : 12) + 6 + fm.horizontalAdvance(QString::number(*_model.countdownAt(index)) + "s") + 16;
    const double h = land ? 32 : 22;
    p.countdown = QRectF(right - w, mid - h / 2, w, h);
    right -= w + 6;
  }
  p.texts = QRectF(x, c.top() + 6, std::max(0.0, right - x), c.height() - 12);
  return p;
}

// Centres the pill in the lane between the left inset and the handle. A locked screen has no
// handle or buttons, so the lane then runs to the right inset and the name may be wider.
DividerRowParts CueListDelegate::dividerParts(const QRectF& row, int index) const {
  const SimpleCue& cue = _model.cueAt(index);
  const bool locked = _model.screenLocked();
  DividerRowParts p;
  const QString name = plain(view_rules::dividerRowName(cue));
  const QFontMetricsF fm(textFont(16, QFont::Bold));
  const double mid = row.center().y();
  const double right = row.right() - kSide;
  double available = right - (row.left() + kSide) - (locked ? 0 : kTouch) - 60;
  const double buttons = locked ? 0 : 2 * kTouch;
  // Unlocked and 400 wide, `available` is 280 and the name is capped at 280 - 20 - 12 - 24 - 88 =
  // 136, making the pill 276 wide in a lane of 340. The 2 extra units are slack against eliding a
  // name that just fits. The floor of 40 can make the pill wider than the lane in a very narrow
  // row.
  const double nameW = std::min(fm.horizontalAdvance(name) + 2, std::max(40.0, available - 20 - 12 - 24 - buttons));
  const double pillW = 12 + 20 + 8 + nameW + 12 + buttons;
  const double pillH = 40;
  if (!locked) p.handle = QRectF(right - kTouch, mid - kTouch / 2, kTouch, kTouch);
  const double laneRight = locked ? right : p.handle.left();
  const double laneLeft = row.left() + kSide;
  const double pillLeft = laneLeft + (laneRight - laneLeft - pillW) / 2;
  p.pill = QRectF(pillLeft, mid - pillH / 2, pillW, pillH);
  p.icon = QRectF(pillLeft + 12, mid - 10, 20, 20);
  p.name = QRectF(p.icon.right() + 8, p.pill.top(), nameW, pillH);
  if (!locked) {
    p.edit = QRectF(p.name.right() + 6, mid - kTouch / 2, kTouch, kTouch);
    p.remove = QRectF(p.edit.right(), mid - kTouch / 2, kTouch, kTouch);
  }
  // Both lines stop 8 units short of the pill and shrink to zero width when the pill leaves no
  // room.
  p.leftLine = QRectF(laneLeft + 4, mid - 0.5, std::max(0.0, p.pill.left() - 8 - laneLeft - 4), 1);
  p.rightLine = QRectF(p.pill.right() + 8, mid - 0.5, std::max(0.0, laneRight - 4 - p.pill.right() - 8), 1);
  return p;
}

void CueListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= _model.rows()) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (_model.cueAt(index.row()).type() == CueType::actDivider) {
    // A divider row changes only with its name, the lock and its size: drawn once.
    const QRectF row = option.rect;
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Without a row index in the key, equal dividers share one picture. The title goes last
    // because chained arg() calls would otherwise replace a "%1" typed in it.
    const QString key = QString("divider|%1x%2@%3|%4|%5")
                            .arg(row.width())
                            .arg(row.height())
                            .arg(ratio)
                            .arg(_model.screenLocked() ? 'l' : '-')
                            .arg(QString::fromStdString(_model.cueAt(index.row()).title()));
    const int at = index.row();
    painter->drawPixmap(row.topLeft(), sharedLayer(key, row, ratio, [&](QPainter& q) { paintDivider(q, row, at); }));
  } else {
    paintCue(*painter, option.rect, index.row());
  }
  painter->restore();
}

void CueListDelegate::paintCue(QPainter& p, const QRectF& row, int index) const {
  const SimpleCue& cue = _model.cueAt(index);
  const CueAppearance& look = _model.appearanceAt(index);
  const auto marks = _model.marksAt(index);
  const bool land = _model.isLandscape();
  const CueRowParts parts = cueParts(row, index);
  const QColor surface = toQColor(_model.colors().surface);
  const QColor text = toQColor(_model.colors().textPrimary);
  const QColor accent = argb(look.color);

  // Card: background, progress fill behind the content, outline. The background and the
  // outline are shared drawings (many rows look alike); only the fill is drawn each time.
  const QColor background = cue.hasError() ? over(argb(kErrorCard), surface) : over(withOpacity(accent, 0.08), surface);
  QPen outline;
  // The needle takes precedence over the lock: a locked cue under the needle gets the needle's
  // outline and shows its lock only through the icon.
  if (marks.highlighted()) {
    outline = QPen(argb(kNeedle), 4);
  } else if (cue.isLocked()) {
    outline = QPen(argb(0x80FF5252), 2);
  } else {
    outline = QPen(withOpacity(accent, 0.30), 1);
  }
  const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QRectF card = parts.card;
  const bool openTop = marks.pairedWithPrevious;
  const bool openBottom = marks.pairedWithNext;
  // Card offsets are relative to the row, so scrolling does not change the key. An unpaired row of
  // 400 by 74 at ratio 1 gives "400x74@1|8,3,384,68|--".
  const QString geometry = QString("%1x%2@%3|%4,%5,%6,%7|%8%9")
                               .arg(row.width())
                               .arg(row.height())
                               .arg(ratio)
                               .arg(card.left() - row.left())
                               .arg(card.top() - row.top())
                               .arg(card.width())
                               .arg(card.height())
                               .arg(openTop ? 't' : '-')
                               .arg(openBottom ? 'b' : '-');
  // The "card|" prefix keeps backgrounds apart from outlines and dividers, which live in the same
  // map.
  p.drawPixmap(row.topLeft(), sharedLayer("card|" + geometry + "|" + background.name(QColor::HexArgb), row, ratio,
                                          [&](QPainter& q) {
                                            q.fillPath(roundedPath(card, kRadius, !openTop, !openBottom), background);
                                          }));
  if (const auto progress = _model.progressAt(index)) {
    const double share = view_rules::progressFillFraction(*progress);
    if (share > 0) {
      const QRectF fill(parts.fill.left(), parts.fill.top(), parts.fill.width() * share, parts.fill.height());
      // Clear of the rounded corners a plain rectangle is the same as the clipped one.
      const bool clearOfCorners = fill.right() <= card.right() - kRadius;
      if (clearOfCorners) {
        p.fillRect(fill, QColor(255, 255, 255, 31));
      } else {
        // The saved state keeps the clip from cutting the outline and contents painted afterwards.
        p.save();
        p.setClipPath(roundedPath(card, kRadius, !openTop, !openBottom));
        p.fillRect(fill, QColor(255, 255, 255, 31));
        p.restore();
      }
    }
  }
  const QString pen = QString("%1/%2").arg(outline.color().name(QColor::HexArgb)).arg(outline.widthF());
  p.drawPixmap(row.topLeft(), sharedLayer("outline|" + geometry + "|" + pen, row, ratio, [&](QPainter& q) {
    q.setBrush(Qt::NoBrush);
    if (openTop || openBottom) {
      // The two rows of a stop-and-play pair share one outline: no edge where they meet.
      const QRectF r = card.adjusted(1, openTop ? -2 : 1, -1, openBottom ? 2 : -1);
      QPainterPath edge;
      // Runs up the left side, over the top and down the right, and is left unclosed so that the
      // bottom has no edge. Qt measures angles counter-clockwise, hence the negative sweeps for
      // clockwise corners; the other branch mirrors this with positive ones.
      if (openBottom) {
        edge.moveTo(r.left(), r.bottom());
        edge.lineTo(r.left(), r.top() + kRadius);
        edge.arcTo(QRectF(r.left(), r.top(), 2 * kRadius, 2 * kRadius), 180, -90);
        edge.lineTo(r.right() - kRadius, r.top());
        edge.arcTo(QRectF(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius), 90, -90);
        edge.lineTo(r.right(), r.bottom());
      } else {
        edge.moveTo(r.left(), r.top());
        edge.lineTo(r.left(), r.bottom() - kRadius);
        edge.arcTo(QRectF(r.left(), r.bottom() - 2 * kRadius, 2 * kRadius, 2 * kRadius), 180, 90);
        edge.lineTo(r.right() - kRadius, r.bottom());
        edge.arcTo(QRectF(r.right() - 2 * kRadius, r.bottom() - 2 * kRadius, 2 * kRadius, 2 * kRadius), 270, 90);
        edge.lineTo(r.right(), r.top());
      }
      strokeAsFill(q, edge, outline);
    } else {
      // Insetting by half the pen width keeps the stroke inside the card: 2 units for the needle's
      // pen of 4, 0.5 for the plain pen of 1.
      const double half = outline.widthF() / 2;
      strokeAsFill(q, roundedPath(card.adjusted(half, half, -half, -half), kRadius, true, true), outline);
    }
  }));

  // The number carries the needle's colour, so it is drawn here; the rest of the row comes
  // from the content cache.
  p.setFont(textFont(land ? 26 : 22, QFont::Black));
  p.setPen(marks.highlighted() ? argb(kNeedle) : withOpacity(text, 0.40));
  p.drawText(parts.number, Qt::AlignCenter, QString::number(_model.displayNumberAt(index)));
  paintCachedContent(p, row, index, parts, look);
}

// Keeps one picture per cue id and redraws it when any field of the key differs. The row index is
// not compared, so a cue moved within the list can keep its picture.
void CueListDelegate::paintCachedContent(QPainter& p, const QRectF& row, int index, const CueRowParts& parts,
                                         const CueAppearance& look) const {
  const SimpleCue& cue = _model.cueAt(index);
  const auto marks = _model.marksAt(index);
  ContentKey key;
  // The key holds its own copy of the cue, so a later edit in the model shows up as a difference.
  key.cue = cue;
  key.look = look;
  key.landscape = _model.isLandscape();
  key.locked = _model.screenLocked();
  key.pairedWithPrevious = marks.pairedWithPrevious;
  key.pairedWithNext = marks.pairedWithNext;
  key.countdown = _model.countdownAt(index);
  key.size = row.size().toSize();
  key.ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  key.text = _model.colors().textPrimary;
  const std::string& id = cue.id();
  auto it = _content.find(id);
  if (it == _content.end() || !(it->second.key == key)) {
    if (it == _content.end()) {
      // Evicts before inserting: a new entry starts with `used` at 0 and would itself be chosen as
      // the oldest.
      if (_content.size() >= kContentCacheRows) eraseLeastUsed(_content);
      it = _content.emplace(id, CachedContent{}).first;
    }
    it->second.pixmap = rowPixmap(row, key.ratio, [&](QPainter& q) { paintContent(q, row, index, parts, look); });
    it->second.key = std::move(key);
  }
  // Stamped on hits as well as redraws, so eviction follows the last painting, not the creation.
  it->second.used = ++_contentClock;
  p.drawPixmap(row.topLeft(), it->second.pixmap);
}

// `draw` runs only when the key is missing, so the key must describe everything it draws. The
// returned reference lasts until its entry is evicted, which a later call with a new key may do;
// callers use it at once.
const QPixmap& CueListDelegate::sharedLayer(const QString& key, const QRectF& row, double ratio,
                                            const std::function<void(QPainter&)>& draw) const {
  auto it = _layers.find(key);
  if (it == _layers.end()) {
    if (_layers.size() >= kSharedLayers) eraseLeastUsed(_layers);
    it = _layers.emplace(key, SharedLayer{rowPixmap(row, ratio, draw), 0}).first;
  }
  it->second.used = ++_contentClock;
  return it->second.pixmap;
}

// Draws onto a transparent picture that is reused later, so a new input read here also needs a
// field in ContentKey. The row rectangle is unnamed because `parts` already carries the positions.
void CueListDelegate::paintContent(QPainter& p, const QRectF&, int index, const CueRowParts& parts,
                                   const CueAppearance& look) const {
  const SimpleCue& cue = _model.cueAt(index);
  const bool land = _model.isLandscape();
  const bool locked = _model.screenLocked();
  const QColor text = toQColor(_model.colors().textPrimary);
  const QColor accent = argb(look.color);
  // Marks, separator, kind icon.
  if (!parts.lock.isEmpty()) drawIcon(p, parts.lock, "lock", argb(kRedAccent));
  if (!parts.shield.isEmpty()) drawIcon(p, parts.shield, "shield", argb(kAmberAccent));
  if (!parts.warning.isEmpty()) drawIcon(p, parts.warning, "warning_amber_rounded", argb(kWarningMark));
  p.fillRect(parts.separator, QColor(255, 255, 255, 26));
  drawIcon(p, parts.icon, QString::fromStdString(look.icon), accent);

  // Title above the appearance text.
  const QFont titleFont = textFont(land ? 18 : 16, QFont::DemiBold);
  const QFont subFont = textFont(land ? 13 : 12);
  const QString title = plain(cue.title());
  const QString subtitle = plain(look.text);
  const QFontMetricsF tfm(titleFont);
  const QFontMetricsF sfm(subFont);
  const double room = parts.texts.height();
  // Two lines each where they fit; the title keeps its second line first.
  const int titleLines = tfm.horizontalAdvance(title) > parts.texts.width() && room >= 2 * tfm.lineSpacing() + sfm.lineSpacing() ? 2 : 1;
  const int subLines = room >= titleLines * tfm.lineSpacing() + 2 * sfm.lineSpacing() ? 2 : 1;
  const double block = titleLines * tfm.lineSpacing() + subLines * sfm.lineSpacing();
  QRectF area = parts.texts;
  area.setTop(parts.texts.top() + std::max(0.0, (room - block) / 2));
  const double used = drawWrapped(p, area, title, titleFont, text, titleLines);
  // The subtitle starts below the height the title really took, as returned by drawWrapped.
  area.setTop(area.top() + used);
  drawWrapped(p, area, subtitle, subFont, withOpacity(text, 0.60), subLines);

  // Countdown badge.
  if (!parts.countdown.isEmpty()) {
    const QRectF b = parts.countdown;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(argb(kOrange), 0.18));
    p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
    const double iconSize = land ? 18 : 12;
    drawIcon(p, QRectF(b.left() + 8, b.center().y() - iconSize / 2, iconSize, iconSize), "hourglass_top_rounded",
                      argb(kOrange));
    p.setFont(textFont(land ? 20 : 11, QFont::Bold));
    p.setPen(argb(kOrange));
    // In a 48-wide portrait badge the text starts 24 units in and has 20 units of width, leaving 4
    // at the right end.
    p.drawText(QRectF(b.left() + 8 + iconSize + 4, b.top(), b.width() - iconSize - 16, b.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(view_rules::countdownText(*_model.countdownAt(index))));
  }

  // Automation mark: loop, instant next or next at the end.
  if (!parts.automation.isEmpty()) {
    const QRectF a = parts.automation;
    const QRectF top(a.center().x() - 15, a.center().y() - 15, 30, 30);
    // The flags share one slot, so order decides: loop hides the other two, and an instant next
    // hides a next at the end.
    if (cue.loop()) {
      drawIcon(p, top, "loop", argb(kTealAccent));
    } else {
      const bool instant = cue.triggerNextInstant();
      const QColor colour = argb(instant ? kOrangeAccent : kGreenAccent);
      const QRectF up(a.center().x() - 12, a.top(), 24, 24);
      drawIcon(p, up, instant ? "bolt" : "skip_next_rounded", colour);
      // Overlaps the upper icon's box by 4 units so that the two read as one mark.
      drawIcon(p, QRectF(a.center().x() - 10, up.bottom() - 4, 20, 20), "arrow_downward", withOpacity(colour, 0.9));
    }
  }

  // Handle and menu button.
  const double controlIcon = land ? 30 : 24;
  const auto centred = [&](const QRectF& r) {
    return QRectF(r.center().x() - controlIcon / 2, r.center().y() - controlIcon / 2, controlIcon, controlIcon);
  };
  // Locking only dims these two controls, whereas a divider row loses its controls altogether.
  drawIcon(p, centred(parts.handle), "reorder", withOpacity(text, locked ? 0.15 : 0.50));
  drawIcon(p, centred(parts.menu), "more_vert", withOpacity(text, locked ? 0.15 : 0.50));
}

// Runs inside sharedLayer, so it is called once per distinct key and not on each repaint.
void CueListDelegate::paintDivider(QPainter& p, const QRectF& row, int index) const {
  const DividerRowParts parts = dividerParts(row, index);
  const QColor gold = argb(kGold);
  p.fillRect(parts.leftLine, withOpacity(gold, 0.35));
  p.fillRect(parts.rightLine, withOpacity(gold, 0.35));
  {
    QPainterPath pill;
    // A radius of half the height turns the ends into semicircles.
    pill.addRoundedRect(parts.pill, parts.pill.height() / 2, parts.pill.height() / 2);
    p.fillPath(pill, withOpacity(gold, 0.10));
    strokeAsFill(p, pill, QPen(withOpacity(gold, 0.40), 1));
  }
  drawIcon(p, parts.icon, "theater_comedy", gold);
  p.setFont(textFont(16, QFont::Bold));
  p.setPen(gold);
  const QString name = plain(view_rules::dividerRowName(_model.cueAt(index)));
  // A name wider than the cap set in dividerParts ends in an ellipsis here.
  p.drawText(parts.name, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(p.font()).elidedText(name, Qt::ElideRight, parts.name.width()));
  const auto icon20 = [](const QRectF& r) { return QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20); };
  // These rectangles are empty on a locked screen, so the lock needs no separate test.
  if (!parts.edit.isEmpty()) drawIcon(p, icon20(parts.edit), "edit", gold);
  if (!parts.remove.isEmpty()) drawIcon(p, icon20(parts.remove), "close", gold);
  if (!parts.handle.isEmpty()) drawIcon(p, icon20(parts.handle), "drag_handle", withOpacity(gold, 0.40));
}

}  // namespace corvane
