#pragma once

#include <functional>
#include <memory>

namespace corvane {

class ActManagerService;
class AudioForegroundService;
class AudioPlaybackPlugin;
class AudioPlayerBloc;
class BluetoothLeCentral;
class CameraPlugin;
class CorvaneApp;
class CorvaneAudioSession;
class CorvaneBackupStatusService;
class CorvaneStorageService;
class DevicePerformanceService;
class EngineHost;
class HttpClient;
class IAudioEngine;
class ILampService;
class IPlaylistRepository;
class KeepAwake;
class LocaleService;
class Loop;
class MidiInput;
class NetworkInfo;
class OnboardingService;
class PermissionsPlugin;
class PlaylistBloc;
class Plugin;
class PluginRegistry;
class PreferenceStore;
class SecretStore;
class ShowBloc;
class ShowGuardianService;
class ShowManagerService;
class ThemeStorageService;
class TcpConnector;
class UrlLauncher;
class UsageAnalyticsService;
class VisionBloc;
class WebSocketFactory;

// What the launcher's plug-ins offer the application, looked up once at start. Any of them
// may be null where the machine has none.
struct PlatformServices {
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<UrlLauncher> urls;
  std::shared_ptr<KeepAwake> keepAwake;
  std::shared_ptr<TcpConnector> tcp;
  std::shared_ptr<SecretStore> secrets;
  std::shared_ptr<WebSocketFactory> webSockets;
  std::shared_ptr<NetworkInfo> network;
  std::shared_ptr<BluetoothLeCentral> bluetooth;
  std::shared_ptr<MidiInput> midi;
  std::shared_ptr<AudioPlaybackPlugin> audio;
  std::shared_ptr<CameraPlugin> camera;
  std::shared_ptr<PermissionsPlugin> permissions;
  std::shared_ptr<Plugin> cloudCore;
};

// The only place the plug-in registry is read.
PlatformServices fetchPlatformServices(const PluginRegistry& plugins);

// What the start-up steps and the registrations work on, fetched once when the application
// starts. The storage service and the show library are looked up when first needed: the
// registrations build nothing themselves, and each is made over the loop of its first use.
struct StartupServices {
  // The root's own: the saved theme is read at start-up only.
  ThemeStorageService* themes = nullptr;
  // Process-wide, for the whole run.
  LocaleService* locale = nullptr;
  UsageAnalyticsService* analytics = nullptr;
  // The audio session the preflight reaches, and the backup status record every save raises.
  CorvaneAudioSession* audioSession = nullptr;
  CorvaneBackupStatusService* backupStatus = nullptr;
  std::function<CorvaneStorageService&()> storage;
  std::function<ShowManagerService&()> showLibrary;
};

StartupServices fetchStartupServices(ThemeStorageService& themes);

// Everything the home page's wiring is built over: the platform's services, the registered
// repositories and state holders, the root's providers and the process-wide services, all
// fetched in one place (fetchHomeServices) when the page is built. Held by the page's parts
// for as long as the page lives.
struct HomeServices {
  Loop* loop = nullptr;
  CorvaneApp* app = nullptr;
  // Null: no key hook, no MIDI, no controller and no remote host (tests).
  EngineHost* host = nullptr;
  PlatformServices platform;
  // Null: light cues say there is no lamp.
  ILampService* lamp = nullptr;

  // The registrations of start-up.
  std::shared_ptr<IAudioEngine> audio;
  std::shared_ptr<IPlaylistRepository> playlists;
  std::shared_ptr<ShowBloc> shows;
  std::shared_ptr<VisionBloc> visionState;
  // The root's providers.
  std::shared_ptr<PlaylistBloc> playlistBloc;
  std::shared_ptr<AudioPlayerBloc> audioPlayerBloc;

  // Process-wide, for the whole run.
  PreferenceStore* preferences = nullptr;
  CorvaneStorageService* storage = nullptr;
  ShowGuardianService* guardian = nullptr;
  OnboardingService* onboarding = nullptr;
  DevicePerformanceService* performance = nullptr;
  AudioForegroundService* foreground = nullptr;
  UsageAnalyticsService* analytics = nullptr;
  ShowManagerService* showLibrary = nullptr;
  ActManagerService* acts = nullptr;
  LocaleService* locale = nullptr;

  // The preference store as the services that share it take it (it is never released).
  std::shared_ptr<PreferenceStore> sharedPreferences() const;
};

// The home page's services: `platform` null (no launcher) leaves the platform's empty.
HomeServices fetchHomeServices(Loop& loop, CorvaneApp& app, EngineHost* host, const PlatformServices* platform,
                               ILampService* lamp);

}  // namespace corvane
