#include <gtest/gtest.h>

#include <QImage>

#include "app/shell/views/material_icon.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

// Counts the pixels that carry ink of the colour drawn.
int inkedPixels(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
  return inked;
}

TEST(MaterialIcon, NamesResolveToOneGlyphAndUnknownNamesGetTheStandIn) {
  test::ensureWidgetApplication();
  EXPECT_EQ(materialIconLigature("stop_circle_outlined"), "stop_circle");
  EXPECT_EQ(materialIconLigature("lock_open"), "lock_open");
  // The install script puts the font on every machine the tests run on.
  ASSERT_TRUE(hasMaterialIcon("lock_open"));
  EXPECT_TRUE(hasMaterialIcon("pause_circle_outline"));
  EXPECT_TRUE(hasMaterialIcon("theater_comedy"));
  EXPECT_FALSE(hasMaterialIcon("no_such_icon_anywhere"));

  const QPixmap known = materialIconPixmap("audiotrack", 48, Qt::white);
  const QPixmap unknown = materialIconPixmap("no_such_icon_anywhere", 48, Qt::white);
  EXPECT_GT(inkedPixels(known), 48);
  // The stand-in is visible, not blank.
  EXPECT_GT(inkedPixels(unknown), 48);
}

// Views set their icons on every render; the same icon asked for again must be the same
// QIcon, or each render adds dead drawings to Qt's process-wide pixmap cache.
TEST(MaterialIcon, TheSameIconAskedAgainIsTheSameIcon) {
  test::ensureWidgetApplication();
  const qint64 first = materialIcon("volume_up", 24, Qt::white).cacheKey();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(materialIcon("volume_up", 24, Qt::white).cacheKey(), first);
  EXPECT_NE(materialIcon("volume_off", 24, Qt::white).cacheKey(), first);
  EXPECT_NE(materialIcon("volume_up", 20, Qt::white).cacheKey(), first);
  EXPECT_NE(materialIcon("volume_up", 24, QColor(255, 255, 255, 179)).cacheKey(), first);
  EXPECT_FALSE(materialIcon("volume_up", 24, Qt::white).pixmap(24).isNull());
}

}  // namespace
}  // namespace corvane
