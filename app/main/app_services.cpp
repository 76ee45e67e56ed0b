// The one place the composition root fetches services: the plug-in registry, the service
// locator, the root's providers and the process-wide services.
#include "app/main/app_services.h"

#include "app/audio/audio_foreground_service.h"
#include "app/audio/corvane_audio_session.h"
#include "app/audio/i_audio_engine.h"
#include "app/execution/show_guardian_service.h"
#include "app/library/act_manager_service.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/library/show_manager_service.h"
#include "app/shell/locale_service.h"
#include "app/shell/usage_analytics_service.h"
#include "app/shell/device_performance_service.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/playlist_bloc.h"
#include "app/state/show_bloc.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/onboarding_service.h"
#include "app/vision/vision_bloc.h"
#include "base/service_locator.h"
#include "platform/api/audio_player.h"
#include "platform/api/bluetooth_le_central.h"
#include "platform/api/camera.h"
#include "platform/api/engine_host.h"
#include "platform/api/http_client.h"
#include "platform/api/keep_awake.h"
#include "platform/api/midi_input.h"
#include "platform/api/network_info.h"
#include "platform/api/permissions.h"
#include "platform/api/plugin_registry.h"
#include "platform/api/preference_store.h"
#include "platform/api/secret_store.h"
#include "platform/api/tcp_socket.h"
#include "platform/api/url_launcher.h"
#include "platform/api/web_socket.h"

#include "app/shell/views/corvane_app.h"

namespace corvane {

// Fills the struct by two kinds of lookup: service<T>() asks by type alone, get<T>() by type and
// PluginRole. Results are stored as they come, without a null check, so whoever uses a field has
// to test it first.
PlatformServices fetchPlatformServices(const PluginRegistry& plugins) {
  PlatformServices s;
  s.http = plugins.service<HttpClient>();
  s.urls = plugins.get<UrlLauncher>(PluginRole::UrlLauncher);
  s.keepAwake = plugins.service<KeepAwake>();
  s.tcp = plugins.service<TcpConnector>();
  s.secrets = plugins.service<SecretStore>();
  s.webSockets = plugins.service<WebSocketFactory>();
  s.network = plugins.service<NetworkInfo>();
  s.bluetooth = plugins.service<BluetoothLeCentral>();
  s.midi = plugins.service<MidiInput>();
  s.audio = plugins.get<AudioPlaybackPlugin>(PluginRole::AudioPlayback);
  s.camera = plugins.get<CameraPlugin>(PluginRole::Camera);
  s.permissions = plugins.get<PermissionsPlugin>(PluginRole::Permissions);
  // Asked for by role only and kept as the base Plugin type, unlike the typed fields above.
  s.cloudCore = plugins.plugin(PluginRole::CloudCore);
  return s;
}

// Keeps the address of `themes`, so the caller's object has to outlive the returned struct.
StartupServices fetchStartupServices(ThemeStorageService& themes) {
  StartupServices s;
  s.themes = &themes;
  s.locale = &LocaleService::instance();
  s.analytics = &UsageAnalyticsService::instance();
  s.audioSession = &CorvaneAudioSession::instance();
  s.backupStatus = &CorvaneBackupStatusService::instance();
  // Only the lambda is stored here; instance() runs when somebody calls it. A plain pointer like
  // those above would force the lookup now.
  s.storage = []() -> CorvaneStorageService& { return CorvaneStorageService::instance(); };
  s.showLibrary = []() -> ShowManagerService& { return ShowManagerService::instance(); };
  return s;
}

std::shared_ptr<PreferenceStore> HomeServices::sharedPreferences() const {
  // The aliasing constructor with an empty owner gives a pointer that has no control block: get()
  // returns `preferences`, use_count() is 0 and dropping the last copy deletes nothing. Copies
  // therefore don't prolong the store's life either.
  return std::shared_ptr<PreferenceStore>(std::shared_ptr<void>(), preferences);
}

// Reads the service locator and the root's providers, so the registrations and the provider
// declarations have to be done before this runs. Loop, app, host and lamp are kept as plain
// pointers and must outlive their use through the result.
HomeServices fetchHomeServices(Loop& loop, CorvaneApp& app, EngineHost* host, const PlatformServices* platform,
                               ILampService* lamp) {
  HomeServices s;
  s.loop = &loop;
  s.app = &app;
  s.host = host;
  // Both are needed: with a null host, a given `platform` is ignored and its fields stay null. The
  // struct is copied, so each plug-in service gains another owner that lasts as long as the
  // result.
  if (host && platform) s.platform = *platform;
  s.lamp = lamp;
  s.preferences = &PreferenceStore::instance();
  s.storage = &CorvaneStorageService::instance();
  s.guardian = &ShowGuardianService::instance();
  s.onboarding = &OnboardingService::instance();
  s.performance = &DevicePerformanceService::instance();
  s.foreground = &AudioForegroundService::instance();
  s.analytics = &UsageAnalyticsService::instance();
  s.showLibrary = &ShowManagerService::instance();
  s.acts = &ActManagerService::instance();
  s.locale = &LocaleService::instance();
  // The engine opens its output when it is first asked for, here.
  s.audio = sl().get<IAudioEngine>();
  // Held by shared_ptr, unlike the process-wide services above, so the result takes part in
  // keeping these objects alive.
  s.playlists = sl().get<IPlaylistRepository>();
  s.shows = sl().get<ShowBloc>();
  s.visionState = sl().get<VisionBloc>();
  // These two are declared on the application root, so they are read from `app` and not from the
  // locator.
  s.playlistBloc = app.providers().read<PlaylistBloc>();
  s.audioPlayerBloc = app.providers().read<AudioPlayerBloc>();
  return s;
}

}  // namespace corvane
