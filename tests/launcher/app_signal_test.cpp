// The whole application in a process of its own ends on SIGTERM, SIGINT and SIGHUP as it
// ends on its window's close: an edit whose debounced save is still pending when the signal
// comes is on disk afterwards, the exit code is 0, and the close takes less than 2 s, also
// with its JACK server frozen.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "launcher/quit_signals.h"
#include "tests/launcher/app_process.h"
#include "tests/launcher/app_window.h"
#include "tests/platform/audio/private_jack_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using corvane::apptest::findNamed;

constexpr const char* kScenarioVariable = "CORVANE_APP_SIGNAL_SCENARIO";
constexpr const char* kClosedLine = "CORVANE-APP-SIGNAL-CLOSED-IN-MS";
// A duplicated cue's id carries this; the demonstration playlist has none.
constexpr const char* kCopyMark = "_copy_";

struct Scenario {
  const char* name;
  int signal;
  bool frozenServer;
};
constexpr Scenario kScenarios[] = {
    {"term", SIGTERM, false}, {"int", SIGINT, false}, {"hup", SIGHUP, false}, {"term-frozen", SIGTERM, true}};

const Scenario* scenarioNamed(const std::string& name) {
  for (const Scenario& s : kScenarios) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

// The child's folders, which the parent reads after it ended: named after the parent.
QString homeOf(pid_t parent, const std::string& scenario) {
  return QDir::temp().filePath(QStringLiteral("corvane-app-signal-%1-%2").arg(parent).arg(QString::fromStdString(scenario)));
}
QString playlistFileIn(const QString& home) {
  return QDir(home).filePath("Documents/CorvaneData/Playlists/default/playlist.json");
}
bool fileHolds(const QString& path, const char* text) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

using corvane::apptest::waitFor;

int cueRows() {
  auto* list = findNamed<QAbstractItemView>("cueListView");
  return list && list->model() ? list->model()->rowCount() : 0;
}

// A popup is a window of its own: it is one of the top-level widgets, not a child of one.
QMenu* popupNamed(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QLatin1String(name) && top->isVisible()) return qobject_cast<QMenu*>(top);
  }
  return findNamed<QMenu>(name);
}

// The first cue duplicated through its menu, as the operator does it: a change whose save
// waits for the debounce. The menu stays open: its close makes the application inactive
// here (no window manager gives the focus back), which saves at once.
bool duplicateTheFirstCue() {
  auto* list = findNamed<QAbstractItemView>("cueListView");
  if (!list) return false;
  const int before = cueRows();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Menu);
  QMenu* menu = nullptr;
  waitFor([&menu] { return (menu = popupNamed("cueContextMenu")) != nullptr; }, 5'000);
  if (!menu) return false;
  auto* duplicate = menu->findChild<QAction*>("cueMenu_duplicate");
  if (!duplicate) return false;
  duplicate->trigger();
  return waitFor([before] { return cueRows() == before + 1; }, 5'000);
}

// One run of the application that a signal ends, 50 ms after an edit. Prints kClosedLine
// with the time from the signal to the end of the application's objects.
void runScenario(const Scenario& scenario) {
  const QString home = homeOf(::getppid(), scenario.name);
  corvane::apptest::useFreshFolders(home);
  // Outlives the application: the server's own end is not the application's close.
  static corvane::audiotest::PrivateJackServer server;
  ASSERT_TRUE(server.start()) << "the private JACK server did not answer";
  // As a desktop session starts it: a runner started under nohup passed SIGHUP on ignored,
  // which the application leaves so.
  ::signal(SIGHUP, SIG_DFL);

  Clock::time_point signalled{};
  {
    corvane::apptest::ApplicationRuntime runtime;
    std::string error;
    auto window = corvane::apptest::openApplicationWindow(CORVANE_DATA_FOLDER, runtime.loop(), &error);
    ASSERT_TRUE(window) << error;
    // What the launcher's entry point does with its window.
    corvane::launcher::QuitSignals quitSignals(*window);
    ASSERT_TRUE(quitSignals.installed());
    window->setQuitOnClose(true);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitFor(&corvane::apptest::homeScreenShowsItsCues, 30'000)) << "the home screen never showed the playlist";

    ASSERT_TRUE(duplicateTheFirstCue()) << "the first cue could not be duplicated";
    const QString playlist = playlistFileIn(home);
    const int signal = scenario.signal;
    const bool freeze = scenario.frozenServer;
    QTimer::singleShot(50, [&, signal, freeze] {
      // Otherwise this run says nothing about the pending save.
      EXPECT_FALSE(fileHolds(playlist, kCopyMark)) << "the edit was saved before the signal came";
      if (freeze) server.freeze();
      signalled = Clock::now();
      ::kill(::getpid(), signal);
    });
    QApplication::exec();
    window->destroyWindow();
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
  std::printf("%s %lld\n", kClosedLine, static_cast<long long>(took.count()));
  std::fflush(stdout);
  // A frozen server stays frozen while the process ends.
}

struct SignalRun {
  corvane::apptest::ChildRun child;
  std::optional<double> closeSeconds;
  bool editSaved = false;
};

SignalRun runChild(const Scenario& scenario) {
  const QString home = homeOf(::getpid(), scenario.name);
  SignalRun run{corvane::apptest::runSelf(kScenarioVariable, scenario.name, {"--gtest_filter=ApplicationSignalScenario.Run"}),
                {}, false};
  if (const auto at = run.child.output.find(kClosedLine); at != std::string::npos) {
    run.closeSeconds = std::atof(run.child.output.c_str() + at + std::strlen(kClosedLine)) / 1000.0;
  }
  run.editSaved = fileHolds(playlistFileIn(home), kCopyMark);
  QDir(home).removeRecursively();
  return run;
}

void expectClosedAsTheWindowCloses(const Scenario& scenario) {
  SCOPED_TRACE(scenario.name);
  const SignalRun run = runChild(scenario);
  const int status = run.child.status;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1) << "\n"
                                 << run.child.output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << run.child.output;
  EXPECT_TRUE(run.editSaved) << "the edit made 50 ms before the signal is lost\n" << run.child.output;
  ASSERT_TRUE(run.closeSeconds) << "it never closed\n" << run.child.output;
  EXPECT_LT(*run.closeSeconds, 2.0) << "the close took " << *run.closeSeconds << " s";
}

// The scenario of a parent's run; skipped when run on its own.
TEST(ApplicationSignalScenario, Run) {
  const char* name = std::getenv(kScenarioVariable);
  if (!name) GTEST_SKIP() << "run by the ApplicationSignal tests in a process of its own";
  const Scenario* scenario = scenarioNamed(name);
  ASSERT_NE(scenario, nullptr) << name;
  runScenario(*scenario);
}

TEST(ApplicationSignal, TermIntAndHupSaveThePendingEditAndExitZeroWithin2s) {
  if (!corvane::audiotest::PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
  for (const char* name : {"term", "int", "hup"}) expectClosedAsTheWindowCloses(*scenarioNamed(name));
}

TEST(ApplicationSignal, TermWithTheServerFrozenStillSavesAndExitsZeroWithin2s) {
  if (!corvane::audiotest::PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
  expectClosedAsTheWindowCloses(*scenarioNamed("term-frozen"));
}

}  // namespace
