#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdio>

#include "launcher/engine_window.h"
#include "launcher/launcher_core.h"
#include "base/main_loop.h"
#include "platform/platform_plugins.h"
#include "platform/qt/qt_loop.h"

using namespace corvane::launcher;

int main(int argc, char** argv) {
  // Qt removes the options it knows from argv: take the application's copy first.
  auto arguments = commandLineArgumentsUtf8(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName("Corvane");
  QApplication::setApplicationVersion("2.2.0+387");
  QApplication::setOrganizationDomain("com.corvane");

  // The plug-ins live in this executable and app.so keeps its own runtime: each side has its
  // own loop object, both over this one Qt event loop, so plug-in events arrive on the UI thread.
  corvane::QtLoop loop;
  corvane::setMainLoop(&loop);

  // data/ sits beside the executable, wherever it was started from.
  const QString dataFolder = QDir(QCoreApplication::applicationDirPath()).filePath(kDataFolder);
  QApplication::setWindowIcon(QIcon(QDir(dataFolder).filePath("assets/images/window_icon.png")));
  EngineWindow window(buildEngineProject(dataFolder.toStdString(), std::move(arguments)),
                      corvane::platformPluginEntries());
  if (!window.create("Corvane", {10, 10}, {1280, 720})) {
    std::fprintf(stderr, "corvane8: %s\n", window.startError().c_str());
    return 1;
  }
  window.showNormalWindow();
  window.setQuitOnClose(true);
  QApplication::exec();
  window.destroyWindow();
  corvane::setMainLoop(nullptr);
  return 0;
}
