/*
 * Colour, text, icon and outline helpers for painting with QPainter. Text takes two routes:
 * layoutLines wraps it at a fixed size for drawWrapped and wrappedHeight, while fittingSize and
 * fitWords shrink the font step by step until the text fits. Nothing is kept between calls except
 * the pixmap cache in drawIcon, which all its callers share; because it holds QPixmaps, drawIcon
 * belongs on the GUI thread.
 */
#include "app/home/views/cue_view_style.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPixmap>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "app/shell/views/material_icon.h"

namespace corvane::cue_style {

// QColor's constructor from a plain QRgb drops the alpha, so fromRgba is needed: 0x4DFF0000 must
// stay a translucent red.
QColor argb(unsigned value) {
  return QColor::fromRgba(value);
}

QColor withOpacity(const QColor& colour, double opacity) {
  QColor c = colour;
  c.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
  return c;
}

// Source-over blending with straight alpha: the base counts for what the top lets through, and the
// sum is divided by the resulting alpha. White at 0.5 over opaque black gives a = 0.5, b = 0.5,
// out = 1 and channels of 0.5.
QColor over(const QColor& top, const QColor& base) {
  const double a = top.alphaF();
  const double b = base.alphaF() * (1 - a);
  const double out = a + b;
  // Two fully transparent colours would divide by zero in mix.
  if (out <= 0) return QColor(0, 0, 0, 0);
  const auto mix = [&](double t, double u) { return (t * a + u * b) / out; };
  QColor c;
  c.setRgbF(static_cast<float>(mix(top.redF(), base.redF())), static_cast<float>(mix(top.greenF(), base.greenF())),
            static_cast<float>(mix(top.blueF(), base.blueF())), static_cast<float>(out));
  return c;
}

QString plain(const std::string& text) {
  return QString::fromStdString(text);
}

QFont textFont(double pixelSize, int weight) {
  QFont f;
  f.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

namespace {

// Lays `text` out in lines of `width`; the lines beyond `maxLines` are folded into the last.
struct Lines {
  std::vector<QString> texts;
  double lineHeight = 0;
};

Lines layoutLines(const QString& text, const QFont& font, double width, int maxLines) {
  Lines out;
  const QFontMetricsF fm(font);
  out.lineHeight = fm.lineSpacing();
  if (width <= 0 || maxLines <= 0) return out;
  QTextLayout layout(text, font);
  layout.beginLayout();
  int start = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // With maxLines 2 the first line is kept as broken and the second gets all the text from start
    // on; elidedText leaves it whole if it fits. simplified() turns line breaks into spaces, since
    // the result is drawn as one line.
    if (static_cast<int>(out.texts.size()) == maxLines - 1) {
      // The last allowed line takes the rest of the text, elided.
      const QString rest = text.mid(start).simplified();
      out.texts.push_back(fm.elidedText(rest, Qt::ElideRight, width));
      break;
    }
    out.texts.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    start = line.textStart() + line.textLength();
  }
  layout.endLayout();
  return out;
}

}  // namespace

double drawWrapped(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
                   int maxLines, Qt::Alignment align) {
  const Lines lines = layoutLines(text, font, rect.width(), maxLines);
  const double total = lines.lineHeight * static_cast<double>(lines.texts.size());
  double y = rect.top();
  // Two lines of 15 in a rect 40 high start 5 below its top. Text taller than the rect starts
  // above it, as nothing is clipped here.
  if (align & Qt::AlignVCenter) y = rect.top() + (rect.height() - total) / 2;
  p.save();
  p.setFont(font);
  p.setPen(colour);
  const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
  for (const QString& line : lines.texts) {
    p.drawText(QRectF(rect.left(), y, rect.width(), lines.lineHeight), static_cast<int>(h | Qt::AlignVCenter) | Qt::TextSingleLine, line);
    y += lines.lineHeight;
  }
  p.restore();
  return total;
}

double wrappedHeight(const QString& text, const QFont& font, double width, int maxLines) {
  const Lines lines = layoutLines(text, font, width, maxLines);
  return lines.lineHeight * static_cast<double>(lines.texts.size());
}

double fittingSize(const QString& text, const QRectF& rect, double size, double minSize, int maxLines, int weight) {
  // minSize is the fallback and isn't measured: from 20 with a minimum of 12, sizes 20 down to 13
  // are tried, then 12 is returned whether or not the text fits.
  for (double s = size; s > minSize; s -= 1) {
    const QFont f = textFont(s, weight);
    const QFontMetricsF fm(f);
    // The rect is practically endless in height, so the wrapped text reports its full need; a word
    // wider than the rect shows up as excess width. The 0.5 below absorbs rounding in the metrics.
    const QRectF need = fm.boundingRect(QRectF(0, 0, rect.width(), 1e6), Qt::TextWordWrap, text);
    if (need.height() <= std::min(rect.height(), fm.lineSpacing() * maxLines) + 0.5 && need.width() <= rect.width() + 0.5)
      return s;
  }
  return minSize;
}

FittedText fitWords(const QString& text, const QFont& font, double width, int maxLines, int minPixelSize) {
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  maxLines = std::max(1, maxLines);
  // Greedy breaking: a word joins the line while it fits. A word on an empty line is taken even
  // when too wide, so the widths have to be checked again afterwards.
  const auto breakAt = [&](const QFontMetricsF& fm) {
    QStringList lines;
    QString line;
    for (const QString& word : words) {
      const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (line.isEmpty() || fm.horizontalAdvance(longer) <= width) {
        line = longer;
      } else {
        lines.push_back(line);
        line = word;
      }
    }
    if (!line.isEmpty()) lines.push_back(line);
    return lines;
  };
  const int largest = font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(std::lround(font.pointSizeF()));
  FittedText out{font, {}};
  // A font already smaller than minPixelSize is tried once at its own size and not enlarged.
  for (int size = largest; size >= std::min(largest, minPixelSize); --size) {
    out.font.setPixelSize(std::max(1, size));
    const QFontMetricsF fm(out.font);
    out.lines = breakAt(fm);
    const bool fits = out.lines.size() <= maxLines &&
                      std::all_of(out.lines.begin(), out.lines.end(),
                                  [&](const QString& l) { return fm.horizontalAdvance(l) <= width; });
    if (fits) return out;
  }
  const QFontMetricsF fm(out.font);
  // Here the lines are those of the smallest size tried. Folding from the end keeps the word
  // order: lines a, b, c, d with maxLines 2 become a, then b c d.
  while (out.lines.size() > maxLines) {
    const QString last = out.lines.takeLast();
    out.lines.back() += QLatin1Char(' ') + last;
  }
  for (QString& line : out.lines) line = fm.elidedText(line, Qt::ElideRight, width);
  return out;
}

double widestText(const QStringList& texts, const QFont& font) {
  const QFontMetricsF fm(font);
  double widest = 0;
  for (const QString& t : texts) widest = std::max(widest, fm.horizontalAdvance(t));
  return widest;
}

void drawIcon(QPainter& p, const QRectF& rect, const QString& name, const QColor& colour) {
  const int size = std::max(1, static_cast<int>(std::min(rect.width(), rect.height())));
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // The device pixel ratio is part of the key, so a window on a sharper screen gets its own
  // pixmap.
  const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                      QString::number(colour.rgba()) + QLatin1Char('|') + QString::number(dpr);
  static QHash<QString, QPixmap> cache;
  auto it = cache.constFind(key);
  if (it == cache.constEnd()) {
    // The views use a few dozen icon, size and colour combinations; a theme change or a
    // zoom may add more, so the cache starts over rather than grow without end.
    if (cache.size() > 512) cache.clear();
    it = cache.insert(key, materialIconPixmap(name, size, colour, dpr));
  }
  const QPointF at(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
  p.drawPixmap(QPointF(std::round(at.x()), std::round(at.y())), *it);
}

// Runs clockwise from the top left. Qt counts angles anticlockwise, hence the sweeps of -90; a
// square corner has radius 0 and its two lines simply meet. The radius isn't clamped, so it must
// not exceed half the shorter side.
QPainterPath roundedPath(const QRectF& r, double radius, bool topRounded, bool bottomRounded) {
  const double rt = topRounded ? radius : 0;
  const double rb = bottomRounded ? radius : 0;
  QPainterPath path;
  path.moveTo(r.left() + rt, r.top());
  path.lineTo(r.right() - rt, r.top());
  if (rt > 0) path.arcTo(QRectF(r.right() - 2 * rt, r.top(), 2 * rt, 2 * rt), 90, -90);
  path.lineTo(r.right(), r.bottom() - rb);
  if (rb > 0) path.arcTo(QRectF(r.right() - 2 * rb, r.bottom() - 2 * rb, 2 * rb, 2 * rb), 0, -90);
  path.lineTo(r.left() + rb, r.bottom());
  if (rb > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * rb, 2 * rb, 2 * rb), 270, -90);
  path.lineTo(r.left(), r.top() + rt);
  if (rt > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * rt, 2 * rt), 180, -90);
  path.closeSubpath();
  return path;
}

void strokeAsFill(QPainter& p, const QPainterPath& path, const QPen& pen) {
  QPainterPathStroker stroker(pen);
  p.fillPath(stroker.createStroke(path), pen.brush());
}

void strokeRoundedRect(QPainter& p, const QRectF& rect, double radius, const QPen& pen) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  strokeAsFill(p, path, pen);
}

}  // namespace corvane::cue_style
