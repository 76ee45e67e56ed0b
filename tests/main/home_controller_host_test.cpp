// The home controller as the application holds it, on the real Qt loop: a close of the real
// window or a quit of the application waits for the last saves before the window goes.
#include <gtest/gtest.h>

#include "app/execution/show_guardian_service.h"
#include "app/home/idle_devices.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/audio_repository_impl.h"
#include "app/state/playlist_bloc.h"
#include "app/storage/home_preferences_service.h"
#include "app/storage/home_settings.h"
#include "platform/qt/qt_loop.h"
#include "tests/home/home_fakes.h"

#include "app/main/home_controller_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace corvane {
namespace {

template <typename Done>
bool processUntil(Done done, int boundMs = 5000) {
  QElapsedTimer bound;
  bound.start();
  while (!done() && bound.elapsed() < boundMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The controller as the application holds it, over fakes, in a real window; one per process.
struct HostedHome {
  int argc = 1;
  char name[27] = "home_controller_host_tests";
  char* argv[2] = {name, nullptr};
  QApplication app{argc, argv};
  QtLoop loop;
  HomeFakeEngine engine{loop};
  ShowGuardianService guardian{loop};
  FakePlaylistRepository repository{loop};
  IdleOstrandClient ostrand;
  IdleSoundMirror mirror;
  IdleLampService lamp;
  std::shared_ptr<AudioPlayerBloc> audioPlayerBloc = std::make_shared<AudioPlayerBloc>(
      std::make_shared<AudioRepositoryImpl>(std::shared_ptr<IAudioEngine>(std::shared_ptr<void>(), &engine)), loop);
  QWidget window;
  QWidget* page = new QWidget(&window);
  std::vector<HomeSettings> settingsSaves;
  bool windowShownAtEverySave = true;
  HomeControllerHost* host = nullptr;

  HostedHome() {
    repository.playlists["pl1"] = {SimpleCue(SimpleCue::Fields{.id = "a", .title = "A"})};
    HomeDependencies deps;
    deps.loop = &loop;
    deps.audio = &engine;
    deps.guardian = &guardian;
    deps.playlistBloc = std::make_shared<PlaylistBloc>();
    deps.audioPlayerBloc = audioPlayerBloc;
    deps.playlists = std::shared_ptr<IPlaylistRepository>(std::shared_ptr<void>(), &repository);
    deps.savePlaylistIndex = [](PlaylistIndexSnapshot) -> Task<void> { co_return; };
    deps.ostrand = &ostrand;
    deps.soundMirror = &mirror;
    deps.lamp = &lamp;
    deps.startup.loadPlaylistIndex = []() -> Task<std::optional<PlaylistIndexSnapshot>> {
      co_return PlaylistIndexSnapshot{"pl1", {{"pl1", "One"}}};
    };
    deps.startup.saveSettings = [this](HomeSettings s) -> Task<void> {
      windowShownAtEverySave = windowShownAtEverySave && window.isVisible();
      settingsSaves.push_back(std::move(s));
      co_return;
    };
    host = new HomeControllerHost(page, std::move(deps));
  }
  ~HostedHome() {
    delete page;
    audioPlayerBloc->close();
    QApplication::processEvents();
  }
};

TEST(HomeControllerHostTest, APortraitWindowLeavesTheStageAndClosingWritesThePendingSaveAndTheSettingsFirst) {
  HostedHome hosted;
  QWidget& window = hosted.window;
  QWidget* page = hosted.page;
  FakePlaylistRepository& repository = hosted.repository;
  std::vector<HomeSettings>& settingsSaves = hosted.settingsSaves;
  HomeControllerHost* host = hosted.host;
  CorvaneHomePageState& home = host->controller();
  window.show();
  ASSERT_TRUE(processUntil([&] { return home.fields().dataLoaded; })) << "the start-up never finished";
  repository.saves.clear();

  // A window turned taller than wide leaves the stage presentation.
  page->resize(1280, 720);
  QApplication::processEvents();
  home.togglePresentationMode();
  ASSERT_TRUE(home.fields().presentationMode);
  page->resize(600, 1000);
  QApplication::processEvents();
  EXPECT_FALSE(home.fields().presentationMode);

  // The operator's last edits: one waiting in the save debounce, one setting not yet written.
  home.replaceCueAt(0, home.cues()[0].copyWith({.title = std::string("Edited")}));
  home.scheduleSave();
  home.toggleScreenLock();
  window.close();
  EXPECT_TRUE(window.isVisible());  // held until the saves are out
  ASSERT_TRUE(processUntil([&] { return !window.isVisible(); })) << "the window never closed";

  ASSERT_EQ(repository.saves.size(), 1u);
  EXPECT_EQ(repository.playlists["pl1"].at(0).title(), "Edited");
  ASSERT_EQ(settingsSaves.size(), 1u);
  EXPECT_TRUE(settingsSaves[0].screenLockEnabled);
  EXPECT_TRUE(hosted.windowShownAtEverySave);
  EXPECT_TRUE(host->flushed());
  EXPECT_FALSE(home.mounted());

  // The debounce that was pending does not write a second time after the close.
  QApplication::processEvents(QEventLoop::AllEvents, 400);
  EXPECT_EQ(repository.saves.size(), 1u);
}

// The loop ends only after the saves, however the quit comes: a quit from a menu or a peer
// with the window open or hidden (Qt itself holds a quit only for a visible window that
// refuses its close), or the last window closed. An open window is still shown at every save
// (nothing closed it before the flush) and the loop ends by itself afterwards.
TEST(HomeControllerHostTest, EveryQuitLetsTheLoopEndOnlyAfterThePendingSaveAndTheSettings) {
  struct Case {
    const char* name;
    void (*quit)(HostedHome&);
    bool shown = true;
  };
  const Case cases[] = {
      {"a quit from elsewhere, the window still open", [](HostedHome&) { QCoreApplication::quit(); }},
      {"a quit posted by a peer's message", [](HostedHome&) {
         QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
       }},
      {"the last window closed", [](HostedHome& hosted) { hosted.window.close(); }},
      {"a quit while the window is hidden",
       [](HostedHome& hosted) {
         hosted.window.hide();
         QCoreApplication::quit();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostedHome hosted;
    CorvaneHomePageState& home = hosted.host->controller();
    hosted.window.show();
    ASSERT_TRUE(processUntil([&] { return home.fields().dataLoaded; })) << "the start-up never finished";
    hosted.repository.saves.clear();

    home.replaceCueAt(0, home.cues()[0].copyWith({.title = std::string("Edited")}));
    home.scheduleSave();
    home.toggleScreenLock();
    QTimer::singleShot(0, [&] { c.quit(hosted); });
    // Far beyond the flush's own bound: a quit that is never let through fails here.
    QTimer::singleShot(static_cast<int>(5 * HomeControllerHost::kQuitBoundMs), [] { QCoreApplication::exit(1); });
    ASSERT_EQ(QApplication::exec(), 0) << "the loop never ended by itself";

    EXPECT_TRUE(hosted.host->flushed());
    EXPECT_FALSE(hosted.window.isVisible());
    ASSERT_EQ(hosted.repository.saves.size(), 1u);
    EXPECT_EQ(hosted.repository.playlists["pl1"].at(0).title(), "Edited");
    ASSERT_EQ(hosted.settingsSaves.size(), 1u);
    EXPECT_TRUE(hosted.settingsSaves[0].screenLockEnabled);
    EXPECT_EQ(hosted.windowShownAtEverySave, c.shown);
  }
}

}  // namespace
}  // namespace corvane
