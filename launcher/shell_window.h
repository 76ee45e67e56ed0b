#pragma once

#include <QWidget>
#include <string>

#include "launcher/launcher_core.h"

namespace corvane::launcher {

// The launcher's top-level window: created at a logical position and size, one content
// child filling the client area, the user's title-bar look, and optionally the end of the
// event loop when it closes. Qt scales logical units to the monitor itself.
class ShellWindow : public QWidget {
 public:
  ShellWindow();
  ~ShellWindow() override;

  // Creates (or re-creates) the native window; false when the derived part could not start.
  // A screen too small for `size` gets a window of its free area (see fitToScreen).
  bool create(const std::string& title, Point origin, Size size);
  // Shows the window normally; true when it was visible before.
  bool showNormalWindow();
  void destroyWindow();
  void setContent(QWidget* child);
  QWidget* content() const { return _content; }
  QRect clientArea() const { return rect(); }
  void setQuitOnClose(bool quit) { _quitOnClose = quit; }
  bool isCreated() const { return _created; }

  static int activeWindowCount();

 protected:
  virtual bool onCreated() { return true; }
  virtual void onDestroyed() {}
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  void applyTitleBarTheme();

 private:
  QWidget* _content = nullptr;
  bool _quitOnClose = false;
  bool _created = false;
};

}  // namespace corvane::launcher
