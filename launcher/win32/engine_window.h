#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher_core.h"
#include "launcher/win32/desktop_embedding.h"
#include "launcher/win32/win32_window.h"
#include "platform/api/plugin_registry.h"

namespace corvane::launcher::win32 {

using PluginEntries = std::vector<std::pair<PluginRole, PluginRegistrationEntry>>;

// The main window: owns the engine's view controller, puts the engine's view into its client
// area, lets the engine see every message of the window first, and registers the platform
// plug-ins in their order before the view is shown.
class EngineWindow : public Win32Window {
 public:
  EngineWindow(DesktopEmbedding& embedding, EngineProject project, PluginEntries plugins);
  ~EngineWindow() override;

  void RegisterPlugins(EmbeddedEngine& engine);

  EngineViewController* viewController() const { return _controller.get(); }
  // Why the engine did not start, when it did not.
  std::string startError() const { return _controller ? _controller->startError() : std::string(); }

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool OnCreated() override;
  void OnDestroyed() override;

 private:
  EngineProject _project;
  PluginEntries _plugins;
  std::unique_ptr<EngineViewController> _controller;
};

}  // namespace corvane::launcher::win32
