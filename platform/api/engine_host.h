#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/api/key_input.h"

class QWidget;

namespace corvane {

class PluginRegistry;

// What the engine layer hands the application library: the root view slot, the platform
// plug-ins and the engine's frame and font notifications. Loop thread only.
class EngineHost {
 public:
  virtual ~EngineHost() = default;

  // Replaces the root view; the host takes ownership and deletes the previous one.
  virtual void setRootView(QWidget* view) = 0;
  virtual QWidget* rootView() const = 0;

  virtual PluginRegistry& plugins() = 0;

  // The assets folder of the data folder ("assets/..." keys resolve here).
  virtual std::string assetsPath() const = 0;

  // Runs once after the next frame is drawn.
  virtual void addNextFrameCallback(std::function<void()> fn) = 0;
  // Called whenever the system's fonts change; the handler applies them to the application's
  // widgets.
  virtual void setFontsChangedHandler(std::function<void()> fn) = 0;
  // Sees every key-down of the application before any widget does, whatever has the focus;
  // a handler answering true consumes it. A host without a keyboard ignores it.
  virtual void setKeyPressHandler(KeyPressHandler handler) { (void)handler; }
  // Runs once when the engine layer shuts down: after the root view is gone and before the
  // plug-ins (and the loop they run on) are, so the application can let go of everything
  // that still talks to them. A host that never shuts down ignores it.
  virtual void setShutdownHandler(std::function<void()> handler) { (void)handler; }
};

// The application library's default entry point, resolved by name by the engine layer.
// Returns 0 when the application started.
#define CORVANE_APP_ENTRY_SYMBOL "corvane_app_main"
using AppEntryFn = int (*)(EngineHost* host, const char* const* argv, int argc);

}  // namespace corvane
