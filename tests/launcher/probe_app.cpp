// Stands in for the application library: records what the launcher handed it, then closes
// the main window the way a user would.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <cstdlib>

#include "platform/api/engine_host.h"
#include "platform/api/plugin_registry.h"

extern "C" __attribute__((visibility("default"))) int corvane_app_main(corvane::EngineHost* host,
                                                                       const char* const* argv, int argc) {
  QFile out(QString::fromLocal8Bit(std::getenv("CORVANE_PROBE_OUT")));
  if (!out.open(QIODevice::WriteOnly)) return 1;
  for (int i = 0; i < argc; ++i) out.write(QByteArray("arg:") + argv[i] + "\n");
  for (auto role : host->plugins().registrationOrder()) {
    out.write(QByteArray("plugin:") + corvane::pluginRoleName(role) + "\n");
  }
  out.write(QByteArray("assets:") + host->assetsPath().c_str() + "\n");
  host->setRootView(new QLabel("probe"));
  out.write(QByteArray("root:") + (host->rootView() ? "set" : "none") + "\n");
  out.close();
  host->addNextFrameCallback([] {
    QTimer::singleShot(0, [] {
      for (auto* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible()) w->close();
    });
  });
  return 0;
}
