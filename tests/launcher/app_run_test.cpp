// The whole application as it ships: the launcher's window and engine layer load data/app.so
// with the real plug-ins, over fresh documents and config folders.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "base/main_loop.h"
#include "launcher/engine_window.h"
#include "launcher/launcher_core.h"
#include "platform/platform_plugins.h"
#include "platform/qt/qt_loop.h"
#include "tests/platform/audio/private_jack_server.h"

namespace {

using namespace corvane::launcher;

bool waitFor(const std::function<bool()>& done, int boundMs) {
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

// The first cue's progress as the cue list shows it (0 while it does not run); the role is
// the list model's ProgressRole.
double firstCueProgress() {
  auto* list = findNamed<QAbstractItemView>("cueListView");
  if (!list || !list->model() || list->model()->rowCount() == 0) return 0;
  return list->model()->index(0, 0).data(Qt::UserRole + 5).toDouble();
}

// The notice of the home screen's information strip, as its full text.
bool stripSays(const QString& part) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (auto* label : top->findChildren<QLabel*>(QStringLiteral("stripText"))) {
      if (label->accessibleName().contains(part)) return true;
    }
  }
  return false;
}

TEST(ApplicationRun, SpaceRunsTheFirstCueItsScreensOpenAndThePlaylistIsOnDiskAfterTheWindowCloses) {
  const QString home = QDir::temp().filePath(QStringLiteral("corvane-app-run-%1").arg(QCoreApplication::applicationPid()));
  QDir(home).removeRecursively();
  setenv("CORVANE_DOCUMENTS_DIR", QDir(home).filePath("Documents").toUtf8().constData(), 1);
  setenv("CORVANE_CONFIG_DIR", QDir(home).filePath("config").toUtf8().constData(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The application plays through a JACK server of this test's own, which it kills later on.
  std::unique_ptr<corvane::audiotest::PrivateJackServer> server;
  if (corvane::audiotest::PrivateJackServer::installed()) {
    server = std::make_unique<corvane::audiotest::PrivateJackServer>();
    ASSERT_TRUE(server->start()) << "the private JACK server did not answer";
  }

  int argc = 1;
  char name[] = "corvane8";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationName("Corvane");
  QApplication::setApplicationVersion("2.2.0+387");
  corvane::QtLoop loop;
  corvane::setMainLoop(&loop);
  {
    EngineWindow window(buildEngineProject(CORVANE_DATA_FOLDER, {}), corvane::platformPluginEntries(), loop,
                        &corvane::registerPlatformServices);
    ASSERT_TRUE(window.create("Corvane", {10, 10}, {1280, 720})) << window.startError();
    window.showNormalWindow();
    QApplication::setActiveWindow(&window);

    // The home screen with the demonstration playlist.
    ASSERT_TRUE(waitFor(
        [] {
          auto* go = findNamed<QPushButton>("homeGoButton");
          auto* list = findNamed<QAbstractItemView>("cueListView");
          return go && go->isVisible() && list && list->model() && list->model()->rowCount() > 0;
        },
        30'000))
        << "the home screen never showed the playlist";

    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, Qt::Key_Space);
    EXPECT_TRUE(waitFor([] { return firstCueProgress() > 0.0; }, 10'000)) << "the first cue's progress never moved";
    const double first = firstCueProgress();
    EXPECT_TRUE(waitFor([first] { return firstCueProgress() > first; }, 5'000)) << "the progress stood still";

    if (server) {
      // The server dies under the running cue: the screen says so and shows the cue stopped.
      server->kill();
      EXPECT_TRUE(waitFor([] { return stripSays(QStringLiteral("JACK Audio Connection Kit")); }, 3'000))
          << "no notice of the lost output";
      EXPECT_TRUE(waitFor([] { return firstCueProgress() == 0.0; }, 3'000)) << "the cue still shows as running";
    }

    // The add-cue menu, the settings sheet and the show manager open over the running show.
    auto* add = findNamed<QAbstractButton>("homeAddCueButton");
    ASSERT_NE(add, nullptr);
    add->click();
    ASSERT_TRUE(waitFor([] { return findNamed<QDialog>("addMenuSheet") != nullptr; }, 5'000))
        << "the add-cue menu did not open";
    findNamed<QDialog>("addMenuSheet")->reject();

    auto* settings = findNamed<QAbstractButton>("appBarSettingsButton");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isEnabled());
    settings->click();
    ASSERT_TRUE(waitFor([] { return findNamed<QWidget>("settingsSheet") != nullptr; }, 5'000))
        << "the settings sheet did not open";
    delete findNamed<QWidget>("settingsSheet");

    auto* manager = findNamed<QWidget>("appBarShowManagerButton");
    ASSERT_NE(manager, nullptr);
    QTest::mouseClick(manager, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return findNamed<QWidget>("showManagerPage") != nullptr; }, 5'000))
        << "the show manager did not open";
    // Back to the home screen, which takes the manager's answer.
    findNamed<QAbstractButton>("managerBackButton")->click();
    EXPECT_TRUE(waitFor([] { return findNamed<QWidget>("showManagerPage") == nullptr; }, 5'000))
        << "the show manager did not close";

    const auto closing = std::chrono::steady_clock::now();
    window.close();
    EXPECT_TRUE(waitFor([&window] { return !window.isVisible(); }, 10'000)) << "the window did not close";
    auto closed = std::chrono::steady_clock::now() - closing;
    // The saves' follow-up writes (the backup record, the index) finish on the loop.
    waitFor([] { return false; }, 1'000);
    const auto destroying = std::chrono::steady_clock::now();
    window.destroyWindow();
    closed += std::chrono::steady_clock::now() - destroying;
    // With its server gone as much as with it.
    EXPECT_LT(closed, std::chrono::seconds(2));
  }
  corvane::setMainLoop(nullptr);
  EXPECT_TRUE(QFile::exists(QDir(home).filePath("Documents/CorvaneData/Playlists/default/playlist.json")));
  QDir(home).removeRecursively();
}

}  // namespace
