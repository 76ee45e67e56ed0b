// The grid's painting: act headers, tiles with their marks, progress, status chip and
// buttons, and the key tile's focus ring.
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/home/views/cue_grid_view.h"
#include "app/home/views/cue_view_style.h"
#include "app/home/views/keyboard_focus.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

using namespace cue_style;

// Draws what meets the exposed area, with the focus ring last so that no neighbouring tile covers
// it. The ring depends on the focus of the grid itself, which is why the focus events repaint the
// canvas.
void CueGridView::paintCanvas(QPainter& p, const QRect& exposed) const {
  for (const Placed& h : _headers) {
    if (h.rect.intersects(exposed)) paintHeader(p, h.row, h.rect);
  }
  for (const Placed& t : _tiles) {
    if (t.rect.adjusted(-2, -2, 2, 2).intersects(exposed)) paintTile(p, t.row, t.rect);
  }
  const QRectF key = tileRect(_keyRow);
  if (hasFocus() && !key.isEmpty()) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintFocusRing(p, key.adjusted(-3, -3, 3, 3), 16);
    p.restore();
  }
}

// Draws a centred pill with the act's name and a thin rule on either side. The pill's width
// follows the name, and the rules take what is left.
void CueGridView::paintHeader(QPainter& p, int row, const QRectF& r) const {
  const QColor gold = argb(kGold);
  const bool needle = row + 1 == _model.needle();
  const QString name = plain(_model.texts() ? view_rules::panelActName(_model.cueAt(row), *_model.texts())
                                            : _model.cueAt(row).title());
  const QFont font = textFont(_layout.compact ? 13 : 16, QFont::Black);
  const QFontMetricsF fm(font);
  const double icon = _layout.compact ? 16 : 20;
  // The name may take at most 60 percent of the width and is shortened with an ellipsis beyond
  // that. The extra 2 keeps a name that just fits from being shortened through rounding.
  const double textW = std::min(fm.horizontalAdvance(name) + 2, r.width() * 0.6);
  const double pillH = r.height() - 10;
  // For a name measuring 200 in a large header, this is 14 + 20 + 8 + 202 + 14 = 258. In a width
  // of 1000 the pill then starts at 371, and the left rule runs from 12 to 361.
  const double pillW = 14 + icon + 8 + textW + 14;
  const QRectF pill(r.center().x() - pillW / 2, r.center().y() - pillH / 2, pillW, pillH);
  p.fillRect(QRectF(r.left() + 12, r.center().y() - 0.5, std::max(0.0, pill.left() - 10 - r.left() - 12), 1),
             withOpacity(gold, 0.40));
  p.fillRect(QRectF(pill.right() + 10, r.center().y() - 0.5, std::max(0.0, r.right() - 12 - pill.right() - 10), 1),
             withOpacity(gold, 0.40));
  if (needle) {
    p.setPen(QPen(argb(kNeedle), 3));
    p.setBrush(withOpacity(argb(kNeedle), 0.20));
  } else {
    p.setPen(QPen(withOpacity(gold, 0.45), 1));
    p.setBrush(withOpacity(gold, 0.12));
  }
  p.drawRoundedRect(pill, pillH / 2, pillH / 2);
  drawIcon(p, QRectF(pill.left() + 14, pill.center().y() - icon / 2, icon, icon), "theater_comedy", gold);
  p.setFont(font);
  p.setPen(gold);
  p.drawText(QRectF(pill.left() + 14 + icon + 8, pill.top(), textW, pillH), Qt::AlignVCenter | Qt::AlignLeft,
             fm.elidedText(name, Qt::ElideRight, textW));
}

namespace {

// The chip's texts of one state in the eight languages, for its width.
QStringList statusTextsInEveryLanguage(const SimpleCue& cue, bool isActive, bool isPlaying) {
  // Loaded on first use and kept for the rest of the run, since the texts are needed for each new
  // combination of state and font.
  static const std::vector<std::unique_ptr<AppLocalizations>> languages = [] {
    std::vector<std::unique_ptr<AppLocalizations>> all;
    for (Language l : {Language::de, Language::en, Language::es, Language::fr, Language::it, Language::ja, Language::pt,
                       Language::zh})
      all.push_back(AppLocalizations::forLanguage(l));
    return all;
  }();
  QStringList texts;
  for (const auto& t : languages) texts.push_back(plain(view_rules::panelStatusText(cue, isActive, isPlaying, *t)));
  return texts;
}

// The widest of them in `font`: the few states and sizes the grid uses, measured once each.
double widestStatusText(const SimpleCue& cue, bool isActive, bool isPlaying, const QFont& font) {
  static QHash<QString, double> widths;
  // The key must hold everything the measured texts depend on. If the status text came to depend
  // on another property of the cue, that would have to go in here too, or a width measured for one
  // cue would be used for another.
  const QString key = QString::number(static_cast<int>(cue.type())) + QLatin1Char('|') +
                      QString::number(isActive) + QString::number(isPlaying) + QLatin1Char('|') + font.key();
  auto it = widths.constFind(key);
  if (it == widths.constEnd()) it = widths.insert(key, widestText(statusTextsInEveryLanguage(cue, isActive, isPlaying), font));
  return *it;
}

}  // namespace

CueGridView::StatusChip CueGridView::statusChip(int row) const {
  return statusChipIn(row, tileRect(row));
}

// Works out the chip's place and text without drawing, so that paintTile() can reserve room for it
// before it sizes the title. An empty result means no chip: compact tiles, missing texts, or a row
// without a tile.
CueGridView::StatusChip CueGridView::statusChipIn(int row, const QRectF& r) const {
  if (_layout.compact || !_model.texts() || r.isEmpty() || row < 0 || row >= _model.rows()) return {};
  const SimpleCue& cue = _model.cueAt(row);
  const bool isNeedle = row == view_rules::gridNeedleRow(_model.needle(), _model.rows());
  const bool isActive = cue.type() == CueType::audio && _model.activeAudioIds().count(cue.id()) > 0;
  const bool isPlaying = isActive && _model.isCuePlaying(cue.id());
  // These stripe widths and the insets below repeat those in paintTile(). They must change
  // together, or the chip no longer lines up with the title and subtitle.
  const double stripe = isNeedle ? 10 : isActive ? 7 : 5;
  const QRectF content = r.adjusted(stripe + 6, 6, -6, -6);
  constexpr double kStatusH = 30;
  constexpr double kChipH = 20;
  constexpr double kPadding = 14;
  const QRectF statusRow(content.left(), content.bottom() - kStatusH, content.width(), kStatusH);
  const QString status = plain(view_rules::panelStatusText(cue, isActive, isPlaying, *_model.texts()));
  const QFont font = textFont(std::max(9.0, _layout.smallTextSize), QFont::Bold);
  const double own = QFontMetricsF(font).horizontalAdvance(status);
  // As wide as the longest language's text of this state where the tile has the room, so the
  // chip keeps its width when the language changes.
  const double widest = std::max(widestStatusText(cue, isActive, isPlaying, font), own);
  // Beside the buttons up to the pause button's touch area, which stays the button's alone.
  // A text that does not fit there whole at its own size ("IN RIPRODUZIONE" beside two 44 px
  // buttons) takes a line of its own just above the buttons instead: shrunk to fit beside
  // them it would be too small to read from the desk.
  const QRectF pause = pauseButtonRectIn(row, r);
  // The room to the left of the pause button, less a gap of 2. In a tile from 0 to 300 with a
  // stripe of 7, the row starts at 13 and pause at 206, which leaves 206 - 2 - 13 = 191.
  const double beside = pause.isEmpty() ? statusRow.width() : pause.left() - 2 - statusRow.left();
  StatusChip chip;
  // A running tile decides on the longer of its playing and paused texts, so a pause or a
  // resume never moves the chip or the title on the desk.
  double placed = own;
  if (isActive) {
    const QString other = plain(view_rules::panelStatusText(cue, true, !isPlaying, *_model.texts()));
    placed = std::max(placed, QFontMetricsF(font).horizontalAdvance(other));
  }
  // With 191 beside the buttons, a text of 150 needs 164 and stays there, while one of 180 needs
  // 194 and moves up. The comparison uses the text's own length, not the widest language's, so a
  // long translation elsewhere does not push a short text off the button line.
  chip.aboveButtons = !pause.isEmpty() && placed + kPadding > beside;
  const double room = std::max(24.0, chip.aboveButtons ? statusRow.width() : beside);
  // The chip is sized for the widest translation but never beyond its room. The text gets 8 less
  // than the chip, which leaves 4 on each side when centred.
  const double width = std::min(widest + kPadding, room);
  // Above the buttons, the chip's lower edge touches the top of the pause button's area, so the
  // two never share a touch point.
  const double top = chip.aboveButtons ? pause.top() - kChipH : statusRow.center().y() - kChipH / 2;
  chip.rect = QRectF(statusRow.left(), top, width, kChipH);
  chip.text = fitWords(status, font, width - 8, 1, 8);
  return chip;
}

// Paints one tile from back to front: surface, stripe and progress, border, then the content from
// the top down. The heights of the subtitle and status parts are settled before the title, because
// the title gets what they leave. Compact tiles end after the title.
void CueGridView::paintTile(QPainter& p, int row, const QRectF& r) const {
  const SimpleCue& cue = _model.cueAt(row);
  const CueAppearance& look = _model.appearanceAt(row);
  const QColor accent = argb(look.color);
  const QColor surface = toQColor(_model.colors().surface);
  const QColor text = toQColor(_model.colors().textPrimary);
  const bool isNeedle = row == view_rules::gridNeedleRow(_model.needle(), _model.rows());
  const bool isActive = cue.type() == CueType::audio && _model.activeAudioIds().count(cue.id()) > 0;
  const bool isPlaying = isActive && _model.isCuePlaying(cue.id());
  // An error outranks the needle, and the needle outranks an active cue. The stripe still takes
  // the needle's colour, so a faulty cue at the needle shows both: a red border and a needle
  // stripe.
  const QColor border = cue.hasError() ? argb(kRedAccent)
                        : isNeedle     ? argb(kNeedle)
                        : isActive     ? accent
                                       : withOpacity(accent, 0.45);
  const double borderWidth = isNeedle ? 4 : (isActive || cue.hasError()) ? 2.2 : 1.1;

  QPainterPath shape;
  shape.addRoundedRect(r, 8, 8);
  p.fillPath(shape, over(withOpacity(accent, isActive ? 0.22 : 0.10), surface));
  p.save();
  // The clip keeps the square stripe and the progress fill inside the rounded corners. It is
  // lifted before the border is drawn, so the outline is not cut.
  p.setClipPath(shape);
  const double stripe = isNeedle ? 10 : isActive ? 7 : 5;
  p.fillRect(QRectF(r.left(), r.top(), stripe, r.height()), isNeedle ? argb(kNeedle) : border);
  if (const auto progress = _model.progressAt(row)) {
    const double share = view_rules::progressFillFraction(*progress);
    // The fill grows from the left edge: a share of 0.25 in a tile 240 wide covers 60. It is faint
    // white over the accent, so it shows on any cue colour.
    if (share > 0) p.fillRect(QRectF(r.left(), r.top(), r.width() * share, r.height()), QColor(255, 255, 255, 31));
  }
  p.restore();
  p.setPen(QPen(border, borderWidth));
  p.setBrush(Qt::NoBrush);
  // A pen draws half its width on each side of the path, so the path moves in by that half. With
  // the needle's width of 4 the inset is 2, and the border stays inside the tile.
  p.drawRoundedRect(r.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), 8, 8);

  const double inset = stripe + 6;
  QRectF content = r.adjusted(inset, 6, -6, -6);
  const QString number = "#" + QString::number(_model.displayNumberAt(row));
  const double iconSize = _layout.iconSize;
  if (_layout.compact) {
    const QFont f = textFont(10, QFont::Bold);
    p.setFont(f);
    p.setPen(isNeedle ? argb(kNeedle) : accent);
    p.drawText(QRectF(r.right() - 40, r.top() + 3, 36, 14), Qt::AlignRight | Qt::AlignVCenter, number);
    // The number sits in the top right corner, and the title starts 12 lower so that the two do
    // not collide.
    content.setTop(content.top() + 12);
  } else {
    // Header row: index badge, kind icon, marks on the right.
    const QFont f = textFont(isNeedle ? 13 : 12, QFont::Black);
    const QFontMetricsF fm(f);
    const QColor badge = isNeedle ? argb(kNeedle) : accent;
    const QRectF b(content.left(), content.top(), fm.horizontalAdvance(number) + 12, iconSize);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(badge, isActive ? 0.35 : 0.18));
    p.drawRoundedRect(b, 6, 6);
    p.setFont(f);
    p.setPen(badge);
    p.drawText(b, Qt::AlignCenter, number);
    drawIcon(p, QRectF(b.right() + 6, content.top(), iconSize, iconSize), QString::fromStdString(look.icon), accent);
    double x = content.right();
    // Marks are packed from the right, and x moves only for those that are on, so a missing one
    // leaves no hole. With icons of 20 each mark takes 16: from a right edge of 294 the first
    // starts at 278 and the second at 262.
    const auto mark = [&](bool on, const char* icon, unsigned colour) {
      if (!on) return;
      x -= iconSize * 0.8;
      drawIcon(p, QRectF(x, content.top() + iconSize * 0.1, iconSize * 0.8, iconSize * 0.8), icon, argb(colour));
    };
    mark(cue.protectUntilFinished(), "shield", kAmberAccent);
    mark(cue.isLocked(), "lock", kRedAccent);
    mark(cue.hasError(), "warning_amber_rounded", kAmberAccent);
    content.setTop(content.top() + iconSize + 6);
  }

  // Bottom part (not compact): subtitle and the status row.
  const double statusH = _layout.compact ? 0 : 30;
  const QFont smallFont = textFont(_layout.smallTextSize);
  const double subtitleH = _layout.compact ? 0 : QFontMetricsF(smallFont).lineSpacing() * 2;
  const QString subtitle = plain(view_rules::panelSubtitle(look.text, cue));
  const StatusChip chip = statusChipIn(row, r);
  // The fixed share below the title: the status row, two subtitle lines and a gap of 4. Nothing is
  // reserved in a compact tile.
  double below = statusH + subtitleH + (_layout.compact ? 0 : 4);
  if (chip.aboveButtons) {
    // The chip's own line comes out of the room that a short title and subtitle leave above
    // the buttons; the title gives up only what the subtitle and the chip still lack, and
    // always keeps one line.
    const double needed = content.bottom() - chip.rect.top() + 2 + wrappedHeight(subtitle, smallFont, content.width(), 2) + 2;
    const double oneLine = QFontMetricsF(textFont(9, QFont::Black)).lineSpacing();
    // If the usual share is 70 and the chip needs 90 in a content height of 150 with a line of 12,
    // this gives max(70, min(90, 138)) = 90, and the title keeps 60.
    below = std::max(below, std::min(needed, content.height() - oneLine));
  }
  QRectF titleRect = content.adjusted(0, 0, 0, -below);
  const QString title = cue.title().empty() && _model.texts() ? plain(_model.texts()->noTitle()) : plain(cue.title());
  const int lines = _layout.compact ? 5 : _layout.landscapePhone ? 3 : 4;
  // The same smallest size of 9 is used for oneLine above, so the line kept for the title is high
  // enough for the text when it has shrunk fully.
  const double size = fittingSize(title, titleRect, _layout.titleSize, 9, lines, QFont::Black);
  const QFont titleFont = textFont(size, QFont::Black);
  // Counts the whole lines that fit at the chosen size: a height of 60 with a spacing of 22 allows
  // 2. At least one is drawn, even where the height is too small for it.
  const int fitLines = std::max(1, std::min(lines, static_cast<int>(titleRect.height() / QFontMetricsF(titleFont).lineSpacing())));
  const double used = drawWrapped(p, titleRect, title, titleFont, text, fitLines);
  if (_layout.compact) return;

  // The subtitle follows the height the title really used, so it moves up under a short title and
  // does not stay at a fixed place.
  QRectF sub(content.left(), titleRect.top() + used + 2, content.width(), subtitleH);
  drawWrapped(p, sub, subtitle, smallFont, withOpacity(text, 0.65), 2);

  if (!chip.rect.isEmpty()) {
    const QColor pc = isActive ? accent : text;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(pc, isActive ? 0.30 : 0.10));
    p.drawRoundedRect(chip.rect, 10, 10);
    p.setFont(chip.text.font);
    p.setPen(pc);
    p.drawText(chip.rect, Qt::AlignCenter, chip.text.lines.value(0));
  }
  const QRectF pause = pauseButtonRect(row);
  // Both buttons appear under the same conditions, so testing the pause rectangle is enough for
  // the pair.
  if (!pause.isEmpty()) {
    const auto icon = [](const QRectF& b) { return QRectF(b.center().x() - 13, b.center().y() - 13, 26, 26); };
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(accent, 0.25));
    // The circle is 26 + 8 = 34 across inside a touch area of 44, so a touch up to 5 beyond its
    // edge still counts.
    p.drawEllipse(icon(pause).adjusted(-4, -4, 4, 4));
    // The icon shows what a press will do, not the present state: pause while playing, play while
    // paused.
    drawIcon(p, icon(pause), isPlaying ? "pause_rounded" : "play_arrow_rounded", text);
    const QRectF stop = stopButtonRect(row);
    p.drawEllipse(icon(stop).adjusted(-4, -4, 4, 4));
    drawIcon(p, icon(stop), "stop_rounded", text);
  }
}

}  // namespace corvane
