#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace corvane {

// Icons are drawn from the Material Icons font by their ligature names ("lock_open",
// "audiotrack"). Names with a style suffix ("stop_circle_outlined", "_rounded", "_sharp")
// fall back to the base glyph, which is what the one installed font carries.

// The font at a pixel size; its family is "Material Icons".
QFont materialIconFont(int pixelSize);
// Whether the font is installed and draws `name` as one glyph. When it does not, the
// helpers below draw a visible stand-in (a boxed question mark) instead of the name's letters.
bool hasMaterialIcon(const QString& name);
// The ligature name the font knows for `name` (style suffixes dropped).
QString materialIconLigature(const QString& name);

QPixmap materialIconPixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio = 1.0);
QIcon materialIcon(const QString& name, int size, const QColor& colour);
// Paints the icon centred in `rect` (delegates and custom-painted widgets).
void paintMaterialIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour);

}  // namespace corvane
