#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <string>

class QPainter;

namespace corvane::cue_style {

// The colours that carry meaning on every cue view.
inline constexpr unsigned kNeedle = 0xFF48ACC0;
inline constexpr unsigned kGold = 0xFFFFD700;
inline constexpr unsigned kRed = 0xFFF44336;
inline constexpr unsigned kRedAccent = 0xFFFF5252;
inline constexpr unsigned kGreen = 0xFF4CAF50;
inline constexpr unsigned kGreenAccent = 0xFF69F0AE;
inline constexpr unsigned kOrange = 0xFFFF9800;
inline constexpr unsigned kOrangeAccent = 0xFFFFAB40;
inline constexpr unsigned kAmberAccent = 0xFFFFD740;
inline constexpr unsigned kTealAccent = 0xFF64FFDA;
inline constexpr unsigned kWarningMark = 0xFFFBC02D;
inline constexpr unsigned kErrorCard = 0x4DFF0000;

QColor argb(unsigned value);
// `colour` at `opacity` (0..1) of its own alpha.
QColor withOpacity(const QColor& colour, double opacity);
// `top` laid over `base` (both may be translucent; the result is opaque when base is).
QColor over(const QColor& top, const QColor& base);

// Draws the outline of `path` with `pen` as the fill of its stroke: the raster engine's own
// stroking of an antialiased path hands the work to a thread pool and waits for it, which
// costs a list row's repaint more than everything else in it.
void strokeAsFill(QPainter& p, const QPainterPath& path, const QPen& pen);
void strokeRoundedRect(QPainter& p, const QRectF& rect, double radius, const QPen& pen);

// Outside texts: never rich text, and one line cut with an ellipsis where asked.
QString plain(const std::string& text);
QFont textFont(double pixelSize, int weight = QFont::Normal);
// Draws `text` in `rect` on at most `maxLines` lines, the last cut with an ellipsis; returns
// the height used.
double drawWrapped(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
                   int maxLines, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
// The height drawWrapped takes for `text` in `width`, on at most `maxLines` lines.
double wrappedHeight(const QString& text, const QFont& font, double width, int maxLines);
// The largest font size up to `size` at which `text` fits `rect` on `maxLines` lines (not
// below `minSize`).
double fittingSize(const QString& text, const QRectF& rect, double size, double minSize, int maxLines, int weight);
// A short label (a button's, a chip's) in at most `maxLines` lines of `width`, broken only at
// the text's spaces: a word is never split, and a Japanese or Chinese text, which the
// catalogue writes without spaces, is one word. The size goes down one pixel at a time from
// `font`'s to `minPixelSize` until every line fits; at the smallest size a line that still
// does not fit is cut with an ellipsis, and lines beyond `maxLines` join the last.
struct FittedText {
  QFont font;
  QStringList lines;
};
FittedText fitWords(const QString& text, const QFont& font, double width, int maxLines, int minPixelSize);
// The widest of `texts` in `font`, for a box that must hold every language's text.
double widestText(const QStringList& texts, const QFont& font);
// A Material icon centred in `rect`, from a small cache of rendered glyphs: shaping the
// ligature on every paint of every row costs more than the rest of the row.
void drawIcon(QPainter& p, const QRectF& rect, const QString& name, const QColor& colour);
// A rounded rectangle with only the chosen corners rounded.
QPainterPath roundedPath(const QRectF& r, double radius, bool topRounded, bool bottomRounded);

}  // namespace corvane::cue_style
