#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launcher/launcher_core.h"
#include "platform/api/plugin_registry.h"

namespace corvane::launcher::win32 {

// The UI engine as the launcher's windows see it. UI thread only, like everything here.
class EmbeddedEngine {
 public:
  virtual ~EmbeddedEngine() = default;

  // The registrar a plug-in registers itself through, by its registration name.
  virtual PluginRegistrar registrarFor(const std::string& pluginName) = 0;
  // Installed or removed fonts: the engine picks them up.
  virtual void reloadSystemFonts() = 0;
  // Runs once, after the next frame is drawn.
  virtual void setNextFrameCallback(std::function<void()> callback) = 0;
};

// Owns the engine and its view; deleting it shuts both down.
class EngineViewController {
 public:
  virtual ~EngineViewController() = default;

  // Null when the engine could not start (then startError() says why).
  virtual EmbeddedEngine* engine() = 0;
  // The view's native window, a child window that can be re-parented; null when it is missing.
  virtual HWND view() = 0;
  virtual std::string startError() const { return {}; }

  // A message of the top-level window, seen by the engine first: a value when the engine
  // handled it, which is then the message's result.
  virtual std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
  // Schedules a frame even when nothing changed.
  virtual void forceRedraw() = 0;
};

// The engine's desktop embedding: what the launcher asks of it besides the engine itself.
class DesktopEmbedding {
 public:
  virtual ~DesktopEmbedding() = default;

  // An engine and its view for the project, the view sized in physical pixels.
  virtual std::unique_ptr<EngineViewController> createViewController(const EngineProject& project, int width,
                                                                     int height) = 0;
  virtual unsigned monitorDpi(HMONITOR monitor) = 0;
  // After the standard streams were pointed at a new console.
  virtual void resyncOutputStreams() = 0;
};

}  // namespace corvane::launcher::win32
