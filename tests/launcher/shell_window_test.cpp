// The launcher's window on the screen it opens on, with the onboarding screen as its content.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/settings/views/help_screens_view.h"
#include "app/storage/onboarding_service.h"
#include "app/texts/app_localizations.h"
#include "launcher/launcher_core.h"
#include "launcher/shell_window.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/widget_test_env.h"

namespace corvane::launcher {
namespace {

TEST(LauncherCore, TheWindowFitsTheScreenItOpensOn) {
  struct Case {
    const char* what;
    ScreenArea area;
    ScaledGeometry expected;
  };
  // The size is cut to the area first, then the position is moved so that the far edges fit. On
  // the second screen x rises from 10 to 1920, the area's left edge, and y falls from 10 to 728 -
  // 720 = 8. An empty area means the screen is unknown and leaves the wish as it is.
  const Case cases[] = {
      {"a large screen keeps the wish", {{0, 0}, {1920, 1040}}, {{10, 10}, {1280, 720}}},
      {"an exact fit keeps the size and moves in", {{0, 0}, {1280, 720}}, {{0, 0}, {1280, 720}}},
      {"a small screen gets its free area", {{0, 0}, {1024, 600}}, {{0, 0}, {1024, 600}}},
      {"a task bar at the top", {{0, 32}, {1024, 568}}, {{0, 32}, {1024, 568}}},
      {"only the height is short", {{0, 0}, {1920, 600}}, {{10, 0}, {1280, 600}}},
      {"only the width is short", {{0, 0}, {1024, 1000}}, {{0, 10}, {1024, 720}}},
      {"a second screen to the right", {{1920, 0}, {1366, 728}}, {{1920, 8}, {1280, 720}}},
      {"no screen known", {{0, 0}, {0, 0}}, {{10, 10}, {1280, 720}}},
  };
  for (const Case& c : cases) EXPECT_EQ(fitToScreen({10, 10}, {1280, 720}, c.area), c.expected) << c.what;
  // A frame of 2 at the sides and 30 above: the framed window is what must fit.
  const FrameMargins frame{2, 30, 2, 2};
  // The position and size are those of the content, without the frame. Here the frame reaches from
  // (8, 10) to (1292, 762), which fits, so nothing moves.
  EXPECT_EQ(fitToScreen({10, 40}, {1280, 720}, {{0, 0}, {1920, 1040}}, frame), (ScaledGeometry{{10, 40}, {1280, 720}}));
  // The frame takes its share of the area: 1024 - 2 - 2 = 1020 wide and 600 - 30 - 2 = 568 high,
  // starting at (2, 30).
  EXPECT_EQ(fitToScreen({10, 40}, {1280, 720}, {{0, 0}, {1024, 600}}, frame), (ScaledGeometry{{2, 30}, {1020, 568}}));
  // With y at 10 the frame would begin at 10 - 30 = -20, so the content moves down to 30.
  EXPECT_EQ(fitToScreen({10, 10}, {1280, 720}, {{0, 0}, {1920, 1040}}, frame), (ScaledGeometry{{10, 30}, {1280, 720}}))
      << "the title bar stays on the screen";
}

// The picture of the whole free area of the screen with the window where it lies on it: what
// lies beyond the area is what the operator never sees.
void saveScreenPicture(QWidget& window, const QRect& area, const std::string& name) {
  // Pictures are written only when the variable names a folder; otherwise the test just checks.
  const char* dir = std::getenv("CORVANE_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  QPixmap screen(area.size());
  screen.fill(QColor(60, 60, 70));
  {
    // The inner scope ends the painter before the pixmap is saved.
    QPainter p(&screen);
    // Both positions are in screen coordinates, so the difference is the place in the picture: a
    // window at (10, 42) on an area starting at (0, 32) is drawn at (10, 10).
    p.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
  }
  std::filesystem::create_directories(dir);
  screen.save(QString::fromStdString((std::filesystem::path(dir) / (name + ".png")).string()), "PNG");
}

TEST(LauncherWindowScreenshots, TheOnboardingsButtonsStayOnASmallScreen) {
  test::ensureWidgetApplication();
  // The screen is looked up at the position the window asks for below. No screen may cover that
  // point, hence the primary one as a fallback.
  QScreen* screen = QGuiApplication::screenAt(QPoint(10, 10));
  if (!screen) screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();

  auto store = std::make_shared<MemoryPreferenceStore>();
  OnboardingService onboarding(store);
  ShellWindow window;
  auto* home = new QWidget;
  home->setObjectName("standInHome");
  home->setStyleSheet("QWidget#standInHome { background: #101018; }");
  window.setContent(home);
  ASSERT_TRUE(window.create("Corvane", {10, 10}, {1280, 720}));
  OnboardingDeps deps;
  deps.service = &onboarding;
  deps.texts = [] { return AppLocalizations::forLanguage(Language::en); };
  // The pointer becomes null if the screen is deleted elsewhere first, and the delete at the end
  // then does nothing.
  QPointer<OnboardingScreen> onboardingScreen = openOnboarding(home, deps, {});
  window.showNormalWindow();
  // Showing and layout need the event loop; geometry read before it has run could be out of date.
  test::processEventsFor(50);

  // On a smaller area the size has to shrink, so there only the containment below is checked.
  if (area.width() >= 1280 && area.height() >= 720) {
    EXPECT_EQ(window.size(), QSize(1280, 720));
  }
  EXPECT_TRUE(area.contains(window.frameGeometry())) << "the window reaches beyond the screen's free area: "
      << window.geometry().x() << "," << window.geometry().y() << " " << window.width() << "x" << window.height()
      << " on " << area.width() << "x" << area.height();
  for (const char* name : {"onboardingSkip", "onboardingNext"}) {
    auto* button = onboardingScreen->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    // Mapped to global coordinates, the button can be compared with the screen's area; contains()
    // asks for the whole button, not just a part.
    const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(area.contains(onScreen)) << name << " lies off the screen";
  }
  saveScreenPicture(window, area,
                    "launcher_window_onboarding_" + std::to_string(area.width()) + "x" + std::to_string(area.height()));
  // The onboarding screen was given a plain pointer to the local service, so it is deleted while
  // that service still exists.
  delete onboardingScreen.data();
  window.destroyWindow();
}

}  // namespace
}  // namespace corvane::launcher
