#include "launcher/win32/win32_window.h"

#include <dwmapi.h>

namespace corvane::launcher::win32 {

namespace {

constexpr wchar_t kWindowClassName[] = L"CORVANE_LAUNCHER_WINDOW";
constexpr int kIconResource = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

std::int32_t gActiveWindowCount = 0;

// The window class, registered on the first Create of the process and unregistered by the
// last window object to go. Made on first use and never freed.
class WindowClassRegistry {
 public:
  static WindowClassRegistry& instance() {
    static auto* registry = new WindowClassRegistry();
    return *registry;
  }

  const wchar_t* GetWindowClass(WNDPROC procedure) {
    if (!_registered) {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.style = CS_HREDRAW | CS_VREDRAW;
      windowClass.lpfnWndProc = procedure;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
      windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      windowClass.lpszClassName = kWindowClassName;
      // A failed registration shows as a failed window creation.
      RegisterClassExW(&windowClass);
      _registered = true;
    }
    return kWindowClassName;
  }

  void UnregisterWindowClass() {
    UnregisterClassW(kWindowClassName, nullptr);
    _registered = false;
  }

 private:
  bool _registered = false;
};

// Scales the title bar and the frame with the monitor's DPI where the system can (from
// Windows 10 1607 on; the manifest's PerMonitorV2 does it on later ones anyway).
void enableNonClientDpiScalingWhereAvailable(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
  if (FARPROC found = GetProcAddress(user32, "EnableNonClientDpiScaling")) {
    reinterpret_cast<EnableNonClientDpiScalingFn>(reinterpret_cast<void (*)()>(found))(window);
  }
  FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window(DesktopEmbedding& embedding) : _embedding(embedding) {
  ++gActiveWindowCount;
}

Win32Window::~Win32Window() {
  --gActiveWindowCount;
  // OnDestroyed here is the base's: the derived part is gone already.
  Destroy();
}

std::int32_t Win32Window::activeWindowCount() {
  return gActiveWindowCount;
}

const wchar_t* Win32Window::windowClassName() {
  return kWindowClassName;
}

bool Win32Window::Create(const std::wstring& title, Point origin, Size size) {
  Destroy();
  const wchar_t* windowClass = WindowClassRegistry::instance().GetWindowClass(&Win32Window::WindowProcedure);

  const POINT target{origin.x, origin.y};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const ScaledGeometry scaled = scaleForDpi(origin, size, _embedding.monitorDpi(monitor));

  HWND window =
      CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, scaled.origin.x, scaled.origin.y,
                      scaled.size.width, scaled.size.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;

  ApplyTitleBarTheme(window);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return OnCreated();
}

bool Win32Window::ShowNormal() {
  return ShowWindow(_window, SW_SHOWNORMAL) != 0;
}

void Win32Window::Destroy() {
  OnDestroyed();
  if (_window) {
    // Cleared first: the WM_DESTROY this sends then knows the destruction is already under way.
    HWND window = _window;
    _window = nullptr;
    DestroyWindow(window);
  }
  // The content went with the window; a stale handle could name some later window.
  _content = nullptr;
  if (gActiveWindowCount == 0) WindowClassRegistry::instance().UnregisterWindowClass();
}

void Win32Window::SetContent(HWND content) {
  _content = content;
  if (!content) return;
  // A window made without a parent keeps screen coordinates unless it becomes a child first.
  const LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
  if (!(style & WS_CHILD)) SetWindowLongPtrW(content, GWL_STYLE, (style & ~LONG_PTR{WS_POPUP}) | WS_CHILD);
  SetParent(content, _window);
  const RECT frame = ClientArea();
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  // A view made hidden (so that it never showed as a window of its own) would leave the client
  // area blank, and a hidden window draws no frame.
  ShowWindow(content, SW_SHOWNA);
  SetFocus(content);
}

RECT Win32Window::ClientArea() const {
  RECT frame{};
  if (_window) GetClientRect(_window, &frame);
  return frame;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(creation->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Bound before anything else runs: what the scaling call sends meets a complete object.
    self->_window = window;
    enableNonClientDpiScalingWhereAvailable(window);
    return DefWindowProcW(window, message, wparam, lparam);
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  const LRESULT result = self->HandleMessage(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // The window's last message: nothing may reach the object through it afterwards, even when
    // the window went without a WM_DESTROY (a creation that failed after WM_NCCREATE).
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (self->_window == window) self->_window = nullptr;
  }
  return result;
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY: {
      // When Destroy() itself destroys the window it has run OnDestroyed and cleared the
      // handle already; only a destruction by the system still needs it.
      const bool bySystem = _window != nullptr;
      _window = nullptr;
      if (bySystem) Destroy();
      if (_quitOnClose) PostQuitMessage(0);
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      if (suggested) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_SIZE: {
      const RECT frame = ClientArea();
      if (_content) {
        MoveWindow(_content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (_content) SetFocus(_content);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window);
      return 0;
    default:
      // The message's own window: after WM_DESTROY the object's handle is already cleared, and
      // WM_NCDESTROY must still reach the system to free what it keeps for the window.
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

std::optional<std::uint32_t> ReadAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void ApplyTitleBarTheme(HWND window) {
  const std::optional<bool> dark = titleBarDark(ReadAppsUseLightTheme());
  if (!dark) return;
  const BOOL useDarkMode = *dark ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &useDarkMode, sizeof(useDarkMode));
}

}  // namespace corvane::launcher::win32
