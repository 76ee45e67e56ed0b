/*
 * Replaces the engine side of the launcher with objects that record calls and give the answers a
 * test has set. FakeEmbedding holds both the settings and the records; the controllers it makes,
 * and their engines, keep a reference to it and write to its one log, so calls on different
 * objects can be compared in order. It must therefore outlive them. Whoever receives a controller
 * owns it, and with it the engine and a real, hidden Win32 window as the view.
 */
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/win32/desktop_embedding.h"

namespace corvane::launcher::win32::testing {

// Declared ahead because the engine and the controller refer to it, while its own inline functions
// need the whole controller. Their functions that use its members are defined after it for the
// same reason.
class FakeEmbedding;

// Records what the window asks of it; drawFrame() stands for the engine drawing a frame.
class FakeEngine final : public EmbeddedEngine {
 public:
  explicit FakeEngine(FakeEmbedding& owner) : _owner(owner) {}
  PluginRegistrar registrarFor(const std::string& pluginName) override;
  void reloadSystemFonts() override;
  void setNextFrameCallback(std::function<void()> callback) override;

  void drawFrame() {
    // The callback is moved out and cleared before it runs, so it runs once per setting, and one
    // it sets for the following frame is kept.
    auto callback = std::move(_nextFrame);
    _nextFrame = nullptr;
    if (callback) callback();
  }
  PluginRegistry registry;

 private:
  FakeEmbedding& _owner;
  std::function<void()> _nextFrame;
};

// The flags act only at construction: without an engine or a view the controller still exists and
// answers null for that part.
class FakeViewController final : public EngineViewController {
 public:
  FakeViewController(FakeEmbedding& owner, bool withEngine, bool withView, int width, int height);
  ~FakeViewController() override;

  EmbeddedEngine* engine() override { return _engine.get(); }
  HWND view() override { return _view; }
  // The text depends on the engine alone; a missing view leaves it empty.
  std::string startError() const override { return _engine ? "" : "the fake engine was told not to start"; }
  std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  void forceRedraw() override;

  // Gives the concrete type, through which tests reach drawFrame() and the registry.
  FakeEngine* fakeEngine() const { return _engine.get(); }

 private:
  FakeEmbedding& _owner;
  std::unique_ptr<FakeEngine> _engine;
  HWND _view = nullptr;
};

// startEngine and makeView are read when a controller is made, so they must be set before the
// window is created. The other settings are looked up on each call and can change between two
// messages.
class FakeEmbedding final : public DesktopEmbedding {
 public:
  // What the next view controller is made with.
  bool startEngine = true;
  bool makeView = true;
  // DPI by monitor; any other monitor answers defaultDpi.
  std::map<HMONITOR, unsigned> dpiOf;
  // 96 DPI is Windows' unscaled setting.
  unsigned defaultDpi = 96;
  // Messages the engine reports handled, with the result it gives.
  std::map<UINT, LRESULT> handledMessages;
  // Runs when a redraw is forced (after the window has put the view in place).
  std::function<void(HWND view)> onRedraw;

  std::vector<std::string> log;
  std::vector<HMONITOR> dpiAsked;
  // Handled messages are listed as well as those passed on.
  std::vector<UINT> messagesSeen;
  // Raised by the controller's constructor and lowered by its destructor, so zero means that none
  // is left.
  int liveControllers = 0;
  // Borrowed, and not reset when the controller is deleted: engine() and view() may be called only
  // before the first controller is made or while the latest one lives.
  FakeViewController* lastController = nullptr;
  EngineProject lastProject;

  std::unique_ptr<EngineViewController> createViewController(const EngineProject& project, int width,
                                                             int height) override {
    // Recorded before the controller is made, so the project can be read even when the engine is
    // told not to start.
    lastProject = project;
    log.push_back("controller " + std::to_string(width) + "x" + std::to_string(height));
    auto controller = std::make_unique<FakeViewController>(*this, startEngine, makeView, width, height);
    lastController = controller.get();
    return controller;
  }
  unsigned monitorDpi(HMONITOR monitor) override {
    dpiAsked.push_back(monitor);
    auto it = dpiOf.find(monitor);
    return it == dpiOf.end() ? defaultDpi : it->second;
  }
  void resyncOutputStreams() override { log.push_back("resync"); }

  FakeEngine* engine() const { return lastController ? lastController->fakeEngine() : nullptr; }
  HWND view() const { return lastController ? lastController->view() : nullptr; }
};

inline PluginRegistrar FakeEngine::registrarFor(const std::string& pluginName) {
  // Where the view is at this moment tells whether plug-ins come before it is shown.
  const HWND view = _owner.view();
  // The view starts as a popup without an owner, for which GetParent gives null; a parent means
  // the window has already adopted it.
  const bool viewPlaced = view && GetParent(view) != nullptr;
  _owner.log.push_back("registrar " + pluginName + (viewPlaced ? " (view placed)" : ""));
  return registry.registrarFor(pluginName);
}

inline void FakeEngine::reloadSystemFonts() {
  _owner.log.push_back("reload fonts");
}

inline void FakeEngine::setNextFrameCallback(std::function<void()> callback) {
  _owner.log.push_back("next frame callback");
  _nextFrame = std::move(callback);
}

inline FakeViewController::FakeViewController(FakeEmbedding& owner, bool withEngine, bool withView, int width,
                                              int height)
    : _owner(owner) {
  ++_owner.liveControllers;
  if (withEngine) _engine = std::make_unique<FakeEngine>(owner);
  // Like an engine's view: a window of its own, hidden, until the main window adopts it.
  if (withView) {
    // STATIC is a system class, so no class has to be registered, and without WS_VISIBLE the
    // window stays hidden.
    _view = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  }
}

inline FakeViewController::~FakeViewController() {
  // Destroying a parent window destroys its children, so an adopted view may already be gone.
  if (_view && IsWindow(_view)) DestroyWindow(_view);
  --_owner.liveControllers;
  _owner.log.push_back("controller deleted");
}

inline std::optional<LRESULT> FakeViewController::handleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) {
  _owner.messagesSeen.push_back(message);
  // Only this message goes into the log; the others, which Windows sends at its own times, would
  // upset exact comparisons.
  if (message == WM_FONTCHANGE) _owner.log.push_back("engine saw WM_FONTCHANGE");
  auto it = _owner.handledMessages.find(message);
  // No entry means not handled, and the window goes on with the message itself; an entry with the
  // value 0 still counts as handled.
  if (it == _owner.handledMessages.end()) return std::nullopt;
  return it->second;
}

inline void FakeViewController::forceRedraw() {
  _owner.log.push_back("redraw");
  // The hook runs inside the window's call, so what it does directly happens before the window
  // continues.
  if (_owner.onRedraw) _owner.onRedraw(_view);
}

}  // namespace corvane::launcher::win32::testing
