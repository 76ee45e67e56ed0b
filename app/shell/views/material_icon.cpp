#include "app/shell/views/material_icon.h"

#include <algorithm>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QRectF>
#include <QTextLayout>

namespace corvane {

namespace {

constexpr const char* kFamily = "Material Icons";

bool fontInstalled() {
  static const bool installed = QFontDatabase::families().contains(QString::fromLatin1(kFamily));
  return installed;
}

// Shapes the name with the font: a ligature the font knows comes out as exactly one glyph.
bool shapesToOneGlyph(const QString& ligature) {
  QTextLayout layout(ligature, materialIconFont(24));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return false;
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1) return false;
  const QList<quint32> glyphs = runs.front().glyphIndexes();
  return glyphs.size() == 1 && glyphs.front() != 0 &&
         runs.front().rawFont().familyName() == QString::fromLatin1(kFamily);
}

void paintStandIn(QPainter& painter, const QRectF& rect, const QColor& colour) {
  const qreal side = std::min(rect.width(), rect.height()) * 0.8;
  const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  painter.save();
  QPen pen(colour);
  pen.setWidthF(std::max<qreal>(1.0, side / 12));
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, side / 6, side / 6);
  QFont font = painter.font();
  font.setPixelSize(std::max(1, static_cast<int>(side * 0.7)));
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
  painter.restore();
}

}  // namespace

QFont materialIconFont(int pixelSize) {
  QFont font(QString::fromLatin1(kFamily));
  font.setPixelSize(std::max(1, pixelSize));
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

QString materialIconLigature(const QString& name) {
  static const char* const kSuffixes[] = {"_outlined", "_rounded", "_sharp"};
  for (const char* suffix : kSuffixes) {
    const QString s = QString::fromLatin1(suffix);
    if (name.endsWith(s)) return name.left(name.size() - s.size());
  }
  return name;
}

bool hasMaterialIcon(const QString& name) {
  if (!fontInstalled()) return false;
  static QHash<QString, bool> known;
  const QString ligature = materialIconLigature(name);
  auto it = known.constFind(ligature);
  if (it != known.constEnd()) return *it;
  const bool ok = shapesToOneGlyph(ligature);
  known.insert(ligature, ok);
  return ok;
}

void paintMaterialIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour) {
  if (!hasMaterialIcon(name)) {
    paintStandIn(painter, rect, colour);
    return;
  }
  painter.save();
  painter.setFont(materialIconFont(static_cast<int>(std::min(rect.width(), rect.height()))));
  painter.setPen(colour);
  painter.drawText(rect, Qt::AlignCenter, materialIconLigature(name));
  painter.restore();
}

QPixmap materialIconPixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintMaterialIcon(painter, QRectF(0, 0, size, size), name, colour);
  return pixmap;
}

QIcon materialIcon(const QString& name, int size, const QColor& colour) {
  // The same icon asked for again is the same QIcon: a widget that sets its icon on every
  // render would otherwise hand Qt a new icon each time, and every new icon's drawing joins
  // the process-wide pixmap cache (about 10 MB of dead drawings before it evicts any, and
  // the live ones go with them). The names, sizes and colours come from the code and the
  // cue colours, so the table stays small; the bound is only a backstop. It is never
  // destroyed: pixmaps must not outlive the application object at the process's exit.
  constexpr int kMaxIcons = 512;
  static auto& icons = *new QHash<QString, QIcon>();
  const QString key = name + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') +
                      QString::number(colour.rgba(), 16);
  auto it = icons.constFind(key);
  if (it != icons.constEnd()) return *it;
  if (icons.size() >= kMaxIcons) icons.clear();
  QIcon icon;
  icon.addPixmap(materialIconPixmap(name, size, colour, 1.0));
  icon.addPixmap(materialIconPixmap(name, size, colour, 2.0));
  icons.insert(key, icon);
  return icon;
}

}  // namespace corvane
