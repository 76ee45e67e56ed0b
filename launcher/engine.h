#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/launcher_core.h"
#include "platform/api/engine_host.h"
#include "platform/api/plugin_registry.h"

class QEvent;
class QLibrary;

namespace corvane::launcher {

// The root view slot: holds the application's current root view and runs next-frame
// callbacks after it paints.
class RootViewSlot final : public QWidget {
 public:
  RootViewSlot();
  void setView(QWidget* view);
  // Deletes the current view at once (setView defers it to the event loop).
  void deleteViewNow();
  QWidget* view() const { return _view; }
  void addNextFrameCallback(std::function<void()> fn);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _view = nullptr;
  std::vector<std::function<void()>> _nextFrame;
};

// Our engine: loads the application library, resolves its entry point, and serves it the
// root view slot and the plug-ins. The entry runs on the first turn of the event loop, so
// every plug-in registered while the window is being created is there before it.
class Engine final : public EngineHost {
 public:
  // Null with the reason when the library or its entry symbol is missing.
  static std::unique_ptr<Engine> create(const EngineProject& project, RootViewSlot* slot, std::string* error);
  ~Engine() override;

  void run();
  bool hasRun() const { return _ran; }
  void reloadSystemFonts();

  void setRootView(QWidget* view) override;
  QWidget* rootView() const override;
  PluginRegistry& plugins() override { return _plugins; }
  std::string assetsPath() const override { return _project.assetsPath; }
  void addNextFrameCallback(std::function<void()> fn) override;
  void setFontsChangedHandler(std::function<void()> fn) override { _fontsChanged = std::move(fn); }
  void setKeyPressHandler(KeyPressHandler handler) override { _keyPress = std::move(handler); }
  void setShutdownHandler(std::function<void()> handler) override { _shutdown = std::move(handler); }
  const KeyPressHandler& keyPressHandler() const { return _keyPress; }

 private:
  Engine(EngineProject project, RootViewSlot* slot, std::unique_ptr<QLibrary> library, AppEntryFn entry);

  EngineProject _project;
  RootViewSlot* _slot;
  std::unique_ptr<QLibrary> _library;
  AppEntryFn _entry;
  PluginRegistry _plugins;
  std::function<void()> _fontsChanged;
  std::function<void()> _shutdown;
  KeyPressHandler _keyPress;
  bool _ran = false;
};

// Owns the engine and its view. A controller without an engine is a failed start.
class EngineViewController {
 public:
  EngineViewController(const EngineProject& project, int width, int height);
  ~EngineViewController();

  Engine* engine() const { return _engine.get(); }
  RootViewSlot* view() const { return _view.data(); }
  const std::string& error() const { return _error; }

  // A top-level window event seen by the engine first: a value when it handled it.
  std::optional<bool> handleTopLevelEvent(QEvent* event);
  void forceRedraw();

 private:
  // Ours until it is re-parented into the window; whichever goes first deletes it.
  QPointer<RootViewSlot> _view;
  std::unique_ptr<Engine> _engine;
  std::string _error;
};

}  // namespace corvane::launcher
