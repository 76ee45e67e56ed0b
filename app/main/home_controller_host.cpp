// The logic headers come before any Qt header: Qt's keyword macros (`slots`) would break the
// runtime's templates they pull in.
#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "base/completer.h"
#include "base/service_locator.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/idle_devices.h"
#include "app/shell/device_performance_service.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/playlist_bloc.h"
#include "app/state/playlist_navigation_service.h"
#include "app/state/show_bloc.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/home_preferences_service.h"
#include "app/storage/onboarding_service.h"
#include "platform/api/preference_store.h"

#include "app/main/home_controller_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/shell/views/corvane_app.h"
#include "app/home/views/home_page.h"

namespace corvane {

namespace {

HomeLifecycle lifecycleOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return HomeLifecycle::resumed;
    case Qt::ApplicationInactive:
      return HomeLifecycle::inactive;
    case Qt::ApplicationHidden:
      return HomeLifecycle::hidden;
    case Qt::ApplicationSuspended:
      return HomeLifecycle::paused;
  }
  return HomeLifecycle::resumed;
}

Task<void> flushThen(CorvaneHomePageState* controller, std::function<void()> done) {
  Task<void> flushing = controller->closeAndFlush();
  co_await std::move(flushing);
  done();
}

// What the product's controller is built over, kept for as long as it lives.
struct ProductHome {
  std::shared_ptr<IAudioEngine> audio;
  std::shared_ptr<IPlaylistRepository> playlists;
  std::shared_ptr<ShowBloc> shows;
  std::unique_ptr<HomePreferencesService> prefs;
  IdleOstrandClient ostrand;
  IdleSoundMirror mirror;
  IdleLampService lamp;
};

Task<void> loadShows(std::shared_ptr<ShowBloc> shows, PlaylistNames playlists, std::string activeId) {
  Completer done;
  shows->add(ShowLoadRequested{std::move(playlists), std::move(activeId), done});
  Task<void> waiting = done.future();
  co_await std::move(waiting);
}

Task<void> tuneToMachine(ShowGuardianService* guardian) {
  DevicePerformanceService& performance = DevicePerformanceService::instance();
  performance.initialize();
  const AdaptiveConfig config = performance.adaptiveConfig();
  ShowGuardianConfig tuned;
  tuned.preloadTimeoutMs = config.preloadTimeoutMs;
  tuned.playTimeoutMs = 5000;
  tuned.lookAhead = config.lookAhead;
  tuned.parallelPreload = config.parallelPreload;
  guardian->setConfig(tuned);
  co_return;
}

}  // namespace

HomeControllerHost::HomeControllerHost(QWidget* page, HomeDependencies deps, std::shared_ptr<void> keep)
    : QObject(page), _page(page), _keep(std::move(keep)) {
  _controller = std::make_unique<CorvaneHomePageState>(std::move(deps));
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { _controller->onLifecycleChanged(lifecycleOf(state)); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { waitForFlushBeforeQuit(); });
  _controller->setUp();
}

HomeControllerHost::~HomeControllerHost() {
  qApp->removeEventFilter(this);
  _controller.reset();
  _keep.reset();
}

bool HomeControllerHost::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Close || _flushed || !watched->isWidgetType()) return false;
  auto* window = static_cast<QWidget*>(watched);
  if (!window->isWindow() || window != _page->window()) return false;
  // The window stays until the last saves are out; it then closes itself.
  event->ignore();
  startFlush();
  return true;
}

void HomeControllerHost::startFlush() {
  if (_closing) return;
  _closing = true;
  QPointer<HomeControllerHost> self(this);
  spawn(flushThen(_controller.get(), [self] {
    if (!self) return;
    self->_flushed = true;
    QPointer<QWidget> window(self->_page->window());
    QTimer::singleShot(0, window, [window] {
      if (window) window->close();
    });
  }));
}

void HomeControllerHost::waitForFlushBeforeQuit() {
  if (_flushed) return;
  startFlush();
  // The loop is ending without a close of the window (a quit from elsewhere): the saves are
  // still waited for here, within their limits and a margin.
  QEventLoop waiting;
  QTimer bound;
  bound.setSingleShot(true);
  connect(&bound, &QTimer::timeout, &waiting, &QEventLoop::quit);
  bound.start(static_cast<int>(3 * CorvaneHomePageState::kCloseFlushLimitMs));
  QTimer poll;
  connect(&poll, &QTimer::timeout, &waiting, [this, &waiting] {
    if (_flushed) waiting.quit();
  });
  poll.start(10);
  if (!_flushed) waiting.exec();
}

QWidget* buildProductHomePage(Loop& loop, CorvaneApp& app) {
  auto home = std::make_shared<ProductHome>();
  home->audio = sl().get<IAudioEngine>();
  home->playlists = sl().get<IPlaylistRepository>();
  home->shows = sl().get<ShowBloc>();
  home->prefs = std::make_unique<HomePreferencesService>(CorvaneStorageService::instance(), home->playlists.get());

  HomeDependencies deps;
  deps.loop = &loop;
  deps.audio = home->audio.get();
  deps.guardian = &ShowGuardianService::instance();
  deps.playlistBloc = app.providers().read<PlaylistBloc>();
  deps.audioPlayerBloc = app.providers().read<AudioPlayerBloc>();
  deps.playlists = home->playlists;
  HomePreferencesService* prefs = home->prefs.get();
  deps.savePlaylistIndex = [prefs](PlaylistIndexSnapshot snapshot) {
    return prefs->savePlaylistIndexSnapshot(std::move(snapshot));
  };
  deps.navigation = std::make_shared<PlaylistNavigationAdapter>(
      std::make_shared<PlaylistNavigationService>(home->shows, home->playlists));
  deps.ostrand = &home->ostrand;
  deps.soundMirror = &home->mirror;
  deps.lamp = &home->lamp;

  HomeStartupServices& s = deps.startup;
  s.loadSettings = [prefs] { return prefs->loadSettings(); };
  s.loadOstrandPanelSwitch = []() -> Task<bool> {
    co_return PreferenceStore::instance().getBool("setting_ostrand_panel_enabled").value_or(false);
  };
  s.saveSettings = [prefs](HomeSettings settings) { return prefs->saveSettings(std::move(settings)); };
  ShowGuardianService* guardian = deps.guardian;
  s.adaptivePerformance = [guardian] { return tuneToMachine(guardian); };
  s.loadPlaylistIndex = [prefs] { return prefs->loadPlaylistIndex(); };
  s.loadExternalKeys = [prefs] { return prefs->loadExternalKeys(); };
  s.onboardingCompleted = [] { return OnboardingService::instance().isOnboardingCompleted(); };
  s.coachMarksSeen = [] { return OnboardingService::instance().coachMarksSeen(); };
  std::shared_ptr<ShowBloc> shows = home->shows;
  s.loadShows = [shows](PlaylistNames playlists, std::string activeId) {
    return loadShows(shows, std::move(playlists), std::move(activeId));
  };

  auto* page = new HomePage(loop);
  auto* host = new HomeControllerHost(page, std::move(deps), home);
  page->attach(host->controller());
  page->setShowBloc(home->shows);
  return page;
}

}  // namespace corvane
