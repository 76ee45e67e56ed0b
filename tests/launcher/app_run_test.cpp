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
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "base/main_loop.h"
#include "platform/qt/qt_loop.h"
#include "tests/launcher/app_process.h"
#include "tests/launcher/app_window.h"
#include "tests/platform/audio/private_jack_server.h"
#include "tests/platform/midi/jack_midi_sender.h"

namespace {

using namespace corvane::launcher;

using corvane::apptest::waitFor;

using corvane::apptest::findNamed;
using corvane::apptest::homeScreenShowsItsCues;
using corvane::apptest::windowShowsAFrame;

// The first cue's progress as the cue list shows it (0 while it does not run); the role is
// the list model's ProgressRole.
double firstCueProgress() {
  auto* list = findNamed<QAbstractItemView>("cueListView");
  if (!list || !list->model() || list->model()->rowCount() == 0) return 0;
  return list->model()->index(0, 0).data(Qt::UserRole + 5).toDouble();
}

// Whether any cue of the list shows progress (runs).
bool anyCueRuns() {
  auto* list = findNamed<QAbstractItemView>("cueListView");
  if (!list || !list->model()) return false;
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    if (list->model()->index(row, 0).data(Qt::UserRole + 5).toDouble() > 0.0) return true;
  }
  return false;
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
  corvane::apptest::useFreshFolders(home);
  // The application plays through a JACK server of this test's own, which it kills later on.
  std::unique_ptr<corvane::audiotest::PrivateJackServer> server;
  if (corvane::audiotest::PrivateJackServer::installed()) {
    server = std::make_unique<corvane::audiotest::PrivateJackServer>();
    ASSERT_TRUE(server->start()) << "the private JACK server did not answer";
  }

  corvane::apptest::ApplicationRuntime runtime;
  QApplication::setApplicationVersion("2.2.0+387");
  corvane::QtLoop& loop = runtime.loop();
  {
    std::string error;
    auto opened = corvane::apptest::openApplicationWindow(CORVANE_DATA_FOLDER, loop, &error);
    ASSERT_TRUE(opened) << error;
    EngineWindow& window = *opened;
    QApplication::setActiveWindow(&window);

    // The home screen with the demonstration playlist.
    ASSERT_TRUE(waitFor(&homeScreenShowsItsCues, 30'000)) << "the home screen never showed the playlist";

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
  EXPECT_TRUE(QFile::exists(QDir(home).filePath("Documents/CorvaneData/Playlists/default/playlist.json")));
  QDir(home).removeRecursively();
}

// --- the whole application in a process of its own, with its JACK server killed, restarted
// and frozen (SIGSTOP) under it: the process's exit code and the time its close takes are
// what counts, so each run is this test program again with one scenario. ---

constexpr const char* kScenarioVariable = "CORVANE_APP_RUN_SCENARIO";
constexpr const char* kClosingLine = "CORVANE-APP-RUN-CLOSED-IN-MS";
using Clock = std::chrono::steady_clock;
// The close's two parts, for the exit handler.
Clock::time_point destroying;
Clock::duration closed{};
constexpr const char* kPedalClient = "corvane-app-pedal";

bool stripSaysNoOutput() {
  return stripSays(QStringLiteral("No sound output available")) || stripSays(QStringLiteral("Nenhuma saída de áudio"));
}
bool stripSaysLost() { return stripSays(QStringLiteral("JACK Audio Connection Kit")); }

// A note from a pedal of the test, bound to GO in the preferences, starts a cue; the needle's
// cue is stopped first so that the GO shows. Sends until the input has connected the pedal.
bool pedalRunsGo(corvane::miditest::JackMidiSender& pedal, int boundMs) {
  QElapsedTimer bound;
  bound.start();
  while (bound.elapsed() < boundMs) {
    if (anyCueRuns()) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow(),
                      Qt::Key_Escape);
      waitFor([] { return !anyCueRuns(); }, 2'000);
      continue;
    }
    pedal.send(0x90, 60, 100);
    if (waitFor([] { return anyCueRuns(); }, 200)) return true;
  }
  return false;
}

// One run of the application as the scenario says; ends by closing the window, and its exit
// handler writes kClosingLine with the close's time on standard output. Its exit code is the
// parent's to judge.
void runScenario(const std::string& scenario) {
  const QString home = QDir::temp().filePath(QStringLiteral("corvane-app-scenario-%1").arg(::getpid()));
  corvane::apptest::useFreshFolders(home);
  const QString config = QDir(home).filePath("config");
  {
    // The pedal's note 60 is GO, and the pedal is the remembered MIDI device.
    std::ofstream prefs(QDir(config).filePath("preferences.json").toStdString());
    prefs << R"({"midi_selected_device_id": ")" << kPedalClient << R"(:out", )"
          << R"("midi_button_config": "{\"midi:NOTE:60\":{\"type\":\"go\"}}"})" << "\n";
  }
  // Ends with the process, after the close was stamped: the server's own shutdown is not
  // the application's close.
  static corvane::audiotest::PrivateJackServer server;
  ASSERT_TRUE(server.start()) << "the private JACK server did not answer";
  if (scenario == "frozen-start") server.freeze();

  corvane::apptest::ApplicationRuntime runtime;
  corvane::QtLoop& loop = runtime.loop();
  {
    QElapsedTimer started;
    started.start();
    std::string error;
    auto opened = corvane::apptest::openApplicationWindow(CORVANE_DATA_FOLDER, loop, &error);
    ASSERT_TRUE(opened) << error;
    EngineWindow& window = *opened;
    QApplication::setActiveWindow(&window);
    // No call into the sound server's library holds up the window, its first frame or the
    // show's cues: a frozen server would hold them until the thaw below, which this thread has
    // not reached, and a wait for the output's answer until its bound (3 s). The bounds leave
    // room for the sanitizers on a busy machine (the window about 0.3 s unloaded, 1.1 s seen
    // under CI's load; the frame comes with it); how fast they come is the window benchmark's.
    if (scenario == "frozen-start") {
      EXPECT_LT(started.elapsed(), 3'000) << "the window took " << started.elapsed() << " ms";
      EXPECT_TRUE(waitFor([&window] { return windowShowsAFrame(window); }, 30'000)) << "no frame was ever drawn";
      EXPECT_LT(started.elapsed(), 3'000) << "the first frame took " << started.elapsed() << " ms";
    }
    ASSERT_TRUE(waitFor(&homeScreenShowsItsCues, 30'000)) << "the home screen never showed the playlist";

    std::unique_ptr<corvane::miditest::JackMidiSender> pedal;
    if (scenario == "frozen-start") {
      EXPECT_TRUE(waitFor(&stripSaysNoOutput, static_cast<int>(3'500 - std::min<qint64>(started.elapsed(), 3'500))))
          << "no notice of the missing output within 3.5 s";
      server.thaw();
      EXPECT_TRUE(waitFor([] { return !stripSaysNoOutput(); }, 8'000)) << "the output did not come back";
      pedal = std::make_unique<corvane::miditest::JackMidiSender>(kPedalClient);
      ASSERT_TRUE(pedal->ok());
      EXPECT_TRUE(pedalRunsGo(*pedal, 8'000)) << "MIDI did not come back once the server ran";
    }
    if (scenario == "restart") {
      server.kill();
      EXPECT_TRUE(waitFor(&stripSaysLost, 3'000)) << "no notice of the lost output";
      ASSERT_TRUE(server.start());
      EXPECT_TRUE(waitFor([] { return !stripSaysLost(); }, 6'000)) << "the output did not come back";
      pedal = std::make_unique<corvane::miditest::JackMidiSender>(kPedalClient);
      ASSERT_TRUE(pedal->ok());
      EXPECT_TRUE(pedalRunsGo(*pedal, 6'000)) << "a GO bound to the pedal did not run after the restart";
    }
    if (scenario == "frozen-close") {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Space);
      waitFor([] { return anyCueRuns(); }, 5'000);
    }
    // Closed right after the GO: the loads that it and the needle started may still be on
    // their way, and must not outlive the engine they report to.
    if (scenario == "frozen-close") server.freeze();
    // The close as the operator sees it: the window's close, then (after the saves' follow-up
    // writes, as above) its end and the process's exit, which an exit handler stamps.
    auto closing = Clock::now();
    window.close();
    waitFor([&window] { return !window.isVisible(); }, 10'000);
    closed = Clock::now() - closing;
    waitFor([] { return false; }, 1'000);
    destroying = Clock::now();
    std::atexit([] {
      const auto took = closed + (Clock::now() - destroying);
      std::printf("%s %lld\n", kClosingLine,
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
      std::fflush(stdout);
    });
    window.destroyWindow();
    pedal.reset();
  }
  EXPECT_TRUE(QFile::exists(QDir(home).filePath("Documents/CorvaneData/Playlists/default/playlist.json")))
      << "the close-time saves did not land";
  QDir(home).removeRecursively();
  // A server frozen at the close stays frozen while the process ends.
}

struct ScenarioRun {
  corvane::apptest::ChildRun child;
  std::optional<double> closeSeconds;  // the close as the run stamped it
};

// This program again, running one scenario; bounded at 120 s.
ScenarioRun runChild(const std::string& scenario) {
  ScenarioRun run{corvane::apptest::runSelf(kScenarioVariable, scenario, {"--gtest_filter=ApplicationScenario.Run"}), {}};
  const std::string& output = run.child.output;
  if (const auto at = output.find(kClosingLine); at != std::string::npos) {
    run.closeSeconds = std::atof(output.c_str() + at + std::strlen(kClosingLine)) / 1000.0;
  }
  return run;
}

void expectCleanExit(const ScenarioRun& run) {
  const int status = run.child.status;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1) << "\n"
                                 << run.child.output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << run.child.output;
  ASSERT_TRUE(run.closeSeconds) << "it never closed\n" << run.child.output;
  EXPECT_LT(*run.closeSeconds, 2.0) << "the close took " << *run.closeSeconds << " s";
}

// The scenario of a parent's run; skipped when run on its own.
TEST(ApplicationScenario, Run) {
  const char* scenario = std::getenv(kScenarioVariable);
  if (!scenario) GTEST_SKIP() << "run by the ApplicationRun tests in a process of its own";
  runScenario(scenario);
}

// After its server was killed and a new one started, the application's output and MIDI come
// back by themselves (a pedal note bound to GO runs it) and it closes with exit code 0 within
// 2 s, every time: the dead server's clients end with their sound hosts.
TEST(ApplicationRun, AfterTheServerRestartsMidiRunsGoAndTheApplicationExitsZeroThreeTimesOverWithin2s) {
  if (!corvane::audiotest::PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    expectCleanExit(runChild("restart"));
  }
}

// A server frozen before the application starts: the window comes and draws at once, the home
// screen lists the show before the thaw, and the notice of the missing output comes within
// 3.5 s; once the server runs on, output and MIDI come back by
// themselves. A server frozen at the close holds up the exit for less than 2 s.
TEST(ApplicationRun, AFrozenServerAtStartOrAtCloseHoldsUpNeitherTheWindowNorTheExit) {
  if (!corvane::audiotest::PrivateJackServer::installed()) GTEST_SKIP() << "jackd is not installed";
  for (const char* scenario : {"frozen-start", "frozen-close"}) {
    SCOPED_TRACE(scenario);
    expectCleanExit(runChild(scenario));
  }
}

}  // namespace
