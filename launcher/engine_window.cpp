#include "launcher/engine_window.h"

#include <QEvent>

#include "platform/qt/qt_key_input.h"

namespace corvane::launcher {

EngineWindow::EngineWindow(EngineProject project, PluginEntries plugins, Loop& hostLoop,
                           PluginRegistrationEntry services)
    : _project(std::move(project)), _plugins(std::move(plugins)), _hostLoop(hostLoop), _services(services) {}

EngineWindow::~EngineWindow() { _controller.reset(); }

bool EngineWindow::onCreated() {
  if (!ShellWindow::onCreated()) return false;
  const QRect area = clientArea();
  _controller = std::make_unique<EngineViewController>(_project, area.width(), area.height());
  if (!_controller->engine() || !_controller->view()) {
    _startError = _controller->error();
    return false;
  }
  registerPlugins(*_controller->engine());
  setContent(_controller->view());
  // Key presses go to the focus widget, never to this window first: the tap shows them to
  // the engine's top-level hook before any widget.
  _keyTap = new QtKeyEventTap(this, [this](QEvent* e) {
    if (!_controller) return false;
    return _controller->handleTopLevelEvent(e).value_or(false);
  });
  showNormalWindow();
  _controller->engine()->addNextFrameCallback([this] { showNormalWindow(); });
  _controller->forceRedraw();
  return true;
}

void EngineWindow::registerPlugins(Engine& engine) {
  engine.plugins().setHostLoop(&_hostLoop);
  for (const auto& [role, entry] : _plugins) {
    auto registrar = engine.plugins().registrarFor(pluginRoleName(role));
    entry(registrar);
  }
  if (_services) {
    auto registrar = engine.plugins().registrarFor("services");
    _services(registrar);
  }
}

void EngineWindow::onDestroyed() {
  delete _keyTap;
  _keyTap = nullptr;
  auto controller = std::move(_controller);
  controller.reset();
}

bool EngineWindow::event(QEvent* e) {
  // Key presses already went through the tap.
  if (_controller && e->type() != QEvent::KeyPress) {
    if (auto handled = _controller->handleTopLevelEvent(e)) return *handled;
    // A change of the system's fonts reaches Qt as a theme change. An application font change
    // is not one: it is what the application's own handler causes when it applies them.
    if (e->type() == QEvent::ThemeChange && _controller->engine()) _controller->engine()->reloadSystemFonts();
  }
  return ShellWindow::event(e);
}

}  // namespace corvane::launcher
