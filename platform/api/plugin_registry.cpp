/*
 * Keeps one plug-in per role: a registrar forwards what it is given to its registry, which files
 * it under the role the plug-in itself reports.
 */
#include "platform/api/plugin_registry.h"

namespace corvane {

const char* pluginRoleName(PluginRole role) {
  switch (role) {
    case PluginRole::AudioPlayback: return "audio_playback";
    case PluginRole::Camera: return "camera";
    case PluginRole::CloudDatabase: return "cloud_database";
    case PluginRole::DeviceNotifications: return "device_notifications";
    case PluginRole::CloudIdentity: return "cloud_identity";
    case PluginRole::CloudCore: return "cloud_core";
    case PluginRole::SecretStore: return "secret_store";
    case PluginRole::Permissions: return "permissions";
    case PluginRole::Printing: return "printing";
    case PluginRole::AudioRecording: return "audio_recording";
    case PluginRole::ShareSheet: return "share_sheet";
    case PluginRole::BluetoothLe: return "bluetooth_le";
    case PluginRole::UrlLauncher: return "url_launcher";
  }
  // Reached only by a value outside the enum, such as a cast integer.
  return "unknown";
}

const std::string& PluginRegistrar::assetsPath() const { return _registry.assetsPath(); }

void PluginRegistrar::provide(std::shared_ptr<Plugin> plugin) { _registry.add(std::move(plugin)); }

void PluginRegistry::add(std::shared_ptr<Plugin> plugin) {
  if (!plugin) return;
  const auto role = plugin->role();
  // Must run before the assignment below creates the key. Adding Camera, Printing, then Camera
  // again keeps the order Camera, Printing, while the second Camera plug-in replaces the first.
  if (!_plugins.count(role)) _order.push_back(role);
  _plugins[role] = std::move(plugin);
}

// Null when the role was never added; get() then returns null too, as it does for a plug-in of
// another type.
std::shared_ptr<Plugin> PluginRegistry::plugin(PluginRole role) const {
  auto it = _plugins.find(role);
  return it == _plugins.end() ? nullptr : it->second;
}

}  // namespace corvane
