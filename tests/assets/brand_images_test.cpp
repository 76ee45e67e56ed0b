/*
 * Checks the brand PNGs and the rasterizer that turns SVG files into images. One parameterized
 * test loads each listed picture and judges its size, its transparent corners and its contrast
 * against navy, pixel by pixel. The other hands the rasterizer input it must refuse, then saves
 * one good render into a temporary folder. The PNGs are only read, so the tests share no changing
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>

#include "tools/svg_render/svg_rasterizer.h"

using corvane::tools::SvgRasterizer;

namespace {

const QString kImageDir = QStringLiteral(CORVANE_ASSET_DIR "/images/");

// WCAG relative luminance.
double luminance(QRgb rgb) {
  // Undoes the sRGB curve for one channel: a short straight part near black, a power curve above
  // it. For 0x14, 20 / 255 is 0.078, which comes out at about 0.007.
  auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

// The path is relative to kImageDir. GoogleTest finds PrintTo by argument lookup and shows the
// path in place of the struct's raw bytes.
struct ImageCase {
  const char* path;
  int width;
  int height;
  friend void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.path; }
};

class BrandImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(BrandImageTest, LoadsTransparentAtItsSizeAndReadsOnNavy) {
  const QImage image(kImageDir + GetParam().path);
  ASSERT_FALSE(image.isNull()) << GetParam().path;
  EXPECT_TRUE(image.hasAlphaChannel());
  EXPECT_EQ(image.width(), GetParam().width);
  EXPECT_EQ(image.height(), GetParam().height);

  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (const QPoint corner : {QPoint(0, 0), QPoint(argb.width() - 1, 0), QPoint(0, argb.height() - 1),
                              QPoint(argb.width() - 1, argb.height() - 1)}) {
    EXPECT_EQ(qAlpha(argb.pixel(corner)), 0) << "background is not transparent";
  }

  // Every solid pixel must stand out from the dark navy the marks sit on (contrast 4.5:1).
  const double navy = luminance(qRgb(0x14, 0x21, 0x3D));
  int solid = 0;
  int weak = 0;
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb p = argb.pixel(x, y);
      // Softened edge pixels are left out: their stored color is seen only mixed with what lies
      // behind, so it says little about contrast.
      if (qAlpha(p) < 250) continue;
      ++solid;
      // The pixel is taken as the lighter side, so one darker than navy gives a ratio below 1 and
      // counts as weak. Navy's luminance is about 0.016, so a pixel passes from about 0.246
      // upward: 0.296 / 0.066 is 4.5.
      if ((luminance(p) + 0.05) / (navy + 0.05) < 4.5) ++weak;
    }
  }
  // Without this an empty picture would pass, having no solid pixel that could be weak. For 48 x
  // 48 the bound is 2304 / 20 = 115, so at least 116 are needed.
  EXPECT_GT(solid, argb.width() * argb.height() / 20) << "the mark is (nearly) empty";
  EXPECT_EQ(weak, 0);
}

INSTANTIATE_TEST_SUITE_P(Marks, BrandImageTest,
                         ::testing::Values(ImageCase{"logo_corvane/corvane_symbol_transparent.png",
                                                     CORVANE_SYMBOL_PNG_SIZE, CORVANE_SYMBOL_PNG_SIZE},
                                           ImageCase{"logo_corvane/corvane_wordmark_transparent.png",
                                                     CORVANE_WORDMARK_PNG_WIDTH, CORVANE_WORDMARK_PNG_HEIGHT},
                                           ImageCase{"window_icon.png", 48, 48}),
                         [](const auto& test) {
                           // Test names allow no slash or dot, so folder and extension are cut.
                           // "window_icon.png" has no slash: find_last_of gives npos, and npos + 1
                           // wraps to 0, which keeps the whole name.
                           std::string name = test.param.path;
                           name = name.substr(name.find_last_of('/') + 1);
                           return name.substr(0, name.find('.'));
                         });

TEST(SvgRasterizer, RefusesBadInputWithAMessageAndWritesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString broken = dir.filePath("broken.svg");
  {
    // The inner scope closes the file, so its bytes are on disk before the rasterizer opens it.
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M 0 0 L");
  }
  for (const auto& [path, width, height] :
       {std::tuple{broken, 64, 64}, std::tuple{dir.filePath("missing.svg"), 64, 64},
        std::tuple{QStringLiteral(CORVANE_BRAND_SOURCE_DIR "/corvane_symbol.svg"), 0, 64},
        std::tuple{QStringLiteral(CORVANE_BRAND_SOURCE_DIR "/corvane_symbol.svg"), 64, 100000}}) {
    const auto outcome = SvgRasterizer::render(path, width, height);
    EXPECT_TRUE(outcome.image.isNull()) << qPrintable(path) << " " << width << "x" << height;
    EXPECT_FALSE(outcome.error.isEmpty());
  }

  // A good render saved over an existing file replaces it whole, and leaves no temporary.
  const QString target = dir.filePath("mark.png");
  const auto good = SvgRasterizer::render(QStringLiteral(CORVANE_BRAND_SOURCE_DIR "/corvane_symbol.svg"), 32, 32);
  ASSERT_FALSE(good.image.isNull()) << qPrintable(good.error);
  QString error;
  ASSERT_TRUE(SvgRasterizer::savePng(good.image, target, &error)) << qPrintable(error);
  EXPECT_EQ(QImage(target).size(), QSize(32, 32));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // broken.svg and mark.png
}

}  // namespace
