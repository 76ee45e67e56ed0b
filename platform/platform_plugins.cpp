#include "platform/platform_plugins.h"

#include <memory>

#include "platform/audio/mixer_audio_plugin.h"
#include "platform/bluetooth/qt_bluetooth_central.h"
#include "platform/camera/qt_camera_plugin.h"
#include "platform/midi/rtmidi_input.h"
#include "platform/net/dbus_keep_awake.h"
#include "platform/net/qt_http_client.h"
#include "platform/net/qt_tcp_connector.h"
#include "platform/permissions/desktop_permissions.h"
#include "platform/ports/port_watcher.h"
#include "platform/net/qt_web_socket.h"
#include "platform/secrets/secret_store_plugin.h"
#include "platform/qt/url_launcher_plugin.h"
#include "platform/standins/standin_plugin.h"

namespace corvane {

namespace {

template <PluginRole R>
void registerStandIn(PluginRegistrar& registrar) {
  registrar.provide(std::make_shared<StandInPlugin>(R, "not available on this machine yet"));
}

template <PluginRole R>
void registerOfflineCloud(PluginRegistrar& registrar) {
  registrar.provide(std::make_shared<StandInPlugin>(R, "cloud services are offline in this build"));
}

// Our mixer over one PortAudio output; the application opens the output when its engine
// starts. Its pump runs on the registrar's loop, so player events reach the application on
// its guarded loop.
void registerAudioPlayback(PluginRegistrar& registrar) {
  registrar.provide(makeMixerAudioPlugin(registrar.assetsPath(), registrar.sharedLoop()));
}

// The keychain (or its 0600 file) holds the remote's paired devices and credentials; the same
// store is also a typed service for whoever takes services by interface.
void registerSecretStore(PluginRegistrar& registrar) {
  auto store = makeDesktopSecretStore();
  registrar.provide(std::make_shared<SecretStorePlugin>(store));
  registrar.provideService<SecretStore>(store);
}

void registerUrlLauncher(PluginRegistrar& registrar) { registrar.provide(std::make_shared<QtUrlLauncher>()); }

void registerCamera(PluginRegistrar& registrar) { registrar.provide(std::make_shared<QtCameraPlugin>(registrar.loop())); }

void registerPermissions(PluginRegistrar& registrar) { registrar.provide(std::make_shared<DesktopPermissions>()); }

// Qt Bluetooth's central; without an adapter it registers all the same and says so.
void registerBluetoothLe(PluginRegistrar& registrar) {
  auto central = std::make_shared<QtBluetoothCentral>(registrar.loop());
  registrar.provideService<BluetoothLeCentral>(central);
  registrar.provide(central);
}

// Serial, HID and MIDI ports coming and going, from the device folder.
void registerDeviceNotifications(PluginRegistrar& registrar) {
  auto watcher = std::make_shared<PortWatcher>(registrar.loop());
  registrar.provideService<DeviceNotifications>(watcher);
  registrar.provide(watcher);
}

}  // namespace

void registerPlatformServices(PluginRegistrar& registrar) {
  registrar.provideService<HttpClient>(std::make_shared<QtHttpClient>(registrar.loop()));
  registrar.provideService<KeepAwake>(std::make_shared<DBusKeepAwake>());
  registrar.provideService<TcpConnector>(std::make_shared<QtTcpConnector>(registrar.loop()));
  registrar.provideService<MidiInput>(std::make_shared<RtMidiInput>(registrar.loop()));
  registrar.provideService<WebSocketFactory>(std::make_shared<QtWebSocketFactory>());
  registrar.provideService<NetworkInfo>(std::make_shared<QtNetworkInfo>());
}

std::vector<std::pair<PluginRole, PluginRegistrationEntry>> platformPluginEntries() {
  using R = PluginRole;
  return {
      {R::AudioPlayback, &registerAudioPlayback},
      {R::Camera, &registerCamera},
      {R::CloudDatabase, &registerOfflineCloud<R::CloudDatabase>},
      {R::DeviceNotifications, &registerDeviceNotifications},
      {R::CloudIdentity, &registerOfflineCloud<R::CloudIdentity>},
      {R::CloudCore, &registerOfflineCloud<R::CloudCore>},
      {R::SecretStore, &registerSecretStore},
      {R::Permissions, &registerPermissions},
      {R::Printing, &registerStandIn<R::Printing>},
      {R::AudioRecording, &registerStandIn<R::AudioRecording>},
      {R::ShareSheet, &registerStandIn<R::ShareSheet>},
      {R::BluetoothLe, &registerBluetoothLe},
      {R::UrlLauncher, &registerUrlLauncher},
  };
}

}  // namespace corvane
