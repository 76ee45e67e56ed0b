// Stands in for the application library: records what the launcher handed it, then closes
// the main window the way a user would.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <cstdlib>

#include "platform/api/engine_host.h"
#include "platform/api/plugin_registry.h"

namespace {

QString probeFile() {
  return QString::fromLocal8Bit(std::getenv("CORVANE_PROBE_OUT"));
}

void record(const QByteArray& line) {
  QFile out(probeFile());
  if (out.open(QIODevice::Append)) out.write(line + "\n");
}

// What Qt does when the system's fonts or theme change: a theme change to every window. Then an
// application font change, which is not one.
void changeTheSystemsFonts() {
  for (auto* w : QApplication::topLevelWidgets()) {
    if (!w->isWindow() || !w->windowHandle()) continue;
    QEvent themeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(w->windowHandle(), &themeChange);
    QEvent fontChange(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(w, &fontChange);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int corvane_app_main(corvane::EngineHost* host,
                                                                       const char* const* argv, int argc) {
  QFile out(probeFile());
  if (!out.open(QIODevice::WriteOnly)) return 1;
  for (int i = 0; i < argc; ++i) out.write(QByteArray("arg:") + argv[i] + "\n");
  for (auto role : host->plugins().registrationOrder()) {
    out.write(QByteArray("plugin:") + corvane::pluginRoleName(role) + "\n");
  }
  out.write(QByteArray("assets:") + host->assetsPath().c_str() + "\n");
  // How Qt itself was set up: command-line options must not have reached it.
  out.write("qt:" + QGuiApplication::platformName().toUtf8() + "," + QApplication::style()->name().toUtf8() + "," +
            (QGuiApplication::layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr") + "\n");
  host->setRootView(new QLabel("probe"));
  out.write(QByteArray("root:") + (host->rootView() ? "set" : "none") + "\n");
  out.close();
  host->setFontsChangedHandler([] { record("fonts:changed"); });
  host->addNextFrameCallback([] {
    QTimer::singleShot(0, [] {
      changeTheSystemsFonts();
      for (auto* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible()) w->close();
    });
  });
  return 0;
}
