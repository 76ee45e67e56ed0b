/*
 * Draws an SVG into a transparent image and saves images as PNG. Both steps report failure through
 * a message rather than an exception, and the target file is replaced only once encoding has
 * succeeded.
 */
#include "tools/svg_render/svg_rasterizer.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

namespace corvane::tools {

namespace {
// At four bytes a pixel, the largest image takes 256 MiB.
constexpr int kMaxSide = 8192;
}

SvgRasterizer::Outcome SvgRasterizer::render(const QString& svgPath, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    return {{}, QStringLiteral("size %1 x %2 is out of range").arg(width).arg(height)};
  }
  // Checked apart from validity so that a mistyped path gets its own message.
  if (!QFile::exists(svgPath)) return {{}, QStringLiteral("no such file: %1").arg(svgPath)};
  QSvgRenderer renderer(svgPath);
  if (!renderer.isValid()) return {{}, QStringLiteral("not a valid SVG drawing: %1").arg(svgPath)};
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);

  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, and the drawing may not cover them all.
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is converted.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    renderer.render(&painter, QRectF(0, 0, width, height));
  }
  // Straight alpha in the file, which every PNG reader expects.
  return {image.convertToFormat(QImage::Format_ARGB32), {}};
}

bool SvgRasterizer::savePng(const QImage& image, const QString& path, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  QImageWriter writer(&file, "png");
  if (!writer.write(image)) {
    if (error) *error = QStringLiteral("cannot encode %1: %2").arg(path, writer.errorString());
    // Discards the temporary file, so a partial PNG never replaces the target.
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

}  // namespace corvane::tools
