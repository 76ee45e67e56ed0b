#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "base/loop_slot.h"

namespace corvane {

// The platform roles the launcher registers, in the order it registers them.
enum class PluginRole {
  AudioPlayback,
  Camera,
  CloudDatabase,
  DeviceNotifications,
  CloudIdentity,
  CloudCore,
  SecretStore,
  Permissions,
  Printing,
  AudioRecording,
  ShareSheet,
  BluetoothLe,
  UrlLauncher,
};

inline constexpr std::array<PluginRole, 13> kPluginRegistrationOrder = {
    PluginRole::AudioPlayback, PluginRole::Camera,         PluginRole::CloudDatabase,
    PluginRole::DeviceNotifications, PluginRole::CloudIdentity, PluginRole::CloudCore,
    PluginRole::SecretStore,   PluginRole::Permissions,    PluginRole::Printing,
    PluginRole::AudioRecording, PluginRole::ShareSheet,    PluginRole::BluetoothLe,
    PluginRole::UrlLauncher,
};

// Stable registration name of a role ("audio_playback", "secret_store", ...).
const char* pluginRoleName(PluginRole role);

// One platform adapter. A role the machine cannot serve is still registered, by a stand-in
// that says so through available(), so the application can report it instead of crashing.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginRole role() const = 0;
  virtual bool available() const = 0;
  // Why the plug-in is unavailable, for logs; empty when it is available.
  virtual std::string unavailableReason() const { return {}; }
};

class PluginRegistry;

// Handed to one plug-in's registration entry; what it provides lands in the registry.
class PluginRegistrar {
 public:
  PluginRegistrar(PluginRegistry& registry, std::string name) : _registry(registry), _name(std::move(name)) {}
  const std::string& name() const { return _name; }
  // The data folder's assets, where packaged sounds and images live.
  const std::string& assetsPath() const;
  // The loop a plug-in runs its callbacks on: the application's guarded loop once the
  // application runs, the launcher's until then.
  Loop& loop();
  // The same loop, for a plug-in whose work can outlive the registry: its players may be
  // held by work still under way when the engine ends, and the loop they resume on must
  // still be there (it then hands to the launcher's loop).
  std::shared_ptr<Loop> sharedLoop();
  void provide(std::shared_ptr<Plugin> plugin);
  template <typename T>
  void provideService(std::shared_ptr<T> service);

 private:
  PluginRegistry& _registry;
  std::string _name;
};

// Everything the application reaches of the platform. Plug-ins by role, and further typed
// services (preference backend, sockets, MIDI, ...) that adapters provide by interface type.
class PluginRegistry {
 public:
  PluginRegistrar registrarFor(const std::string& name) { return PluginRegistrar(*this, name); }

  void setAssetsPath(std::string path) { _assetsPath = std::move(path); }

  // The launcher's loop serves the plug-ins until the application installs its own at start
  // (and takes it back, null, when it ends). See LoopSlot.
  void setHostLoop(Loop* loop) { _loop->setHost(loop); }
  void setApplicationLoop(Loop* loop) { _loop->setApplication(loop); }
  Loop& loop() { return *_loop; }
  std::shared_ptr<Loop> sharedLoop() { return _loop; }
  const std::string& assetsPath() const { return _assetsPath; }

  void add(std::shared_ptr<Plugin> plugin);
  std::shared_ptr<Plugin> plugin(PluginRole role) const;

  template <typename T>
  std::shared_ptr<T> get(PluginRole role) const {
    return std::dynamic_pointer_cast<T>(plugin(role));
  }

  // Roles in the order their plug-ins were registered.
  const std::vector<PluginRole>& registrationOrder() const { return _order; }

  template <typename T>
  void provideService(std::shared_ptr<T> service) {
    _services[typeid(T)] = std::move(service);
  }
  template <typename T>
  std::shared_ptr<T> service() const {
    auto it = _services.find(typeid(T));
    return it == _services.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  std::string _assetsPath;
  std::shared_ptr<LoopSlot> _loop = std::make_shared<LoopSlot>();
  std::map<PluginRole, std::shared_ptr<Plugin>> _plugins;
  std::vector<PluginRole> _order;
  std::map<std::type_index, std::shared_ptr<void>> _services;
};

inline Loop& PluginRegistrar::loop() { return _registry.loop(); }
inline std::shared_ptr<Loop> PluginRegistrar::sharedLoop() { return _registry.sharedLoop(); }

template <typename T>
void PluginRegistrar::provideService(std::shared_ptr<T> service) {
  _registry.provideService<T>(std::move(service));
}

// A registration entry: takes the registrar and returns nothing.
using PluginRegistrationEntry = void (*)(PluginRegistrar&);

}  // namespace corvane
