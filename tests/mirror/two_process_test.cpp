// The show computer here, the sound-output device in a process of its own, both on 127.0.0.1.
#include <gtest/gtest.h>

#include <QProcess>

#include "app/mirror/sound_mirror_host.h"
#include "mirror_fixture.h"
#include "tests/platform/audio/audio_fixtures.h"

namespace corvane {
namespace {

using namespace mirrortest;
namespace fs = std::filesystem;

// Borrows only the suite-wide setup of `PairedLoopback`. Its host and client pair is not built,
// because the peer here is another process.
struct TwoProcesses : ::testing::Test {
  static void SetUpTestSuite() { PairedLoopback::SetUpTestSuite(); }
};

TEST_F(TwoProcesses, AGoOnTheShowComputerSoundsOnTheOtherProcess) {
  QtLoop loop;
  // The process id keeps runs at the same time out of each other's folders; leftovers under the
  // same name are removed first.
  const fs::path dir = fs::temp_directory_path() / ("mirror_two_" + std::to_string(QCoreApplication::applicationPid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "show");
  const std::string tone = (dir / "show" / "tone.wav").string();
  ASSERT_TRUE(audiotest::writeWav(tone, audiotest::constant(48000, 2, 2.0, 0.25f)));

  RemoteServerOptions options;
  options.bindAddress = "127.0.0.1";
  // Port 0 lets the system pick a free port; the one chosen is read back from the host and handed
  // to the helper.
  options.port = 0;
  auto host = std::make_unique<RemoteHostController>(loop, std::make_shared<QtWebSocketFactory>(),
                                                     std::make_shared<MemorySecretStore>(), std::make_shared<QtNetworkInfo>(),
                                                     std::make_shared<MemoryPreferenceStore>(), options);
  auto owned = std::make_unique<SoundMirrorHost>(loop, *host);
  SoundMirrorHost& mirror = *owned;
  mirror.attach();
  const std::string token = finish(host->openPairing());

  QProcess device;
  std::string out;
  // The output is gathered while `waitFor` runs the event loop, and it doubles as the failure
  // message of the waits below.
  QObject::connect(&device, &QProcess::readyReadStandardOutput,
                   [&] { out += device.readAllStandardOutput().toStdString(); });
  device.start(CORVANE_MIRROR_DEVICE_HELPER,
               {QString::number(host->port()), QString::fromStdString(token), QString::fromStdString((dir / "device").string())});
  ASSERT_TRUE(device.waitForStarted(5000));
  ASSERT_TRUE(waitFor([&] { return mirror.isCompanionAlive(); }, 30000)) << out;
  EXPECT_EQ(mirror.companionName(), "Helper speaker");

  SimpleCue::Fields f;
  f.id = "far";
  f.title = "Far tone";
  f.path = tone;
  f.moduleParams = std::make_shared<const Json>(Json{{"soundMirrorEnabled", true}});
  const SimpleCue cue(f);
  ASSERT_TRUE(finish(mirror.syncCue(cue, 1.0), 60000));
  // Syncing alone must stay silent; this check also makes sure that the later "SOUNDING" comes
  // from the play.
  EXPECT_EQ(out.find("SOUNDING"), std::string::npos);
  ASSERT_TRUE(finish(mirror.playCue(cue, 1.0)));
  // The helper prints this word on the first audible sample it renders, so it proves sound and not
  // just a delivered command.
  EXPECT_TRUE(waitFor([&] { return out.find("SOUNDING") != std::string::npos; }, 20000)) << out;

  // The helper would otherwise run until its own time limit and keep using the folder that is
  // removed below.
  device.kill();
  device.waitForFinished(5000);
  owned.reset();  // before the controller it serves
  finish(host->shutdown());
  host.reset();
  // With an error code the removal does not throw, so a file that cannot be deleted does not fail
  // the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace corvane
