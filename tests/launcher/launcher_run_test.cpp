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
  QString probe;
  QString err;
};

Run launch(const Install& install, const QStringList& args) {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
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
  if (f.open(QIODevice::ReadOnly)) r.probe = QString::fromUtf8(f.readAll());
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
                           install.dir.filePath("data/assets") + "\nroot:set\n";
  EXPECT_EQ(run.probe.toStdString(), expected.toStdString());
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
