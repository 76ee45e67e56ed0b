#pragma once

// The application as the launcher starts it, in this process: data/app.so with the
// real plug-ins, at 1280×720 at (10, 10), and what a test or a benchmark looks for on it.
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>

#include "base/loop.h"
#include "base/main_loop.h"
#include "launcher/engine_window.h"
#include "launcher/launcher_core.h"
#include "platform/platform_plugins.h"
#include "platform/qt/qt_loop.h"

namespace corvane::apptest {

// The process-wide parts the launcher makes before its window: the QApplication named
// "Corvane", and its loop as the main loop for as long as it lives. One per process.
class ApplicationRuntime {
 public:
  ApplicationRuntime() : _app(_argc, _argv) {
    QApplication::setApplicationName("Corvane");
    setMainLoop(&_loop);
  }
  ~ApplicationRuntime() { setMainLoop(nullptr); }
  ApplicationRuntime(const ApplicationRuntime&) = delete;
  ApplicationRuntime& operator=(const ApplicationRuntime&) = delete;

  QtLoop& loop() { return _loop; }

 private:
  int _argc = 1;
  char _name[9] = "corvane8";
  char* _argv[2] = {_name, nullptr};
  QApplication _app;
  QtLoop _loop;
};

// Turns the application's loop until `done`, at most `boundMs`; whether it came.
inline bool waitFor(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer bound;
  bound.start();
  while (!done() && bound.elapsed() < boundMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Outside exec() a deleteLater waits for this.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}

template <typename T>
T* findNamed(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* found = top->findChild<T*>(QString::fromLatin1(name))) return found;
  }
  return nullptr;
}

// The home screen is up with the show's cues: its GO button shows and its list has rows.
inline bool homeScreenShowsItsCues() {
  auto* go = findNamed<QWidget>("homeGoButton");
  auto* list = findNamed<QAbstractItemView>("cueListView");
  return go && go->isVisible() && list && list->model() && list->model()->rowCount() > 0;
}

// A frame of the window has been drawn: what its screen shows of it (not a fresh rendering
// of the widgets) holds more than one colour. A window whose loop has not painted yet shows
// nothing, or one flat black.
inline bool windowShowsAFrame(QWidget& window) {
  QScreen* screen = window.screen();
  if (!screen || !window.windowHandle() || !window.windowHandle()->isExposed()) return false;
  const QImage frame = screen->grabWindow(window.winId()).toImage();
  if (frame.isNull()) return false;
  const QRgb first = frame.pixel(0, 0);
  for (int y = 0; y < frame.height(); y += 7) {
    for (int x = 0; x < frame.width(); x += 7) {
      if (frame.pixel(x, y) != first) return true;
    }
  }
  return false;
}

// Created and shown; null, with the reason in `error`, when it could not start.
inline std::unique_ptr<launcher::EngineWindow> openApplicationWindow(const std::string& dataFolder, Loop& loop,
                                                                     std::string* error) {
  auto window = std::make_unique<launcher::EngineWindow>(launcher::buildEngineProject(dataFolder, {}),
                                                         platformPluginEntries(), loop, &registerPlatformServices);
  if (!window->create("Corvane", {10, 10}, {1280, 720})) {
    if (error) *error = window->startError();
    return nullptr;
  }
  window->showNormalWindow();
  return window;
}

}  // namespace corvane::apptest
