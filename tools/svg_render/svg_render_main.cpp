// svg_render <input.svg> <output.png> <width> <height>
#include <QGuiApplication>
#include <QString>
#include <cstdio>

#include "tools/svg_render/svg_rasterizer.h"

using corvane::tools::SvgRasterizer;

// Exits with 2 for malformed arguments, 1 when rendering or saving fails and 0 on success.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <input.svg> <output.png> <width> <height>\n", argc > 0 ? argv[0] : "svg_render");
    return 2;
  }
  // Qt needs the application object before fonts can be used, and an SVG may contain text.
  QGuiApplication app(argc, argv);
  bool widthOk = false, heightOk = false;
  const int width = QString::fromLocal8Bit(argv[3]).toInt(&widthOk);
  const int height = QString::fromLocal8Bit(argv[4]).toInt(&heightOk);
  // The flags tell "abc" from a real 0; zero and negative sizes pass here and are refused by
  // render, with exit code 1.
  if (!widthOk || !heightOk) {
    std::fprintf(stderr, "svg_render: width and height must be whole numbers\n");
    return 2;
  }
  const auto outcome = SvgRasterizer::render(QString::fromLocal8Bit(argv[1]), width, height);
  if (outcome.image.isNull()) {
    std::fprintf(stderr, "svg_render: %s\n", qPrintable(outcome.error));
    return 1;
  }
  QString error;
  if (!SvgRasterizer::savePng(outcome.image, QString::fromLocal8Bit(argv[2]), &error)) {
    std::fprintf(stderr, "svg_render: %s\n", qPrintable(error));
    return 1;
  }
  return 0;
}
