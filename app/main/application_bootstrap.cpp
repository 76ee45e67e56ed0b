#include "app/main/application_bootstrap.h"

#include <QApplication>
#include <QPointer>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "app/audio/corvane_audio_session.h"
#include "app/devices/tuya_lamp_service.h"
#include "base/async.h"
#include "app/foundation/build_flavor.h"
#include "app/shell/cloud_core.h"
#include "app/shell/daily_update_check.h"
#include "app/foundation/debug_print.h"
#include "app/foundation/event_logger.h"
#include "base/guarded_loop.h"
#include "app/shell/guarded_zone.h"
#include "app/shell/locale_service.h"
#include "base/main_loop.h"
#include "app/shell/package_info.h"
#include "base/service_locator.h"
#include "app/main/app_services.h"
#include "app/main/product_home_page.h"
#include "app/main/service_registrations.h"
#include "app/foundation/stack_trace.h"
#include "app/shell/startup_sequence.h"
#include "app/shell/theme_storage_service.h"
#include "app/shell/usage_analytics_service.h"
#include "app/shell/views/assets.h"
#include "app/shell/views/corvane_app.h"
#include "app/shell/views/page_navigator.h"
#include "app/devices/views/soft_keyboard_service.h"
#include "app/shell/views/startup_screen.h"
#include "app/shell/views/update_dialog.h"
#include "app/shell/wakelock_controller.h"
#include "app/shell/windows_update_service.h"
#include "app/shell/views/system_fonts.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/cue_execution_bloc.h"
#include "app/state/playlist_bloc.h"
#include "app/texts/app_localizations.h"
#include "app/texts/language_sources.h"
#include "app/vision/camera_service.h"
#include "platform/api/audio_player.h"
#include "platform/api/camera.h"
#include "platform/api/engine_host.h"
#include "platform/api/http_client.h"
#include "platform/api/keep_awake.h"
#include "platform/api/plugin_registry.h"
#include "platform/api/secret_store.h"
#include "platform/api/tcp_socket.h"
#include "platform/api/url_launcher.h"
#include "platform/qt/qt_loop.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/storage/save_recorder.h"

namespace corvane {

namespace {

// Everything the application keeps for its whole run. Deliberately never destroyed: the
// launcher tears its window (our widgets) down after the event loop has ended, and those
// widgets may still reach these objects.
// Stands in when the launcher offers no HTTP client: the update check then finds nothing.
class OfflineHttpClient final : public HttpClient {
 public:
  Task<HttpResponse> get(HttpRequest /*request*/) override {
    HttpResponse response;
    response.outcome = HttpResponse::Outcome::networkError;
    response.error = "no HTTP client on this platform";
    co_return response;
  }
};

// Stands in until the encrypted secret store lands: it holds no entry, so no lamp is
// registered and light cues say so.
class EmptySecretStore final : public SecretStore {
 public:
  Task<SecretReadResult> read(std::string /*key*/) override {
    SecretReadResult result;
    result.outcome = SecretReadResult::Outcome::missing;
    co_return result;
  }
  Task<SecretWriteResult> write(std::string /*key*/, std::string /*value*/) override {
    SecretWriteResult result;
    result.error = "no secret store on this platform";
    co_return result;
  }
  Task<SecretWriteResult> remove(std::string /*key*/) override {
    SecretWriteResult result;
    result.ok = true;
    co_return result;
  }
};

struct Runtime {
  EngineHost* host = nullptr;
  // The launcher's services, looked up once; let go when the engine layer goes.
  PlatformServices platform;
  QtLoop qtLoop;
  GuardedLoop loop{qtLoop};
  std::unique_ptr<GuardedZone> zone;
  std::unique_ptr<CloudCore> cloud;
  std::shared_ptr<HttpClient> http;
  std::unique_ptr<WindowsUpdateService> updates;
  std::shared_ptr<UrlLauncher> urls;
  std::unique_ptr<StartupSequence> startup;
  ThemeStorageService themes;
  StartupServices services;
  // The process's one lamp service; null without TCP sockets.
  std::unique_ptr<TuyaLampService> lamp;
};

Runtime* gRuntime = nullptr;

Task<void> initializeCloud(CloudCore* cloud) {
  co_await cloud->initializeCloudCore();
}

Task<void> runPostFrame(std::shared_ptr<DailyUpdateCheck> check) {
  co_await check->runPostFrameChecks();
}

void logTerminate() {
  // Last resort for an exception that unwound through Qt's own dispatch, where no guard of
  // ours could catch it: at least the event log says what ended the process.
  try {
    if (auto error = std::current_exception()) {
      Json ctx = Json::object();
      ctx["stack"] = captureStackTrace();
      EventLogger::instance().error(GuardedZone::kTag, "ZoneError: " + describeException(error), ctx);
      EventLogger::instance().flushNow();
    }
  } catch (...) {
  }
  std::abort();
}

void startPostFrameChecks(Runtime& rt, CorvaneApp& app) {
  DailyUpdateCheck::Deps deps;
  deps.packageInfo = [] {
    return PackageInfo::fromVersionString(QCoreApplication::applicationVersion().toStdString());
  };
  WindowsUpdateService* updates = rt.updates.get();
  deps.checkForUpdate = [updates](std::int64_t build, std::string version) {
    return updates->checkForUpdate(build, std::move(version));
  };
  const AliveToken mounted = app.aliveToken();
  QPointer<CorvaneApp> root(&app);
  deps.isMounted = [mounted] { return mounted.alive(); };
  deps.hasNavigatorContext = [root] { return root && root->navigator().currentPage() != nullptr; };
  UsageAnalyticsService* analytics = rt.services.analytics;
  deps.shouldAskConsent = [analytics] { return analytics->shouldAskConsent(); };
  deps.showUpdateDialog = [root](const WindowsUpdate& update) {
    const Language language = root ? root->texts().language() : Language::en;
    return UpdateDialog::show(root ? root->window() : nullptr, update, language);
  };
  std::shared_ptr<UrlLauncher> urls = rt.urls;
  deps.openUrl = [urls](const std::string& url) {
    if (!urls || !urls->openUrl(url)) EventLogger::instance().warning("UPDATE", "Não foi possível abrir " + url);
  };
  deps.downloadPage = WindowsUpdateService::downloadPageFor(WindowsUpdateService::configuredManifestUri());
  auto check = std::make_shared<DailyUpdateCheck>(rt.loop, std::move(deps));
  spawn(runPostFrame(std::move(check)));
}

CorvaneApp* buildRoot(Runtime& rt) {
  CorvaneApp::Options options;
  options.declareProviders = [](ProviderScope& scope) {
    scope.declare<AudioPlayerBloc>();
    scope.declare<CueExecutionBloc>();
    scope.declare<PlaylistBloc>();
  };
  EngineHost* host = rt.host;
  options.addNextFrameCallback = [host](std::function<void()> fn) { host->addNextFrameCallback(std::move(fn)); };
  Loop* loop = &rt.loop;
  Runtime* runtime = &rt;
  options.buildHome = [loop, host, runtime](CorvaneApp& app) {
    return buildProductHomePage(fetchHomeServices(*loop, app, host, &runtime->platform, runtime->lamp.get()));
  };
  options.postFrameChecks = [runtime](CorvaneApp& app) { startPostFrameChecks(*runtime, app); };
  options.localeService = rt.services.locale;
  return new CorvaneApp(std::move(options));
}

StartupSequence::Steps productSteps(Runtime& rt) {
  StartupSequence::Steps s;
  EngineHost* host = rt.host;
  s.ensureBinding = [] {
    if (!QApplication::instance()) throw std::runtime_error("no QApplication");
  };
  // The on-screen keyboard service of the devices work has nothing to prepare at start-up.
  s.touchSoftKeyboard = [] {};
  s.showStartScreen = [host] { host->setRootView(new StartupScreen()); };
  CloudCore* cloud = rt.cloud.get();
  s.initializeCloudCore = [cloud] { return initializeCloud(cloud); };
  const StartupServices& services = rt.services;
  ThemeStorageService* themes = services.themes;
  s.applySavedTheme = [themes] { return themes->applySavedTheme(); };
  LocaleService* locale = services.locale;
  s.loadSavedLocale = [locale] { return locale->loadSavedLocale(); };
  CorvaneAudioSession* audioSession = services.audioSession;
  s.initializeAudioSession = [audioSession] { return audioSession->initialize(); };
  GuardedZone* zone = rt.zone.get();
  s.installErrorHandlers = [zone] { installToolkitErrorHandlers(zone->handlers()); };
  Loop* loop = &rt.loop;
  PlatformServices* platform = &rt.platform;
  s.registerDependencies = [platform, loop, &services] {
    RegistrationDeps deps;
    deps.loop = loop;
    deps.audioPlugin = [platform] { return platform->audio; };
    deps.storage = services.storage;
    deps.showLibrary = services.showLibrary;
    return registerDependenciesStep(sl(), std::move(deps));
  };
  s.isAudioPlayerBlocRegistered = [] { return isAudioPlayerBlocRegistered(sl()); };
  UsageAnalyticsService* analytics = services.analytics;
  s.initializeAnalytics = [analytics] { return analytics->initialize(); };
  Runtime* runtime = &rt;
  s.showApplicationRoot = [host, runtime] {
    host->setRootView(buildRoot(*runtime));
    // The on-screen keyboard for text fields where the platform shows none (inert until a
    // field asks for it).
    if (QWidget* root = host->rootView()) installFallbackKeyboard(root->window());
  };
  return s;
}

}  // namespace

int runCorvaneApplication(EngineHost* host, const char* const* /*argv*/, int /*argc*/) {
  if (!host) return 1;
  setBuildFlavor("prod");
  setDebugPrinter(&silentDebugPrint);

  if (gRuntime) return 1;               // the application starts once per process
  auto* rt = gRuntime = new Runtime();  // see Runtime
  rt->host = host;
  setMainLoop(&rt->loop);
  rt->services = fetchStartupServices(rt->themes);
  // Every save of the user's data raises the backup status record's revision.
  SaveRecorder::installProcessRecorder(rt->services.backupStatus);
  std::set_terminate(&logTerminate);

  GuardedZone::Options zoneOptions;
  zoneOptions.showStartupError = [host](const std::string& text) { host->setRootView(new StartupErrorScreen(text)); };
  rt->zone = std::make_unique<GuardedZone>(std::move(zoneOptions));
  rt->zone->enter();

  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { EventLogger::instance().flushNow(); });
  // The engine layer goes: what still plays, listens or connects through its plug-ins is let
  // go now, not at process exit when the plug-ins and their loop are gone.
  host->setShutdownHandler([rt] {
    EventLogger::instance().flushNow();
    CameraService::setPlatformProvider([] { return std::shared_ptr<CameraPlugin>(); });
    rt->lamp.reset();
    sl().releaseInstances();
    rt->platform = PlatformServices{};
  });

  setAssetsFolder(host->assetsPath());
  applySystemFonts();
  host->setFontsChangedHandler(&applySystemFonts);
  // Code without a view (notices, logs) speaks the language the user chose.
  LanguageSources sources;
  LocaleService* locale = rt->services.locale;
  sources.savedLanguage = [locale] { return locale->value(); };
  setLanguageSources(std::move(sources));

  // The machine is reached through the launcher's plug-ins only, and what they call back runs
  // on this guarded loop.
  host->plugins().setApplicationLoop(&rt->loop);
  rt->platform = fetchPlatformServices(host->plugins());
  const PlatformServices& platform = rt->platform;
  rt->http = platform.http;
  if (!rt->http) rt->http = std::make_shared<OfflineHttpClient>();
  rt->updates = std::make_unique<WindowsUpdateService>(*rt->http);
  rt->urls = platform.urls;
  // Vision opens the cameras of the Camera plug-in.
  CameraService::setPlatformProvider([rt] { return rt->platform.camera; });
  // Without a keep-awake service the wakelock has nothing to hold: the screen may dim.
  WakelockController::setDefaultKeepAwake(platform.keepAwake);
  if (std::shared_ptr<TcpConnector> sockets = platform.tcp) {
    std::shared_ptr<SecretStore> secrets = platform.secrets;
    if (!secrets) secrets = std::make_shared<EmptySecretStore>();
    Loop* loop = &rt->loop;
    rt->lamp = std::make_unique<TuyaLampService>(
        rt->loop, secrets, [loop, sockets](const std::string& address, const std::string& key) {
          return TuyaLocalClient::create(*loop, sockets, address, key, {});
        });
  }
  rt->cloud = std::make_unique<CloudCore>([rt] { return rt->platform.cloudCore; },
                                          CloudCoreOptions::fromEnvironment());

  rt->startup = std::make_unique<StartupSequence>(rt->loop, *rt->zone, productSteps(*rt));
  rt->zone->run(rt->startup->run());
  return 0;
}

}  // namespace corvane
