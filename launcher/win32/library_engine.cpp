/*
 * Loads the application library, finds its entry function and runs it beside a plain black native
 * view. Creating a controller makes the hidden view and posts it a message; the message loop later
 * hands that to the window procedure, which runs the entry with the engine as host. The view's
 * user data holds the engine pointer, so the engine has to outlive the window. Frame callbacks
 * queue in the engine and run from a message posted after a paint. A failed load, lookup or window
 * creation yields a controller that holds only an error text.
 */
#include "launcher/win32/library_engine.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/api/engine_host.h"

namespace corvane::launcher::win32 {

namespace {

constexpr wchar_t kViewClassName[] = L"CORVANE_ENGINE_VIEW";
constexpr UINT kRunEntry = WM_APP + 1;
constexpr UINT kFrameDrawn = WM_APP + 2;
constexpr unsigned kDefaultDpi = 96;

// The first call measures and the second fills. The length is passed explicitly, so no terminator
// is counted; empty input returns early because the conversion rejects a length of zero.
std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// Windows wide characters are UTF-16 units, so they are copied one for one and surrogate pairs
// stay intact.
std::string narrow(const std::wstring& wide) {
  return utf16ToUtf8(std::u16string(wide.begin(), wide.end()).c_str());
}

std::wstring executableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut off: with 260 characters of room,
    // 259 is complete, while 260 leads to another try with 520.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // a long path: try again with room for it
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The project's paths are relative to the executable's folder, wherever it was started from.
std::string resolve(const std::string& path) {
  const bool absolute = (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
  // An empty path stays empty instead of turning into the executable's folder.
  if (absolute || path.empty()) return path;
  return narrow(executableFolder()) + path;
}

std::string lastErrorText() {
  // Read before anything else, since later system calls may overwrite it.
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : std::wstring();
  if (text) LocalFree(text);
  // System messages end in a line break, which would split the caller's one-line error.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  // Without a system text the number still gets through, as in "error 126".
  return message.empty() ? "error " + std::to_string(code) : narrow(message);
}

// Serves the application library: the plug-ins, the assets, frame and font notifications.
class LibraryEngine final : public EmbeddedEngine, public EngineHost {
 public:
  LibraryEngine(EngineProject project, AppEntryFn entry) : _project(std::move(project)), _entry(entry) {
    _plugins.setAssetsPath(_project.assetsPath);
  }

  void bindView(HWND view) { _view = view; }

  PluginRegistrar registrarFor(const std::string& pluginName) override { return _plugins.registrarFor(pluginName); }
  void reloadSystemFonts() override {
    if (_fontsChanged) _fontsChanged();
  }
  void setNextFrameCallback(std::function<void()> callback) override { addNextFrameCallback(std::move(callback)); }

  // A widget of the application's toolkit, which this build cannot show: kept as the
  // application's root view and no more.
  void setRootView(QWidget* view) override { _rootView = view; }
  QWidget* rootView() const override { return _rootView; }
  PluginRegistry& plugins() override { return _plugins; }
  std::string assetsPath() const override { return _project.assetsPath; }
  void addNextFrameCallback(std::function<void()> fn) override {
    _nextFrame.push_back(std::move(fn));
    // Invalidating forces a paint even when nothing changed; without a view the callback waits in
    // the queue for a later paint.
    if (_view) InvalidateRect(_view, nullptr, FALSE);
  }
  void setFontsChangedHandler(std::function<void()> fn) override { _fontsChanged = std::move(fn); }

  bool framePending() const { return !_nextFrame.empty(); }

  void frameDrawn() {
    // Callbacks added while these run wait for the frame after.
    auto callbacks = std::move(_nextFrame);
    // A moved-from vector is only promised to be valid, not empty, so it is cleared before
    // callbacks can add to it.
    _nextFrame.clear();
    for (auto& callback : callbacks) callback();
  }

  void run() {
    if (_ran) return;
    // Set before the call, so a repeated run message does nothing even while the entry is still
    // running.
    _ran = true;
    std::vector<const char*> argv;
    argv.reserve(_project.entrypointArguments.size());
    // The pointers borrow the project's strings, which live as long as the engine. The list has no
    // program name and no closing null; the count alone marks its end.
    for (const auto& argument : _project.entrypointArguments) argv.push_back(argument.c_str());
    const int rc = _entry(this, argv.data(), static_cast<int>(argv.size()));
    if (rc != 0) std::fprintf(stderr, "corvane8: the application's entry returned %d\n", rc);
  }

 private:
  EngineProject _project;
  AppEntryFn _entry;
  PluginRegistry _plugins;
  HWND _view = nullptr;
  QWidget* _rootView = nullptr;
  std::function<void()> _fontsChanged;
  std::vector<std::function<void()>> _nextFrame;
  bool _ran = false;
};

LRESULT CALLBACK viewProcedure(HWND view, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    // The pointer was passed to CreateWindowExW as a LibraryEngine and must be read back as
    // exactly that type, because the class has two bases.
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    return DefWindowProcW(view, message, wparam, lparam);
  }
  auto* engine = reinterpret_cast<LibraryEngine*>(GetWindowLongPtrW(view, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no engine and get the
  // default handling.
  if (!engine) return DefWindowProcW(view, message, wparam, lparam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint also validates the dirty area; without it Windows would keep sending WM_PAINT.
      HDC dc = BeginPaint(view, &paint);
      FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(view, &paint);
      // After this frame has reached the screen, not inside its painting.
      if (engine->framePending()) PostMessageW(view, kFrameDrawn, 0, 0);
      return 0;
    }
    case kFrameDrawn:
      engine->frameDrawn();
      return 0;
    case kRunEntry:
      engine->run();
      return 0;
    case WM_NCDESTROY:
      // Both links are cut here, so neither side uses the other once the window is gone.
      SetWindowLongPtrW(view, GWLP_USERDATA, 0);
      engine->bindView(nullptr);
      break;
    default:
      break;
  }
  return DefWindowProcW(view, message, wparam, lparam);
}

const wchar_t* viewClass() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof(viewClass);
    viewClass.lpfnWndProc = &viewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClassName;
    // A failed registration leaves the flag false: the window creation then fails and the next
    // call tries again.
    registered = RegisterClassExW(&viewClass) != 0;
  }
  return kViewClassName;
}

class LibraryViewController final : public EngineViewController {
 public:
  // Engine and view stay null here, which is how the main window recognises a failed start.
  explicit LibraryViewController(std::string error) : _error(std::move(error)) {}
  LibraryViewController(std::unique_ptr<LibraryEngine> engine, HWND view) : _engine(std::move(engine)), _view(view) {}
  ~LibraryViewController() override {
    // The view's messages reach the engine: the view goes first.
    if (_view && IsWindow(_view)) DestroyWindow(_view);
    _engine.reset();
    // The library stays mapped: what it created may run its code until the process ends.
  }

  EmbeddedEngine* engine() override { return _engine.get(); }
  HWND view() override { return _view; }
  std::string startError() const override { return _error; }
  std::optional<LRESULT> handleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) override {
    // The application handles its input in its own views; nothing at the top level.
    return std::nullopt;
  }
  void forceRedraw() override {
    if (_view) InvalidateRect(_view, nullptr, FALSE);
  }

 private:
  std::unique_ptr<LibraryEngine> _engine;
  HWND _view = nullptr;
  std::string _error;
};

}  // namespace

std::unique_ptr<EngineViewController> LibraryEmbedding::createViewController(const EngineProject& given, int width,
                                                                             int height) {
  EngineProject project = given;
  project.assetsPath = resolve(project.assetsPath);
  project.icuDataPath = resolve(project.icuDataPath);
  project.appLibraryPath = resolve(project.appLibraryPath);

  HMODULE library = LoadLibraryW(widen(project.appLibraryPath).c_str());
  if (!library) {
    return std::make_unique<LibraryViewController>("cannot load " + project.appLibraryPath + ": " + lastErrorText());
  }
  // A name given by the project takes precedence over the built-in symbol.
  const std::string symbol = project.entrypointName.empty() ? CORVANE_APP_ENTRY_SYMBOL : project.entrypointName;
  FARPROC found = GetProcAddress(library, symbol.c_str());
  if (!found) {
    FreeLibrary(library);
    return std::make_unique<LibraryViewController>("no entry point " + symbol + " in " + project.appLibraryPath);
  }
  const auto entry = reinterpret_cast<AppEntryFn>(reinterpret_cast<void (*)()>(found));

  // The project is moved away here; error texts that need its paths have to come earlier.
  auto engine = std::make_unique<LibraryEngine>(std::move(project), entry);
  // Made as a hidden top-level window; the main window makes it its child.
  HWND view = CreateWindowExW(0, viewClass(), L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, width, height, nullptr, nullptr,
                              GetModuleHandleW(nullptr), engine.get());
  if (!view) return std::make_unique<LibraryViewController>("cannot create the engine's view: " + lastErrorText());
  engine->bindView(view);
  // The entry runs on the first turn of the message loop, when every plug-in is registered.
  PostMessageW(view, kRunEntry, 0, 0);
  return std::make_unique<LibraryViewController>(std::move(engine), view);
}

unsigned LibraryEmbedding::monitorDpi(HMONITOR monitor) {
  UINT dpiX = 0;
  UINT dpiY = 0;
  // A failed query or a zero falls back to 96, which is 100% scaling; 144 would be 150%.
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0) return kDefaultDpi;
  return dpiX;
}

}  // namespace corvane::launcher::win32
