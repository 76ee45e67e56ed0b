#include "tests/support/widget_test_env.h"

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

#include "app/shell/views/system_fonts.h"

namespace corvane::test {

void ensureWidgetApplication() {
  if (QApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "corvane-widget-test";
  static char* argv[] = {name, nullptr};
  // Kept for the life of the program: widgets of static fixtures may outlive main's locals.
  new QApplication(argc, argv);
  // The fonts the product runs with, so pictures and text measures are the product's.
  QApplication::setFont(applicationFont());
}

void processEventsFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  } while (clock.elapsed() < ms);
}

std::string saveScreenshot(QWidget& widget, const std::string& name, int width, int height) {
  const char* dir = std::getenv("CORVANE_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == '\0') return {};
  if (width > 0 && height > 0) widget.resize(width, height);
  widget.show();
  processEventsFor(50);
  std::filesystem::create_directories(dir);
  const std::string path = (std::filesystem::path(dir) / (name + ".png")).string();
  widget.grab().save(QString::fromStdString(path), "PNG");
  return path;
}

}  // namespace corvane::test
