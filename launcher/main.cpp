#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdio>

#include "launcher/engine_window.h"
#include "launcher/launcher_core.h"
#include "launcher/quit_signals.h"
#include "base/main_loop.h"
#include "platform/platform_plugins.h"
#include "platform/qt/qt_loop.h"

using namespace corvane::launcher;

int main(int argc, char** argv) {
  auto arguments = commandLineArgumentsUtf8(argc, argv);

  // Every argument belongs to the application. Qt would act on the ones it knows ("-platform",
  // "-style", "-reverse", ...) and change or abort the launcher itself, so it sees only the
  // program name; its settings stay reachable through its environment variables.
  char programName[] = "corvane8";
  char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
  int qtArgc = 1;
  QApplication app(qtArgc, qtArgv);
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
                      corvane::platformPluginEntries(), loop, &corvane::registerPlatformServices);
  // A logout, `systemctl stop` or `kill` closes the window as its close button does, from
  // before the application starts loading: the last edits are saved and the exit code is 0.
  QuitSignals quitSignals(window);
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
