// The whole application as it ships, started while its sound server is down: the pre-show
// check of a show leads with the no-output error, and the server's start takes it away.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/launcher/app_process.h"
#include "tests/launcher/app_window.h"
#include "tests/platform/audio/private_jack_server.h"

namespace {

using corvane::apptest::findNamed;

using corvane::apptest::waitFor;

// The first enabled pre-show check button of the show manager's cards.
QAbstractButton* showPreflightButton() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (auto* button : top->findChildren<QAbstractButton*>()) {
      if (button->objectName().startsWith(QLatin1String("showPreflight:")) && button->isEnabled()) return button;
    }
  }
  return nullptr;
}

QString firstFindingTitle() {
  auto* sheet = findNamed<QWidget>("preShowCheckSheet");
  auto* tile = sheet ? sheet->findChild<QWidget*>(QStringLiteral("preflightItem_0")) : nullptr;
  auto* title = tile ? tile->findChild<QLabel*>(QStringLiteral("preflightTitle")) : nullptr;
  return title ? title->text() : QString();
}

TEST(ApplicationPreflight, TheCheckLeadsWithTheMissingOutputUntilTheServerStarts) {
  if (!corvane::audiotest::PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
  const QString home = QDir::temp().filePath(QStringLiteral("corvane-app-preflight-%1").arg(::getpid()));
  corvane::apptest::useFreshFolders(home);
  // Named for this test and not started yet: the application finds no output.
  corvane::audiotest::PrivateJackServer server;
  corvane::apptest::ApplicationRuntime runtime;
  {
    std::string error;
    auto window = corvane::apptest::openApplicationWindow(CORVANE_DATA_FOLDER, runtime.loop(), &error);
    ASSERT_TRUE(window) << error;
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitFor(&corvane::apptest::homeScreenShowsItsCues, 30'000)) << "the home screen never showed the playlist";

    const QString missing = QStringLiteral("No sound output available: cues run in silence. Still trying to connect…");
    auto* manager = findNamed<QWidget>("appBarShowManagerButton");
    ASSERT_NE(manager, nullptr);
    QTest::mouseClick(manager, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return showPreflightButton() != nullptr; }, 10'000)) << "no show to check";
    QAbstractButton* check = showPreflightButton();
    check->click();
    ASSERT_TRUE(waitFor([] { return findNamed<QWidget>("preShowCheckSheet") != nullptr; }, 10'000))
        << "the pre-show check did not open";
    // Open before the engine may have said so: the sheet hears it then.
    EXPECT_TRUE(waitFor([&missing] { return firstFindingTitle() == missing; }, 5'000))
        << "the check's first line is " << firstFindingTitle().toStdString();
    EXPECT_NE(findNamed<QAbstractButton>("preflightMain")->text(), QStringLiteral("Start show"));

    ASSERT_TRUE(server.start());
    EXPECT_TRUE(waitFor([&missing] { return !firstFindingTitle().isEmpty() && firstFindingTitle() != missing; }, 10'000))
        << "the line stayed after the output came";

    findNamed<QAbstractButton>("preflightClose")->click();
    EXPECT_TRUE(waitFor([] { return findNamed<QWidget>("preShowCheckSheet") == nullptr; }, 5'000));
    window->close();
    waitFor([&window] { return !window->isVisible(); }, 10'000);
    // The saves' follow-up writes (the backup record, the index) finish on the loop.
    waitFor([] { return false; }, 1'000);
    window->destroyWindow();
  }
  QDir(home).removeRecursively();
}

}  // namespace
