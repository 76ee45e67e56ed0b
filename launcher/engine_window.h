#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "launcher/engine.h"
#include "launcher/shell_window.h"
#include "platform/api/plugin_registry.h"

namespace corvane::launcher {

using PluginEntries = std::vector<std::pair<PluginRole, PluginRegistrationEntry>>;

// The main window: owns the engine's view controller, puts the engine's view into its
// client area, lets the engine see every top-level event first, and registers the platform
// plug-ins in their fixed order before the application's entry runs.
class EngineWindow final : public ShellWindow {
 public:
  // `hostLoop` serves the plug-ins until the application installs its own; `services`
  // registers the typed services after the roles (none when null).
  EngineWindow(EngineProject project, PluginEntries plugins, Loop& hostLoop,
               PluginRegistrationEntry services = nullptr);
  ~EngineWindow() override;

  EngineViewController* viewController() const { return _controller.get(); }
  const std::string& startError() const { return _startError; }

  void registerPlugins(Engine& engine);

 protected:
  bool onCreated() override;
  void onDestroyed() override;
  bool event(QEvent* event) override;

 private:
  EngineProject _project;
  PluginEntries _plugins;
  Loop& _hostLoop;
  PluginRegistrationEntry _services;
  std::unique_ptr<EngineViewController> _controller;
  // Owned by this window (its Qt parent).
  QObject* _keyTap = nullptr;
  std::string _startError;
};

}  // namespace corvane::launcher
