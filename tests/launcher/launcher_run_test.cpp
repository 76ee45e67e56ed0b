#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Lays out a fresh install: corvane8 with data/app.so (any library) beside it.
struct Install {
  QTemporaryDir dir;
  QString exe;
  explicit Install(const char* appLibrary) {
    exe = dir.filePath("corvane8");
    QFile::copy(CORVANE8_PATH, exe);
    QFile(exe).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(dir.path()).mkpath("data/assets");
    if (appLibrary) QFile::copy(appLibrary, dir.filePath("data/app.so"));
  }
};

struct Run {
  int exitCode = -1;
  QString probe;  // without the qt line
  QString qt;     // "platform,style,direction" as Qt was set up in the launcher
  QString err;
};

Run launch(const Install& install, const QStringList& args) {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // These runs check what the launcher hands over, not its exit: Qt's D-Bus layer can leave a
  // reply in flight when the probe quits at once, which the leak checker would count. The
  // whole application's exit is checked for leaks in app_run_tests.
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  const QString probeFile = install.dir.filePath("probe.txt");
  env.insert("CORVANE_PROBE_OUT", probeFile);
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QDir::tempPath());  // not the install folder: data/ must be found anyway
  p.start(install.exe, args);
  Run r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.err = QString::fromUtf8(p.readAllStandardError());
  QFile f(probeFile);
  if (f.open(QIODevice::ReadOnly)) {
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
      if (line.startsWith("qt:")) {
        r.qt = line.mid(3);
      } else {
        r.probe += line + "\n";
      }
    }
  }
  return r;
}

}  // namespace

TEST(LauncherRun, HandsArgumentsAndPluginsToTheApplicationAndExitsZeroOnClose) {
  Install install(PROBE_APP_PATH);
  ASSERT_TRUE(QFile::exists(install.dir.filePath("data/app.so")));
  // "-reverse" is an option Qt would take for itself; the application still receives it.
  const auto run = launch(install, {"first arg", "-reverse", QString::fromUtf8("\xC3\xBCn\xC3\xAF"), ""});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QString expected = QString::fromUtf8(
                               "arg:first arg\narg:-reverse\narg:\xC3\xBCn\xC3\xAF\narg:\n"
                               "plugin:audio_playback\nplugin:camera\nplugin:cloud_database\n"
                               "plugin:device_notifications\nplugin:cloud_identity\nplugin:cloud_core\n"
                               "plugin:secret_store\nplugin:permissions\nplugin:printing\n"
                               "plugin:audio_recording\nplugin:share_sheet\nplugin:bluetooth_le\n"
                               "plugin:url_launcher\nassets:") +
                           install.dir.filePath("data/assets") + "\nroot:set\nfonts:changed\n";
  EXPECT_EQ(run.probe.toStdString(), expected.toStdString());
  EXPECT_TRUE(run.qt.endsWith(",ltr")) << run.qt.toStdString();
  EXPECT_FALSE(run.err.contains("ICU")) << run.err.toStdString();  // the build ships no data file
}

TEST(LauncherRun, QtOptionsAmongTheArgumentsReachTheApplicationAndLeaveTheLauncherAlone) {
  Install install(PROBE_APP_PATH);
  const auto plain = launch(install, {});
  ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
  ASSERT_TRUE(plain.qt.startsWith("offscreen,")) << plain.qt.toStdString();
  const QStringList cases[] = {
      {"-platform", "xcb"},  // without a display Qt would abort the launcher
      {"-style", "windows"},
      {"--reverse"},
      {"-platformtheme", "none", "-qwindowtitle", "other"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const auto run = launch(install, args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.qt.toStdString(), plain.qt.toStdString());
    QString received;
    for (const QString& arg : args) received += "arg:" + arg + "\n";
    EXPECT_TRUE(run.probe.startsWith(received)) << run.probe.toStdString();
  }
}

TEST(LauncherRun, AnIcuDataFileIsCheckedOnlyWhenTheInstallHasOne) {
  struct Case {
    const char* name;
    bool asFolder;  // else a readable file
    bool warned;
  };
  const Case cases[] = {{"readable file", false, false}, {"folder in its place", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install install(PROBE_APP_PATH);
    const QString icu = install.dir.filePath("data/icudtl.dat");
    if (c.asFolder) {
      ASSERT_TRUE(QDir().mkpath(icu));
    } else {
      QFile file(icu);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("icu");
    }
    const auto run = launch(install, {});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.contains("ICU data file at " + icu + " cannot be read"), c.warned) << run.err.toStdString();
  }
}

TEST(LauncherRun, MissingLibraryOrEntryExitsOneWithoutRunningTheApplication) {
  Install missing(nullptr);
  auto run = launch(missing, {});
  EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
  EXPECT_TRUE(run.probe.isEmpty());

  Install noEntry(PROBE_NOENTRY_PATH);
  run = launch(noEntry, {});
  EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("corvane_app_main")) << run.err.toStdString();
}
