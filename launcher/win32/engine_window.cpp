#include "launcher/win32/engine_window.h"

namespace corvane::launcher::win32 {

EngineWindow::EngineWindow(DesktopEmbedding& embedding, EngineProject project, PluginEntries plugins)
    : Win32Window(embedding), _project(std::move(project)), _plugins(std::move(plugins)) {}

EngineWindow::~EngineWindow() {
  _controller.reset();
}

bool EngineWindow::OnCreated() {
  if (!Win32Window::OnCreated()) return false;
  const RECT frame = ClientArea();
  _controller = embedding().createViewController(_project, frame.right - frame.left, frame.bottom - frame.top);
  // A controller without an engine or a view stays ours and goes with the window.
  if (!_controller || !_controller->engine() || !_controller->view()) return false;
  RegisterPlugins(*_controller->engine());
  SetContent(_controller->view());
  ShowNormal();
  _controller->engine()->setNextFrameCallback([this] { ShowNormal(); });
  // A frame is pending even when the first one was drawn before the callback was set.
  _controller->forceRedraw();
  return true;
}

void EngineWindow::RegisterPlugins(EmbeddedEngine& engine) {
  for (const auto& [role, entry] : _plugins) {
    PluginRegistrar registrar = engine.registrarFor(pluginRoleName(role));
    entry(registrar);
  }
}

void EngineWindow::OnDestroyed() {
  // The field is cleared first: messages the shutdown of the view causes reach the base only.
  auto controller = std::move(_controller);
  controller.reset();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (_controller) {
    if (auto result = _controller->handleTopLevelWindowProc(window, message, wparam, lparam)) return *result;
    if (message == WM_FONTCHANGE && _controller->engine()) _controller->engine()->reloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace corvane::launcher::win32
