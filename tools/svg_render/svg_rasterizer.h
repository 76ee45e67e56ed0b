#pragma once

#include <QImage>
#include <QString>

namespace corvane::tools {

// Renders an SVG file into a transparent ARGB image of the given size, keeping the drawing's
// aspect ratio (centred when the size's ratio differs).
class SvgRasterizer {
 public:
  struct Outcome {
    QImage image;  // null on failure
    QString error;
  };

  static Outcome render(const QString& svgPath, int width, int height);
  // Written beside `path` and renamed over it: a failed run leaves the old image or none.
  static bool savePng(const QImage& image, const QString& path, QString* error);
};

}  // namespace corvane::tools
