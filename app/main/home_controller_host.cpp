// The logic headers come before any Qt header: Qt's keyword macros (`slots`) would break the
// runtime's templates they pull in.
#include "app/audio/audio_foreground_service.h"
#include "app/audio/i_audio_engine.h"
#include "app/devices/ostrand_client.h"
#include "base/async.h"
#include "base/completer.h"
#include "base/one_shot.h"
#include "base/service_locator.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/cue_list_actions.h"
#include "app/home/home_dialogs.h"
#include "app/home/home_input_router.h"
#include "app/texts/app_localizations.h"
#include "app/home/home_remote_control.h"
#include "app/foundation/documents_folder.h"
#include "app/mirror/sound_mirror_client.h"
#include "app/mirror/sound_mirror_host.h"
#include "app/mirror/sound_mirror_reporting.h"
#include "app/mirror/sound_output_engine.h"
#include "app/remote/remote_identity_store.h"
#include "app/remote/remote_host_controller.h"
#include "app/vision/camera_permission_check.h"
#include "app/vision/vision_bloc.h"
#include "app/vision/vision_live_controller.h"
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
#include "platform/api/audio_player.h"
#include "platform/api/bluetooth_le_central.h"
#include "platform/api/camera.h"
#include "platform/api/url_launcher.h"
#include "platform/api/engine_host.h"
#include "platform/api/midi_input.h"
#include "platform/api/network_info.h"
#include "platform/api/permissions.h"
#include "platform/api/secret_store.h"
#include "platform/api/web_socket.h"
#include "platform/api/plugin_registry.h"
#include "platform/api/preference_store.h"

#include "app/main/home_controller_host.h"
#include "app/main/home_screens.h"
#include "app/main/home_sheets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/shell/views/corvane_app.h"
#include "app/home/views/home_cue_area.h"
#include "app/home/views/cue_list_view.h"
#include "app/home/views/home_dialogs_qt.h"
#include "app/home/views/home_page.h"
#include "app/vision/views/camera_permission_dialog.h"
#include "app/vision/views/vision_setup_sheet_defaults.h"
#include "app/home/views/audio_source_picker.h"
#include "app/remote/views/remote_pairing_screen.h"
#include "app/settings/views/help_screens_view.h"
#include "app/shell/views/page_navigator.h"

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
  // The controller's client over the platform's Bluetooth LE central; null without one.
  std::unique_ptr<OstrandClient> ostrandClient;
  int ostrandListener = -1;
  IdleSoundMirror mirror;
  IdleLampService lamp;
  // Built before the controller (it is the controller's learn mode) and disposed before it.
  std::shared_ptr<HomeInputRouter> router;
  std::shared_ptr<MidiInput> midi;
  CorvaneHomePageState* controller = nullptr;
  // The show computer's side of remote control; null where the platform has no sockets.
  std::unique_ptr<RemoteHostController> remote;
  // Declared after the remote host it talks through, so it goes first.
  std::unique_ptr<SoundMirrorHost> mirrorHost;
  std::vector<Subscription> mirrorSubscriptions;
  // This device as the sound output of another show, and what the pairing screen needs.
  std::unique_ptr<SoundMirrorClient> mirrorClient;
  std::unique_ptr<SoundOutputEngine> soundOutput;
  // The mirror's 250-ms work and engine-event reports, while the home screen is attached.
  std::unique_ptr<SoundMirrorReporting> mirrorReporting;
  std::shared_ptr<WebSocketFactory> sockets;
  std::shared_ptr<SecretStore> secrets;
  std::shared_ptr<CameraPlugin> camera;
  std::shared_ptr<HomeRemoteShowControl> remoteControl;
  std::vector<Subscription> remoteSubscriptions;
  std::shared_ptr<VisionLiveController> vision;
  std::shared_ptr<VisionBloc> visionState;
  QPointer<QWidget> page;
  std::unique_ptr<QtHomeDialogs> dialogs;
  std::shared_ptr<AudioPlaybackPlugin> audioPlugin;
  std::shared_ptr<UrlLauncher> urls;
};


Task<bool> answer(bool value) { co_return value; }
Task<void> answerNothing() { co_return; }
Task<std::string> answerText(std::string text) { co_return text; }

// The second device's side of the remote menu: its pairing screen (as a remote control or as
// the sound output) and the sound output's way out.
void fillRemoteEntries(HomeSheetContext& context, ProductHome& product, Loop* loop, CorvaneApp* app) {
  if (!product.sockets || !product.secrets) return;
  ProductHome* home = &product;
  context.openRemotePairing = [home, loop, app](bool soundOutput) {
    RemotePairingOptions options;
    options.loop = loop;
    options.sockets = home->sockets;
    options.secrets = home->secrets;
    options.preferences = std::shared_ptr<PreferenceStore>(std::shared_ptr<void>(), &PreferenceStore::instance());
    options.language = AppLocalizations::current()->language();
    options.camera = home->camera;
    options.soundOutputMode = soundOutput;
    if (soundOutput && home->mirrorClient) {
      SoundMirrorClient* client = home->mirrorClient.get();
      options.activateSoundOutput = [client](std::shared_ptr<RemoteClient> remote, std::string name) {
        return client->activate(std::move(remote), std::move(name));
      };
    }
    openRemotePairingScreen(app->navigator(), std::move(options));
  };
  context.isSoundOutput = [home] { return home->mirrorClient && home->mirrorClient->isActive(); };
  context.stopSoundOutput = [home] {
    if (!home->mirrorClient) return;
    Task<void> leaving = home->mirrorClient->deactivate();
    spawn(std::move(leaving));
  };
}

// The home controller's dialogs over its page, and the screens it opens.
void attachScreens(ProductHome& product, CorvaneHomePageState& controller, CorvaneApp& app, Loop* loop,
                   std::shared_ptr<ShowBloc> shows) {
  CorvaneHomePageState* screen = &controller;
  const AliveToken alive = controller.lifetime();
  product.dialogs = std::make_unique<QtHomeDialogs>(product.page.data());
  product.dialogs->setNotice([screen, alive](const std::string& message) {
    if (alive.alive()) screen->showTopSnackbar(message, NoticeFlags{.isError = true});
  });
  controller.setDialogs(product.dialogs.get());
  HomeSheetContext context;
  context.loop = loop;
  context.app = &app;
  context.page = product.page;
  context.home = screen;
  context.router = product.router.get();
  context.remote = product.remote.get();
  context.replayTutorial = [screen] {
    Task<void> replaying = screen->replayTutorial();
    spawn(std::move(replaying));
  };
  fillRemoteEntries(context, product, loop, &app);
  HomeScreenHooks screens = homeScreenHooks(context);
  HomeScreenContext screenContext;
  screenContext.loop = loop;
  screenContext.page = product.page;
  screenContext.home = screen;
  screenContext.audio = product.audioPlugin;
  screenContext.urls = product.urls;
  addEditorAndManagerHooks(screens, screenContext);
  screens.showLoadRequested = [shows](PlaylistNames playlists, std::string activeId) {
    shows->add(ShowLoadRequested{std::move(playlists), std::move(activeId)});
  };
  controller.setScreenHooks(std::move(screens));
}

Task<bool> checkCamera(std::shared_ptr<PermissionsPlugin> permissions,
                       std::shared_ptr<CameraPermissionDialogPrompts> prompts) {
  // No permissions plug-in: nothing on this platform asks before a camera opens.
  if (!permissions) co_return true;
  Task<bool> checking = checkCameraPermission(*permissions, *prompts);
  const bool allowed = co_await std::move(checking);
  co_return allowed;
}

// Brings the remote host back as it was (a paired remote reconnects by itself); a failure is
// only logged, the show does not depend on it.
Task<void> restoreRemoteHost(RemoteHostController* remote, CorvaneHomePageState* home, AliveToken alive,
                             std::string failure) {
  std::exception_ptr error;
  try {
    Task<void> restoring = remote->restoreRemoteHost();
    co_await std::move(restoring);
  } catch (...) {
    error = std::current_exception();
  }
  if (error && alive.alive()) home->logE("REMOTE", failure + describeException(error));
}

// Sends the mirrored cues the companion does not hold (or holds at another revision).
void syncMirroredSounds(SoundMirrorHost* mirror, CorvaneHomePageState* home) {
  const auto volumeOf = [](const SimpleCue& cue) { return cue.volume(); };
  for (const SimpleCue& cue : mirror->cuesNeedingSync(home->cues(), volumeOf)) {
    Task<std::optional<std::string>> syncing = mirror->syncCue(cue, cue.volume());
    spawn(discarding(std::move(syncing)));
  }
}

// The sound mirror's hooks on the home screen: its notices, its companion's engine events,
// a play the companion could not serve running here once, the mute, and a sync each time a
// companion comes online and has said what it holds; the periodic state requests and, as a
// sound output, the playback reports.
// The controller client's motors for the vision sheet, looked up at each use: the sheet may
// outlive neither the page nor the client.
VisionControllerLink visionControllerLink(std::weak_ptr<ProductHome> owner) {
  VisionControllerLink link;
  link.controls = [owner] {
    std::shared_ptr<ProductHome> p = owner.lock();
    return p && p->ostrandClient ? p->ostrandClient->controls() : std::vector<OstrandControlRecord>{};
  };
  link.requestControlList = [owner]() -> Task<void> {
    std::shared_ptr<ProductHome> p = owner.lock();
    if (!p || !p->ostrandClient) return answerNothing();
    return p->ostrandClient->requestControlList();
  };
  link.listen = [owner](std::function<void()> fn) {
    std::shared_ptr<ProductHome> p = owner.lock();
    if (!p || !p->ostrandClient) return Subscription();
    const int id = p->ostrandClient->addListener(std::move(fn));
    return Subscription([owner, id] {
      if (std::shared_ptr<ProductHome> q = owner.lock(); q && q->ostrandClient) q->ostrandClient->removeListener(id);
    });
  };
  return link;
}

// A pose sound edited in the home screen's own audio cue editor; `done` gets the edited cue
// or none.
Task<void> editVisionSound(HomeScreenContext context, AudioEditorRequest request,
                           std::function<void(std::optional<SimpleCue>)> done) {
  Task<std::optional<SimpleCue>> editing = openAudioCueEditor(std::move(context), std::move(request));
  std::optional<SimpleCue> edited = co_await std::move(editing);
  done(std::move(edited));
}

// Where the recorder over the vision sheet finds its sounds: the file dialog, the sound
// library and, with a controller, the home's audio cue editor.
VisionRecorderPickers visionRecorderPickers(QPointer<QWidget> page, std::optional<HomeScreenContext> editorContext) {
  VisionRecorderPickers pickers;
  pickers.pickFromFiles = [page](std::function<void(std::optional<RecorderAudioPick>)> done) {
    if (!page) return done(std::nullopt);
    AudioSourcePicker::pickFromFiles(page, [done](AudioFilePick pick) {
      if (!pick.result) return done(std::nullopt);
      done(RecorderAudioPick{pick.result->path, pick.result->fileName});
    });
  };
  pickers.pickFromSoundHub = [](std::function<void(std::optional<RecorderAudioPick>)> done) {
    AudioSourcePicker::pickFromSoundHub([done](std::optional<AudioPickerResult> result) {
      if (!result) return done(std::nullopt);
      done(RecorderAudioPick{result->path, result->fileName});
    });
  };
  if (!editorContext) return pickers;
  pickers.editAudioCue = [context = *editorContext](SimpleCue cue, std::string folder,
                                                    std::function<void(std::string)> onError,
                                                    std::function<void(std::optional<SimpleCue>)> done) {
    AudioEditorRequest request;
    request.cue = std::move(cue);
    request.currentPlaylistDir = [folder] { return answerText(folder); };
    request.notice = [onError](const std::string& message, bool isError) {
      if (isError && onError) onError(message);
    };
    request.showVolume = 1.0;
    request.speechVolume = 1.0;
    spawn(editVisionSound(context, std::move(request), std::move(done)));
  };
  return pickers;
}

// The vision setup sheet over the home page, on the process-wide vision services.
void openProductVisionSheet(std::weak_ptr<ProductHome> owner, Loop& loop) {
  std::shared_ptr<ProductHome> h = owner.lock();
  if (!h || !h->page) return;
  QPointer<QWidget> page = h->page;
  VisionControllerLink link = h->ostrandClient ? visionControllerLink(owner) : VisionControllerLink{};
  std::optional<HomeScreenContext> editorContext;
  if (h->controller) {
    // With its preview voice and the show's panic.
    editorContext = HomeScreenContext{};
    editorContext->loop = &loop;
    editorContext->page = page.data();
    editorContext->home = h->controller;
    editorContext->audio = h->audioPlugin;
  }
  openVisionSetupSheet(page, defaultVisionSetupSheetDeps(loop, std::move(link), visionRecorderPickers(page, editorContext)), {});
}

void attachSoundMirror(ProductHome& product, CorvaneHomePageState& controller, Loop& loop,
                       std::shared_ptr<AudioPlayerBloc> players) {
  SoundMirrorHost* mirror = product.mirrorHost.get();
  if (!mirror) return;
  CorvaneHomePageState* home = &controller;
  const AliveToken alive = controller.lifetime();
  mirror->attach();
  SoundMirrorReportingHooks reporting;
  if (SoundOutputEngine* output = product.soundOutput.get()) {
    reporting = output->reportingHooks();
    output->countsAsActive = [players](const std::string& cueId) { return players->state().isActive(cueId); };
    reporting.activeCueIds = [players] { return players->state().activeAudioIds(); };
  }
  reporting.requestState = [mirror] { mirror->requestState(); };
  product.mirrorReporting = std::make_unique<SoundMirrorReporting>(loop, &product.audio->events(), std::move(reporting));
  mirror->onNotice = [home, alive](const std::string& message) {
    if (alive.alive()) home->showTopSnackbar(message, NoticeFlags{.isError = true});
  };
  mirror->onRemoteEvent = [home, alive](const EngineEvent& event) {
    if (alive.alive()) home->onEngineEvent(event);
  };
  mirror->masterVolume = [home, alive] { return alive.alive() && !home->fields().isMuted ? home->masterVolume() : 0.0; };
  mirror->onPlayFailed = [mirror, home, alive](const std::string& cueId) {
    if (!alive.alive()) return;
    mirror->forceLocalOnce(cueId);
    const auto& cues = home->cues();
    for (std::size_t i = 0; i < cues.size(); ++i) {
      if (cues[i].id() != cueId) continue;
      Task<void> running = home->dispatchCueAtIndex(static_cast<int>(i));
      spawn(std::move(running));
      return;
    }
  };
  mirror->onResyncNeeded = [mirror, home, alive] {
    if (alive.alive()) syncMirroredSounds(mirror, home);
  };
  struct Seen {
    bool alive = false;
    std::int64_t version = 0;
    bool pending = false;
  };
  auto seen = std::make_shared<Seen>();
  product.mirrorSubscriptions.push_back(mirror->listen([mirror, home, alive, seen] {
    if (!alive.alive() || !home->mounted()) return;
    const bool companionAlive = mirror->isCompanionAlive();
    if (companionAlive && !seen->alive) seen->pending = true;
    seen->alive = companionAlive;
    const std::int64_t version = mirror->stateVersion();
    if (version != seen->version && seen->pending) {
      seen->pending = false;
      syncMirroredSounds(mirror, home);
    }
    seen->version = version;
    home->refresh();
  }));
}

void attachRemoteHost(ProductHome& product, CorvaneHomePageState& controller, PlaylistBloc& playlists,
                      AudioPlayerBloc& players) {
  RemoteHostController* remote = product.remote.get();
  if (!remote) return;
  std::shared_ptr<HomeInputRouter> router = product.router;
  product.remoteControl = std::make_shared<HomeRemoteShowControl>(controller, [router] { router->panicStop(); });
  remote->installShowControl(product.remoteControl);
  product.remoteSubscriptions.push_back(playlists.listen([remote](const auto&) { remote->broadcastSnapshot(); }));
  product.remoteSubscriptions.push_back(players.listen([remote](const auto&) { remote->broadcastSnapshot(); }));
  CorvaneHomePageState* home = &controller;
  const AliveToken alive = controller.lifetime();
  product.remoteSubscriptions.push_back(remote->listen([home, alive] {
    if (alive.alive() && home->mounted()) home->refresh();
  }));
  spawn(restoreRemoteHost(remote, home, alive, "Falha ao retomar: "));
}

Task<void> loadInputMappings(std::shared_ptr<HomeInputRouter> router) {
  router->loadMappings();
  co_return;
}

// The GO and STOP keys of older versions become bindings; their old preference keys go once
// the bindings are saved.
Task<void> migrateLegacyControls(std::shared_ptr<ProductHome> home) {
  if (!home->controller) co_return;
  const HomePageFields& f = home->controller->fields();
  HomePreferencesService* prefs = home->prefs.get();
  std::function<Task<void>()> clear = [prefs] { return prefs->saveExternalControlKeys(ExternalControlKeys{}); };
  Task<void> migrating =
      home->router->migrateLegacyExternalControls(f.legacyGoKeyCode, f.legacyStopKeyCode, std::move(clear));
  co_await std::move(migrating);
}

Task<void> loadShows(std::shared_ptr<ShowBloc> shows, PlaylistNames playlists, std::string activeId) {
  Completer done;
  shows->add(ShowLoadRequested{std::move(playlists), std::move(activeId), done});
  Task<void> waiting = done.future();
  co_await std::move(waiting);
}

Task<std::string> tuneToMachine(ShowGuardianService* guardian, IAudioEngine* audio) {
  DevicePerformanceService& performance = DevicePerformanceService::instance();
  performance.initialize();
  const AdaptiveConfig config = performance.adaptiveConfig();
  EngineConfig engine;
  engine.maxPlayers = config.maxPlayers;
  engine.aggressiveCleanup = config.aggressiveCleanup;
  audio->configure(engine);
  ShowGuardianConfig tuned;
  tuned.preloadTimeoutMs = config.preloadTimeoutMs;
  tuned.playTimeoutMs = 5000;
  tuned.lookAhead = config.lookAhead;
  tuned.parallelPreload = config.parallelPreload;
  guardian->setConfig(tuned);
  const PerformanceTier tier = performance.tier().value_or(PerformanceTier::high);
  co_return "Tier: " + toString(tier) + ", MaxPlayers: " + std::to_string(config.maxPlayers) +
      ", Vision: " + (config.visionEnabled ? "true" : "false");
}

}  // namespace

HomeControllerHost::HomeControllerHost(QWidget* page, HomeDependencies deps, std::shared_ptr<void> keep, Hooks hooks)
    : QObject(page), _page(page), _keep(std::move(keep)), _hooks(std::move(hooks)) {
  _controller = std::make_unique<CorvaneHomePageState>(std::move(deps));
  if (_hooks.attached) _hooks.attached(*_controller);
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { _controller->onLifecycleChanged(lifecycleOf(state)); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { waitForFlushBeforeQuit(); });
  _controller->setUp();
}

HomeControllerHost::~HomeControllerHost() {
  qApp->removeEventFilter(this);
  if (_hooks.detaching) _hooks.detaching();
  _controller.reset();
  _keep.reset();
}

bool HomeControllerHost::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == _page) {
    // A window taller than wide is the desktop's portrait: the stage presentation leaves.
    const bool landscape = _page->width() >= _page->height();
    if (landscape != _landscape) {
      _landscape = landscape;
      _controller->onOrientationChanged(landscape);
    }
    return false;
  }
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

QWidget* buildProductHomePage(Loop& loop, CorvaneApp& app, EngineHost* host, ILampService* lamp) {
  auto home = std::make_shared<ProductHome>();
  home->router = std::make_shared<HomeInputRouter>(loop, PreferenceStore::instance());
  if (host) {
    home->midi = host->plugins().service<MidiInput>();
    home->audioPlugin = host->plugins().get<AudioPlaybackPlugin>(PluginRole::AudioPlayback);
    home->urls = host->plugins().get<UrlLauncher>(PluginRole::UrlLauncher);
    std::shared_ptr<WebSocketFactory> sockets = host->plugins().service<WebSocketFactory>();
    std::shared_ptr<SecretStore> secrets = host->plugins().service<SecretStore>();
    std::shared_ptr<NetworkInfo> network = host->plugins().service<NetworkInfo>();
    if (std::shared_ptr<BluetoothLeCentral> central = host->plugins().service<BluetoothLeCentral>()) {
      std::weak_ptr<HomeInputRouter> weakRouter = home->router;
      home->ostrandClient = std::make_unique<OstrandClient>(
          loop, central,
          [weakRouter](OstrandAction action) {
            if (auto r = weakRouter.lock()) r->onControllerAction(static_cast<int>(action), nameOf(action));
          },
          [weakRouter](OstrandGenericButtonEvent event) {
            if (auto r = weakRouter.lock()) r->routeHardwareEvent("button_press_key", event.triggerKey());
          },
          std::function<void(const std::string&)>{}, &PreferenceStore::instance());
    }
    if (sockets && secrets && network) {
      // The preference store lives for the whole process.
      std::shared_ptr<PreferenceStore> preferences(std::shared_ptr<void>(), &PreferenceStore::instance());
      home->remote = std::make_unique<RemoteHostController>(loop, sockets, secrets, network, preferences);
      home->mirrorHost = std::make_unique<SoundMirrorHost>(loop, *home->remote);
      home->sockets = sockets;
      home->secrets = secrets;
      home->camera = host->plugins().get<CameraPlugin>(PluginRole::Camera);
      home->mirrorClient = std::make_unique<SoundMirrorClient>(
          loop, CorvaneStorageService::instance(), preferences,
          std::filesystem::path(documentsFolder()) / "sound_mirror");
      home->mirrorClient->setRestoreSources(std::make_shared<RemoteIdentityStore>(secrets, preferences), sockets);
    }
  }
  home->audio = sl().get<IAudioEngine>();
  if (home->mirrorClient) {
    // As another show's sound output, this device plays what it receives on its own engine.
    home->soundOutput =
        std::make_unique<SoundOutputEngine>(*home->mirrorClient, *home->audio, CorvaneStorageService::instance());
  }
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
  deps.ostrand = home->ostrandClient ? static_cast<IOstrandClient*>(home->ostrandClient.get()) : &home->ostrand;
  deps.soundMirror = home->mirrorHost ? static_cast<ISoundMirrorHost*>(home->mirrorHost.get()) : &home->mirror;
  deps.lamp = lamp ? lamp : &home->lamp;
  deps.learnMode = home->router.get();
  home->vision = VisionLiveController::makeDefault();
  home->visionState = sl().get<VisionBloc>();
  deps.vision = home->vision;
  VisionLiveController* vision = home->vision.get();
  deps.setVisionAudioActive = [vision](bool active) { vision->setAudioActive(active); };
  deps.stopPoseSounds = [vision] {
    Task<void> stopping = vision->stopPoseAudio();
    spawn(std::move(stopping));
  };
  std::shared_ptr<VisionBloc> visionState = home->visionState;
  deps.visionLiveModeChanged = [visionState](bool live) {
    if (live) {
      visionState->add(VisionModeActivated{VisionActiveMode::liveOverlay});
    } else if (visionState->state().activeMode == VisionActiveMode::liveOverlay) {
      visionState->add(VisionModeDeactivated{});
    }
  };
  {
    std::weak_ptr<ProductHome> owner = home;
    Loop* visionLoop = &loop;
    deps.openVisionSetupSheet = [owner, visionLoop] { openProductVisionSheet(owner, *visionLoop); };
  }

  HomeStartupServices& s = deps.startup;
  s.loadSettings = [prefs] { return prefs->loadSettings(); };
  s.loadOstrandPanelSwitch = []() -> Task<bool> {
    co_return PreferenceStore::instance().getBool("setting_ostrand_panel_enabled").value_or(false);
  };
  s.saveSettings = [prefs](HomeSettings settings) { return prefs->saveSettings(std::move(settings)); };
  ShowGuardianService* guardian = deps.guardian;
  IAudioEngine* engine = deps.audio;
  s.adaptivePerformance = [guardian, engine] { return tuneToMachine(guardian, engine); };
  s.loadPlaylistIndex = [prefs] { return prefs->loadPlaylistIndex(); };
  s.loadExternalKeys = [prefs] { return prefs->loadExternalKeys(); };
  s.onboardingCompleted = [] { return OnboardingService::instance().isOnboardingCompleted(); };
  s.coachMarksSeen = [] { return OnboardingService::instance().coachMarksSeen(); };
  std::shared_ptr<ShowBloc> shows = home->shows;
  s.loadShows = [shows](PlaylistNames playlists, std::string activeId) {
    return loadShows(shows, std::move(playlists), std::move(activeId));
  };

  std::shared_ptr<HomeInputRouter> router = home->router;
  s.loadInputMappings = [router] { return loadInputMappings(router); };
  std::weak_ptr<ProductHome> weakHome = home;
  s.migrateLegacyControls = [weakHome]() -> Task<void> {
    // The state object (and with it this step) lives no longer than the page's keep.
    return migrateLegacyControls(weakHome.lock());
  };
  s.afterStartup = [weakHome] {
    std::shared_ptr<ProductHome> h = weakHome.lock();
    if (!h) return;
    h->router->markStarted();
    h->router->startMidi(h->midi.get());
  };

  HomePageHooks pageHooks;
  std::shared_ptr<IHomeShowNavigation> navigation = deps.navigation;
  pageHooks.makeCueArea = [navigation](CorvaneHomePageState& controller, QWidget* parent) -> QWidget* {
    auto* area = new HomeCueArea(controller, controller, parent);
    area->setNextPlaylistLookup([navigation](const std::string& id) { return navigation->nextPlaylistId(id); });
    // A mouse wheel over the list walks the needle; the page finds the cell and scrolls once.
    QPointer<QWidget> slot(parent);
    area->listView().onMouseWheel = [slot](double deltaY) {
      QWidget* widget = slot.data();
      while (widget && !dynamic_cast<HomePage*>(widget)) widget = widget->parentWidget();
      if (!widget) return false;
      static_cast<HomePage*>(widget)->onCueListWheel(deltaY, true);
      return true;
    };
    return area;
  };
  pageHooks.refreshCueArea = [](QWidget* area) { static_cast<HomeCueArea*>(area)->refresh(); };
  {
    std::weak_ptr<ProductHome> owner = home;
    CorvaneApp* root = &app;
    Loop* sheetLoop = &loop;
    // The first-run screens; their completion runs on the next loop turn, since it removes
    // the very overlay whose button called it.
    pageHooks.makeOnboarding = [sheetLoop](CorvaneHomePageState& controller, QWidget* parent) -> QWidget* {
      CorvaneHomePageState* screen = &controller;
      const AliveToken alive = controller.lifetime();
      return openOnboarding(parent, {}, [sheetLoop, screen, alive] {
        sheetLoop->post([screen, alive] {
          if (alive.alive()) screen->onOnboardingCompleted();
        });
      });
    };
    pageHooks.makeCoachMarks = [sheetLoop](CorvaneHomePageState& controller, QWidget* parent) -> QWidget* {
      auto named = [parent](const char* name) { return parent->findChild<QWidget*>(QString::fromLatin1(name)); };
      const auto texts = AppLocalizations::current();
      auto targets = homeCoachMarkTargets(named("cueListView"), named("homeAddCueButton"), named("homeGoButton"),
                                          named("appBarSettingsButton"), *texts);
      CorvaneHomePageState* screen = &controller;
      const AliveToken alive = controller.lifetime();
      return openCoachMarkTour(parent, std::move(targets), {}, [sheetLoop, screen, alive] {
        sheetLoop->post([screen, alive] {
          if (!alive.alive()) return;
          Task<void> completing = screen->onCoachMarksCompleted();
          spawn(std::move(completing));
        });
      });
    };
    pageHooks.showAddMenu = [owner](QWidget*) {
      if (std::shared_ptr<ProductHome> h = owner.lock(); h && h->controller) h->controller->showAddMenuResponsive();
    };
    pageHooks.openShowManager = [owner] {
      if (std::shared_ptr<ProductHome> h = owner.lock(); h && h->controller) {
        Task<void> opening = h->controller->onOpenShowManager();
        spawn(std::move(opening));
      }
    };
    pageHooks.openSettings = [owner, root, sheetLoop] {
      std::shared_ptr<ProductHome> h = owner.lock();
      if (!h || !h->controller) return;
      HomeSheetContext context;
      context.loop = sheetLoop;
      context.app = root;
      context.page = h->page;
      context.home = h->controller;
      context.router = h->router.get();
      context.remote = h->remote.get();
      CorvaneHomePageState* screen = h->controller;
      context.replayTutorial = [screen] {
        Task<void> replaying = screen->replayTutorial();
        spawn(std::move(replaying));
      };
      fillRemoteEntries(context, *h, sheetLoop, root);
      openHomeSettings(context);
    };
  }
  auto* page = new HomePage(loop, std::move(pageHooks));
  home->page = page;
  {
    std::shared_ptr<PermissionsPlugin> permissions =
        host ? host->plugins().get<PermissionsPlugin>(PluginRole::Permissions) : nullptr;
    std::weak_ptr<ProductHome> owner = home;
    QPointer<QWidget> cameraPage(page);
    Loop* promptLoop = &loop;
    deps.ensureCameraPermission = [permissions, owner, cameraPage, promptLoop]() -> Task<bool> {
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
  HomeControllerHost::Hooks hooks;
  ProductHome* product = home.get();
  std::shared_ptr<PlaylistBloc> playlistBloc = deps.playlistBloc;
  std::shared_ptr<AudioPlayerBloc> playerBloc = deps.audioPlayerBloc;
  Loop* loopRef = &loop;
  hooks.attached = [product, page, &app, playlistBloc, playerBloc, loopRef, shows](CorvaneHomePageState& controller) {
    product->controller = &controller;
    product->router->attach(controller);
    attachRemoteHost(*product, controller, *playlistBloc, *playerBloc);
    attachScreens(*product, controller, app, loopRef, shows);
    attachSoundMirror(*product, controller, *loopRef, playerBloc);
    if (SoundMirrorClient* client = product->mirrorClient.get()) {
      // A device that was the sound output of another show takes that role up again.
      Task<bool> restoring = client->restore();
      spawn(discarding(std::move(restoring)));
    }
    if (OstrandClient* client = product->ostrandClient.get()) {
      CorvaneHomePageState* screen = &controller;
      product->ostrandListener = client->addListener([client, screen] {
        // The audio keep-alive stays on while the controller's session is wanted.
        Task<void> telling =
            AudioForegroundService::instance().setControllerActive(client->sessionWanted() || client->reconnectWanted());
        spawn(std::move(telling));
        screen->handleOstrandChanged();
      });
    }
    if (product->remote) {
      // Back in the foreground: the remote host is brought back if the system stopped it.
      QObject::connect(qApp, &QGuiApplication::applicationStateChanged, page, [product](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive || !product->controller) return;
        spawn(restoreRemoteHost(product->remote.get(), product->controller, product->controller->lifetime(),
                                "Falha ao reconectar: "));
      });
    }
    QPointer<QWidget> homePage(page);
    PageNavigator* navigator = &app.navigator();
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
  auto* controllerHost = new HomeControllerHost(page, std::move(deps), home, std::move(hooks));
  page->attach(controllerHost->controller());
  page->setShowBloc(home->shows);
  if (host) {
    std::weak_ptr<HomeInputRouter> weakRouter = router;
    host->setKeyPressHandler([weakRouter](const KeyPress& press) {
      std::shared_ptr<HomeInputRouter> r = weakRouter.lock();
      return r && r->handleKeyDown(press);
    });
  }
  return page;
}

}  // namespace corvane
