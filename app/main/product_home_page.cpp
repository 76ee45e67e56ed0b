// The product's home page built in named steps over its services: the input, the remote, the
// controller's dependencies and start-up, the page's hooks and the controller's attachment.
// The logic headers come before any Qt header: Qt's keyword macros (`slots`) would break the
// runtime's templates they pull in.
#include "app/audio/audio_foreground_service.h"
#include "app/audio/i_audio_engine.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/shell/device_performance_service.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/playlist_bloc.h"
#include "app/state/playlist_navigation_service.h"
#include "app/state/show_bloc.h"
#include "app/storage/onboarding_service.h"
#include "app/texts/app_localizations.h"
#include "app/vision/camera_permission_check.h"
#include "app/vision/vision_bloc.h"
#include "base/async.h"
#include "base/completer.h"
#include "platform/api/bluetooth_le_central.h"
#include "platform/api/engine_host.h"
#include "platform/api/midi_input.h"
#include "platform/api/permissions.h"
#include "platform/api/preference_store.h"

#include "app/main/product_home.h"
#include "app/main/product_home_page.h"
#include "app/main/home_sheets.h"
#include "app/main/home_controller_host.h"

#include <QPointer>
#include <QWidget>

#include "app/home/views/home_cue_area.h"
#include "app/home/views/home_page.h"
#include "app/settings/views/help_screens_view.h"
#include "app/shell/views/corvane_app.h"
#include "app/shell/views/page_navigator.h"
#include "app/vision/views/camera_permission_dialog.h"

namespace corvane {

namespace {

Task<bool> answer(bool value) { co_return value; }

Task<bool> checkCamera(std::shared_ptr<PermissionsPlugin> permissions,
                       std::shared_ptr<CameraPermissionDialogPrompts> prompts) {
  // No permissions plug-in: nothing on this platform asks before a camera opens.
  if (!permissions) co_return true;
  Task<bool> checking = checkCameraPermission(*permissions, *prompts);
  const bool allowed = co_await std::move(checking);
  co_return allowed;
}

Task<void> loadInputMappings(std::shared_ptr<HomeInputRouter> router) {
  router->loadMappings();
  co_return;
}

Task<void> loadShows(std::shared_ptr<ShowBloc> shows, PlaylistNames playlists, std::string activeId) {
  Completer done;
  shows->add(ShowLoadRequested{std::move(playlists), std::move(activeId), done});
  Task<void> waiting = done.future();
  co_await std::move(waiting);
}

// The machine's tier sizes the engine and the guardian; the home screen logs the summary.
Task<std::string> tuneToMachine(DevicePerformanceService* performance, ShowGuardianService* guardian,
                                IAudioEngine* audio) {
  const MachineTuning tuning = performance->tuneToMachine();
  EngineConfig engine;
  engine.maxPlayers = tuning.config.maxPlayers;
  engine.aggressiveCleanup = tuning.config.aggressiveCleanup;
  audio->configure(engine);
  ShowGuardianConfig tuned;
  tuned.preloadTimeoutMs = tuning.config.preloadTimeoutMs;
  tuned.playTimeoutMs = tuning.playTimeoutMs;
  tuned.lookAhead = tuning.config.lookAhead;
  tuned.parallelPreload = tuning.config.parallelPreload;
  guardian->setConfig(tuned);
  co_return tuning.summary;
}

// The input router (the controller's learn mode) and the controller client whose actions
// and buttons it routes.
void buildInputParts(ProductHome& home) {
  Loop& loop = *home.services.loop;
  home.router = std::make_shared<HomeInputRouter>(loop, *home.services.preferences);
  if (!home.services.host) return;
  if (std::shared_ptr<BluetoothLeCentral> central = home.services.platform.bluetooth) {
    std::weak_ptr<HomeInputRouter> weakRouter = home.router;
    home.ostrandClient = std::make_unique<OstrandClient>(
        loop, central,
        [weakRouter](OstrandAction action) {
          if (auto r = weakRouter.lock()) r->onControllerAction(static_cast<int>(action), nameOf(action));
        },
        [weakRouter](OstrandGenericButtonEvent event) {
          if (auto r = weakRouter.lock()) r->routeHardwareEvent("button_press_key", event.triggerKey());
        },
        std::function<void(const std::string&)>{}, home.services.preferences);
  }
}

// Live gesture control and the vision state holder that follows it.
void addVision(HomeDependencies& deps, const std::shared_ptr<ProductHome>& home) {
  home->vision = VisionLiveController::makeDefault();
  deps.vision = home->vision;
  VisionLiveController* vision = home->vision.get();
  deps.setVisionAudioActive = [vision](bool active) { vision->setAudioActive(active); };
  deps.stopPoseSounds = [vision] {
    Task<void> stopping = vision->stopPoseAudio();
    spawn(std::move(stopping));
  };
  std::shared_ptr<VisionBloc> visionState = home->services.visionState;
  deps.visionLiveModeChanged = [visionState](bool live) {
    if (live) {
      visionState->add(VisionModeActivated{VisionActiveMode::liveOverlay});
    } else if (visionState->state().activeMode == VisionActiveMode::liveOverlay) {
      visionState->add(VisionModeDeactivated{});
    }
  };
  std::weak_ptr<ProductHome> owner = home;
  Loop* loop = home->services.loop;
  deps.openVisionSetupSheet = [owner, loop] { openProductVisionSheet(owner, *loop); };
}

// The steps of the controller's start-up, over the stored settings, the machine, the show
// library and the input router.
HomeStartupServices startupServices(const std::shared_ptr<ProductHome>& home) {
  const HomeServices& services = home->services;
  HomeStartupServices s;
  HomePreferencesService* prefs = home->prefs.get();
  s.loadSettings = [prefs] { return prefs->loadSettings(); };
  PreferenceStore* preferences = services.preferences;
  s.loadOstrandPanelSwitch = [preferences]() -> Task<bool> {
    co_return preferences->getBool("setting_ostrand_panel_enabled").value_or(false);
  };
  s.saveSettings = [prefs](HomeSettings settings) { return prefs->saveSettings(std::move(settings)); };
  DevicePerformanceService* performance = services.performance;
  ShowGuardianService* guardian = services.guardian;
  IAudioEngine* engine = services.audio.get();
  s.adaptivePerformance = [performance, guardian, engine] { return tuneToMachine(performance, guardian, engine); };
  s.loadPlaylistIndex = [prefs] { return prefs->loadPlaylistIndex(); };
  s.loadExternalKeys = [prefs] { return prefs->loadExternalKeys(); };
  OnboardingService* onboarding = services.onboarding;
  s.onboardingCompleted = [onboarding] { return onboarding->isOnboardingCompleted(); };
  s.coachMarksSeen = [onboarding] { return onboarding->coachMarksSeen(); };
  std::shared_ptr<ShowBloc> shows = services.shows;
  s.loadShows = [shows](PlaylistNames playlists, std::string activeId) {
    return loadShows(shows, std::move(playlists), std::move(activeId));
  };
  std::shared_ptr<HomeInputRouter> router = home->router;
  s.loadInputMappings = [router] { return loadInputMappings(router); };
  // The old preference keys go once the bindings are saved.
  s.migrateLegacyControls = [router, prefs] {
    return router->migrateLegacyControls([prefs] { return prefs->saveExternalControlKeys(ExternalControlKeys{}); });
  };
  std::weak_ptr<ProductHome> weakHome = home;
  s.afterStartup = [weakHome] {
    std::shared_ptr<ProductHome> h = weakHome.lock();
    if (!h) return;
    h->router->markStarted();
    h->router->startMidi(h->services.platform.midi.get());
  };
  return s;
}

Task<void> awaitIndexSave(Task<PlaylistNames> saving) {
  co_await std::move(saving);
}

// What the controller is built over: the services, the devices (or their idle stand-ins),
// vision and the start-up steps.
HomeDependencies homeDependencies(const std::shared_ptr<ProductHome>& home) {
  const HomeServices& services = home->services;
  HomeDependencies deps;
  deps.loop = services.loop;
  deps.audio = services.audio.get();
  deps.guardian = services.guardian;
  deps.playlistBloc = services.playlistBloc;
  deps.audioPlayerBloc = services.audioPlayerBloc;
  deps.playlists = services.playlists;
  HomePreferencesService* prefs = home->prefs.get();
  // The home only picks the active playlist: the names are the index's own when its turn comes.
  deps.savePlaylistIndex = [prefs](PlaylistIndexSnapshot snapshot) {
    return awaitIndexSave(prefs->saveActivePlaylistId(std::move(snapshot)));
  };
  deps.navigation = std::make_shared<PlaylistNavigationAdapter>(
      std::make_shared<PlaylistNavigationService>(services.shows, services.playlists));
  deps.ostrand = home->ostrandClient ? static_cast<IOstrandClient*>(home->ostrandClient.get()) : &home->ostrand;
  deps.soundMirror = home->mirrorHost ? static_cast<ISoundMirrorHost*>(home->mirrorHost.get()) : &home->mirror;
  deps.lamp = services.lamp ? services.lamp : &home->lamp;
  deps.learnMode = home->router.get();
  addVision(deps, home);
  deps.startup = startupServices(home);
  return deps;
}

// The cue area with its next-playlist lookup (the page wires the list's mouse wheel).
QWidget* makeCueArea(std::shared_ptr<IHomeShowNavigation> navigation, CorvaneHomePageState& controller,
                     QWidget* parent) {
  auto* area = new HomeCueArea(controller, controller, parent);
  area->setNextPlaylistLookup([navigation](const std::string& id) { return navigation->nextPlaylistId(id); });
  return area;
}

// The first-run screens and the coach-mark tour; their completion runs on the next loop turn,
// since it removes the very overlay whose button called it.
void addFirstRunScreens(HomePageHooks& pageHooks, Loop* loop) {
  pageHooks.makeOnboarding = [loop](CorvaneHomePageState& controller, QWidget* parent) -> QWidget* {
    CorvaneHomePageState* screen = &controller;
    const AliveToken alive = controller.lifetime();
    return openOnboarding(parent, {}, [loop, screen, alive] {
      loop->post([screen, alive] {
        if (alive.alive()) screen->onOnboardingCompleted();
      });
    });
  };
  pageHooks.makeCoachMarks = [loop](CorvaneHomePageState& controller, QWidget* parent) -> QWidget* {
    auto named = [parent](const char* name) { return parent->findChild<QWidget*>(QString::fromLatin1(name)); };
    const auto texts = AppLocalizations::current();
    auto targets = homeCoachMarkTargets(named("cueListView"), named("homeAddCueButton"), named("homeGoButton"),
                                        named("appBarSettingsButton"), *texts);
    CorvaneHomePageState* screen = &controller;
    const AliveToken alive = controller.lifetime();
    return openCoachMarkTour(parent, std::move(targets), {}, [loop, screen, alive] {
      loop->post([screen, alive] {
        if (!alive.alive()) return;
        Task<void> completing = screen->onCoachMarksCompleted();
        spawn(std::move(completing));
      });
    });
  };
}

// What the page builds and opens: the cue area, the first-run screens, the add menu, the
// show manager and the settings sheet.
HomePageHooks pageHooks(const std::shared_ptr<ProductHome>& home, std::shared_ptr<IHomeShowNavigation> navigation) {
  HomePageHooks pageHooks;
  pageHooks.makeCueArea = [navigation](CorvaneHomePageState& controller, QWidget* parent) {
    return makeCueArea(navigation, controller, parent);
  };
  pageHooks.refreshCueArea = [](QWidget* area) { static_cast<HomeCueArea*>(area)->refresh(); };
  addFirstRunScreens(pageHooks, home->services.loop);
  std::weak_ptr<ProductHome> owner = home;
  pageHooks.showAddMenu = [owner](QWidget*) {
    if (std::shared_ptr<ProductHome> h = owner.lock(); h && h->controller) h->controller->showAddMenuResponsive();
  };
  pageHooks.openShowManager = [owner] {
    if (std::shared_ptr<ProductHome> h = owner.lock(); h && h->controller) {
      Task<void> opening = h->controller->onOpenShowManager();
      spawn(std::move(opening));
    }
  };
  pageHooks.openSettings = [owner] {
    std::shared_ptr<ProductHome> h = owner.lock();
    if (!h || !h->controller) return;
    openHomeSettings(sheetContext(*h, *h->controller));
  };
  return pageHooks;
}

// Whether the camera may be used, asked over the page with the platform's permissions.
std::function<Task<bool>()> cameraPermission(const std::shared_ptr<ProductHome>& home, QWidget* page) {
  std::shared_ptr<PermissionsPlugin> permissions = home->services.host ? home->services.platform.permissions : nullptr;
  std::weak_ptr<ProductHome> owner = home;
  QPointer<QWidget> cameraPage(page);
  Loop* promptLoop = home->services.loop;
  return [permissions, owner, cameraPage, promptLoop]() -> Task<bool> {
    std::shared_ptr<ProductHome> h = owner.lock();
    if (!h || !h->controller || !cameraPage) return answer(false);
    CorvaneHomePageState* screen = h->controller;
    const AliveToken alive = screen->lifetime();
    auto prompts = std::make_shared<CameraPermissionDialogPrompts>(
        *promptLoop, cameraPage.data(), [screen, alive] { return alive.alive() && screen->mounted(); },
        [screen, alive](const std::string& text) {
          if (alive.alive()) screen->showTopSnackbar(text, NoticeFlags{.isError = true});
        });
    return checkCamera(permissions, std::move(prompts));
  };
}

// The controller's client tells the home screen of its changes; the audio keep-alive stays on
// while the controller's session is wanted.
void attachControllerClient(ProductHome& product, CorvaneHomePageState& controller) {
  OstrandClient* client = product.ostrandClient.get();
  if (!client) return;
  CorvaneHomePageState* screen = &controller;
  AudioForegroundService* foreground = product.services.foreground;
  product.ostrandListener = client->addListener([client, screen, foreground] {
    Task<void> telling = foreground->setControllerActive(client->sessionWanted() || client->reconnectWanted());
    spawn(std::move(telling));
    screen->handleOstrandChanged();
  });
}

// Everything wired to the controller once it exists, in this order, and let go again before
// it is destroyed.
HomeControllerHost::Hooks controllerHooks(ProductHome* product, QWidget* page) {
  HomeControllerHost::Hooks hooks;
  hooks.attached = [product, page](CorvaneHomePageState& controller) {
    product->controller = &controller;
    product->router->attach(controller);
    attachRemoteHost(*product, controller);
    attachScreens(*product, controller);
    attachSoundMirror(*product, controller);
    if (SoundMirrorClient* client = product->mirrorClient.get()) {
      // A device that was the sound output of another show takes that role up again.
      Task<bool> restoring = client->restore();
      spawn(discarding(std::move(restoring)));
    }
    attachControllerClient(*product, controller);
    restoreRemoteHostOnResume(*product, page);
    QPointer<QWidget> homePage(page);
    PageNavigator* navigator = &product->services.app->navigator();
    product->router->setHomeRouteCurrent([homePage, navigator] {
      return homePage && navigator->currentPage() == homePage.data();
    });
  };
  // The engine may be gone already when the page goes (it is torn down before its views):
  // the key hook is left to find the router gone rather than touched here.
  hooks.detaching = [product] {
    if (product->controller) product->controller->setDialogs(nullptr);
    product->remoteSubscriptions.clear();
    product->mirrorSubscriptions.clear();
    product->mirrorReporting.reset();
    if (product->soundOutput) product->soundOutput->countsAsActive = {};
    if (SoundMirrorHost* mirror = product->mirrorHost.get()) {
      mirror->onNotice = {};
      mirror->onRemoteEvent = {};
      mirror->masterVolume = {};
      mirror->onPlayFailed = {};
      mirror->onResyncNeeded = {};
    }
    if (product->ostrandClient && product->ostrandListener >= 0) {
      product->ostrandClient->removeListener(product->ostrandListener);
      product->ostrandListener = -1;
    }
    if (product->remote) product->remote->installShowControl(nullptr);
    product->router->dispose();
    product->controller = nullptr;
  };
  return hooks;
}

// Keys reach the input router before the widgets.
void installKeyHook(ProductHome& home) {
  if (!home.services.host) return;
  std::weak_ptr<HomeInputRouter> weakRouter = home.router;
  home.services.host->setKeyPressHandler([weakRouter](const KeyPress& press) {
    std::shared_ptr<HomeInputRouter> r = weakRouter.lock();
    return r && r->handleKeyDown(press);
  });
}

}  // namespace

QWidget* buildProductHomePage(HomeServices services) {
  auto home = std::make_shared<ProductHome>();
  home->services = std::move(services);
  buildInputParts(*home);
  if (home->services.host) buildRemoteParts(*home);
  home->prefs = std::make_unique<HomePreferencesService>(*home->services.storage, home->services.playlists.get());
  HomeDependencies deps = homeDependencies(home);
  auto* page = new HomePage(*home->services.loop, pageHooks(home, deps.navigation));
  home->page = page;
  deps.ensureCameraPermission = cameraPermission(home, page);
  auto* controllerHost = new HomeControllerHost(page, std::move(deps), home, controllerHooks(home.get(), page));
  page->attach(controllerHost->controller());
  page->setShowBloc(home->services.shows);
  installKeyHook(*home);
  return page;
}

}  // namespace corvane
