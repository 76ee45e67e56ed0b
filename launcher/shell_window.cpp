#include "launcher/shell_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "launcher/title_bar.h"

namespace corvane::launcher {

namespace {
int gActiveWindows = 0;
}

ShellWindow::ShellWindow() { ++gActiveWindows; }

ShellWindow::~ShellWindow() { --gActiveWindows; }

int ShellWindow::activeWindowCount() { return gActiveWindows; }

bool ShellWindow::create(const std::string& title, Point origin, Size size) {
  destroyWindow();
  setWindowTitle(QString::fromStdString(title));
  // The screen that holds the origin, as the native window would land on it; a screen smaller
  // than the wish gets a window of its free area rather than one whose edges lie beyond it.
  QScreen* screen = QGuiApplication::screenAt(QPoint(origin.x, origin.y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  ScreenArea area;
  if (screen) {
    const QRect free = screen->availableGeometry();
    area = {{free.x(), free.y()}, {free.width(), free.height()}};
  }
  winId();  // make the native window now, so the title bar can be themed before showing
  // The frame counts where the window system knows it before the window is shown.
  FrameMargins frame;
  if (QWindow* native = windowHandle()) {
    const QMargins m = native->frameMargins();
    frame = {m.left(), m.top(), m.right(), m.bottom()};
  }
  const ScaledGeometry placed = fitToScreen(origin, size, area, frame);
  setGeometry(placed.origin.x, placed.origin.y, placed.size.width, placed.size.height);
  applyTitleBarTheme();
  _created = true;
  // The window stays hidden until the derived part has its content: a failed start never
  // flashes an empty window.
  return onCreated();
}

bool ShellWindow::showNormalWindow() {
  const bool wasVisible = isVisible();
  showNormal();
  return wasVisible;
}

void ShellWindow::destroyWindow() {
  if (!_created) return;
  onDestroyed();
  _created = false;
  hide();
}

void ShellWindow::setContent(QWidget* child) {
  _content = child;
  if (!child) return;
  child->setParent(this);
  child->setGeometry(clientArea());
  child->show();
  child->setFocus();
}

bool ShellWindow::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowActivate:
      if (_content) _content->setFocus();
      break;
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
      applyTitleBarTheme();
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void ShellWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (_content) _content->setGeometry(clientArea());
}

void ShellWindow::closeEvent(QCloseEvent* e) {
  e->accept();
  destroyWindow();
  if (_quitOnClose) QCoreApplication::quit();
}

void ShellWindow::applyTitleBarTheme() { setTitleBarDark(windowHandle(), titleBarDark(readAppsUseLightTheme())); }

}  // namespace corvane::launcher
