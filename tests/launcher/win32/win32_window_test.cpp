/*
 * Exercises Win32Window with real native windows, while a fake embedding supplies the DPI and a
 * recorder takes the place of the title-bar call into dwmapi. A small derived class notes the
 * messages and destruction calls that reach it, and the tests compare those notes with what the
 * system reports about the window. Messages are mostly sent directly, so their effects can be
 * checked as soon as the call returns, without a message loop. Several tests touch state shared by
 * the whole process or user, namely the window class, a thread hook, an import slot and a registry
 * value, so they depend on putting it back.
 */
#include "launcher/win32/win32_window.h"

#include <dwmapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_embedding.h"

// The import slot through which the launcher's code reaches dwmapi.dll. Wine's title-bar
// attribute does nothing visible, so the tests point the slot at a recorder.
extern "C" decltype(&DwmSetWindowAttribute) __imp_DwmSetWindowAttribute;

namespace corvane::launcher::win32 {
namespace {

using testing::FakeEmbedding;

// Counts what the base leaves to the derived class, and every message that reaches it.
class ProbeWindow : public Win32Window {
 public:
  using Win32Window::Win32Window;
  // Both lists grow together: entry i of boundWhenSeen belongs to message i of seen.
  std::vector<UINT> seen;
  std::vector<bool> boundWhenSeen;
  int destroyedCalls = 0;
  int destroyedWithLiveWindow = 0;

 protected:
  // Notes the message before the base acts on it, so the binding is seen as it was on arrival.
  // WM_NCDESTROY counts as bound whatever window() returns, because the handle may already have
  // been let go at that point.
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override {
    seen.push_back(message);
    boundWhenSeen.push_back(this->window() == window || message == WM_NCDESTROY);
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }
  // A call made without a live window raises only destroyedCalls. That is why the tests compare
  // this counter with a value taken just before the step they check, and not with a fixed number.
  void OnDestroyed() override {
    ++destroyedCalls;
    if (window() && IsWindow(window())) ++destroyedWithLiveWindow;
  }
};

RECT windowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// The lookup succeeds only while the class is registered for this executable's module, so it shows
// registration and unregistration directly.
bool classRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::windowClassName(), &info) != 0;
}

TEST(Win32Window, CreatesAtTheGeometryScaledToTheMonitorsDpi) {
  struct Case {
    unsigned dpi;
    Point origin;
    Size size;
    RECT expected;
  };
  // Values are scaled by dpi / 96. At 144 the factor is 1.5: the origin 10 becomes 15, and the
  // right edge is 15 + 1920 = 1935. At 120 it is 1.25: 401 gives 501.25 and 301 gives 376.25,
  // which become 501 and 376. Origin and size are each truncated before they are added.
  const Case cases[] = {
      {96, {10, 10}, {1280, 720}, {10, 10, 1290, 730}},
      {144, {10, 10}, {1280, 720}, {15, 15, 1935, 1095}},
      // 12.5 truncates toward zero.
      {120, {10, 10}, {1280, 720}, {12, 12, 1612, 912}},
      {120, {-10, -10}, {401, 301}, {-12, -12, -12 + 501, -12 + 376}},
  };
  for (const auto& c : cases) {
    // Declared before the window, so it is destroyed after it.
    FakeEmbedding embedding;
    embedding.defaultDpi = c.dpi;
    ProbeWindow window(embedding);
    ASSERT_TRUE(window.Create(L"Corvane", c.origin, c.size)) << c.dpi;
    const RECT got = windowRect(window.window());
    EXPECT_EQ(got.left, c.expected.left) << c.dpi;
    EXPECT_EQ(got.top, c.expected.top) << c.dpi;
    EXPECT_EQ(got.right, c.expected.right) << c.dpi;
    EXPECT_EQ(got.bottom, c.expected.bottom) << c.dpi;
    EXPECT_TRUE(IsWindowVisible(window.window())) << c.dpi;
  }
}

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
  reinterpret_cast<std::vector<HMONITOR>*>(out)->push_back(monitor);
  // TRUE keeps the enumeration going, so the list ends up with every monitor.
  return TRUE;
}

TEST(Win32Window, TakesTheDpiOfTheMonitorNearestTheOriginNotThePrimary) {
  std::vector<HMONITOR> monitors;
  EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&monitors));
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  // A point on a second monitor that the primary does not cover.
  HMONITOR other = nullptr;
  POINT onOther{};
  for (HMONITOR monitor : monitors) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    // The right edge of a monitor rectangle is exclusive, so right - 1 is its last column. The
    // lookup that follows drops a monitor whose corner the system assigns to another one, as can
    // happen when displays overlap.
    const POINT corner{info.rcMonitor.right - 1, info.rcMonitor.top};
    if (monitor != primary && MonitorFromPoint(corner, MONITOR_DEFAULTTONULL) == monitor) {
      other = monitor;
      onOther = corner;
    }
  }
  ASSERT_NE(other, nullptr) << "needs a second monitor (scripts/test-win32.sh gives the display two)";

  FakeEmbedding embedding;
  // The two DPIs differ so that the size gives away which was used: 400 x 300 becomes 600 x 450 at
  // 144 and would stay as it is at 96.
  embedding.dpiOf = {{primary, 96}, {other, 144}};
  ProbeWindow window(embedding);
  ASSERT_TRUE(window.Create(L"Corvane", {onOther.x, onOther.y}, {400, 300}));
  ASSERT_EQ(embedding.dpiAsked.size(), 1u);
  EXPECT_EQ(embedding.dpiAsked[0], other);
  const RECT got = windowRect(window.window());
  EXPECT_EQ(got.right - got.left, 600);
  EXPECT_EQ(got.bottom - got.top, 450);

  // Far away from every monitor: the nearest one still answers.
  ASSERT_TRUE(window.Create(L"Corvane", {-30000, -30000}, {400, 300}));
  EXPECT_EQ(embedding.dpiAsked.back(), MonitorFromPoint(POINT{-30000, -30000}, MONITOR_DEFAULTTONEAREST));
}

// A hook procedure takes no pointer of the caller's, so the target list is reached through this
// global. Null turns recording off.
std::vector<UINT>* gHooked = nullptr;

// WH_CALLWNDPROC runs before the window procedure gets a sent message, which makes this an
// independent record of what the system sent. Filtering by class name keeps out messages for other
// windows of the thread.
LRESULT CALLBACK recordSentMessage(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && gHooked) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    wchar_t name[64] = {};
    GetClassNameW(sent->hwnd, name, 64);
    if (std::wstring(name) == Win32Window::windowClassName()) gHooked->push_back(sent->message);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(Win32Window, MessagesReachTheObjectFromAfterNcCreateToNcDestroy) {
  std::vector<UINT> hooked;
  gHooked = &hooked;
  // Installed before Create, since the messages of interest begin while the window is still being
  // made. The thread id limits the hook to this thread.
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &recordSentMessage, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);

  FakeEmbedding embedding;
  ProbeWindow window(embedding);
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {640, 480}));
  const HWND native = window.window();
  SendMessageW(native, WM_CLOSE, 0, 0);
  UnhookWindowsHookEx(hook);
  gHooked = nullptr;

  ASSERT_FALSE(IsWindow(native));
  const auto ncCreate = std::find(hooked.begin(), hooked.end(), static_cast<UINT>(WM_NCCREATE));
  ASSERT_NE(ncCreate, hooked.end());
  // The system's first message, before WM_NCCREATE, went to DefWindowProcW.
  ASSERT_NE(ncCreate, hooked.begin());
  EXPECT_EQ(hooked.front(), static_cast<UINT>(WM_GETMINMAXINFO));
  // The object must have seen exactly what the hook saw after WM_NCCREATE, in the same order.
  // WM_NCCREATE itself is left out, hence the + 1.
  EXPECT_EQ(window.seen, std::vector<UINT>(ncCreate + 1, hooked.end()));
  ASSERT_FALSE(window.seen.empty());
  EXPECT_EQ(window.seen.back(), static_cast<UINT>(WM_NCDESTROY));
  EXPECT_TRUE(std::all_of(window.boundWhenSeen.begin(), window.boundWhenSeen.end(), [](bool b) { return b; }));
  EXPECT_EQ(window.window(), nullptr);
}

TEST(Win32Window, CreatingAgainDestroysTheFirstWindowAfterOnDestroyed) {
  FakeEmbedding embedding;
  ProbeWindow window(embedding);
  ASSERT_TRUE(window.Create(L"first", {10, 10}, {300, 200}));
  const HWND first = window.window();
  EXPECT_EQ(window.destroyedWithLiveWindow, 0);
  ASSERT_TRUE(window.Create(L"second", {20, 20}, {300, 200}));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(window.window()));
  EXPECT_NE(window.window(), first);
  // OnDestroyed ran while the first window was still there, and only once for it.
  EXPECT_EQ(window.destroyedWithLiveWindow, 1);
  // Taken after the second Create, so only the call caused by Destroy is counted.
  const int callsBefore = window.destroyedCalls;
  window.Destroy();
  EXPECT_EQ(window.destroyedCalls, callsBefore + 1);
  EXPECT_EQ(window.window(), nullptr);
}

TEST(Win32Window, TheLastWindowObjectToGoUnregistersTheClass) {
  FakeEmbedding embedding;
  // The count is of window objects, not native windows: it has risen by two before either Create
  // has run. Comparing with the starting value keeps the check independent of other objects.
  const std::int32_t before = Win32Window::activeWindowCount();
  auto first = std::make_unique<ProbeWindow>(embedding);
  auto second = std::make_unique<ProbeWindow>(embedding);
  EXPECT_EQ(Win32Window::activeWindowCount(), before + 2);
  ASSERT_TRUE(first->Create(L"one", {10, 10}, {300, 200}));
  ASSERT_TRUE(second->Create(L"two", {40, 40}, {300, 200}));
  // Equal atoms show that both windows use one registration of the class.
  EXPECT_EQ(GetClassLongPtrW(first->window(), GCW_ATOM), GetClassLongPtrW(second->window(), GCW_ATOM));
  const HWND firstNative = first->window();

  first.reset();
  EXPECT_FALSE(IsWindow(firstNative));  // the destructor destroys a window still open
  EXPECT_TRUE(classRegistered());
  second->Destroy();  // an object that lives on keeps the class
  EXPECT_TRUE(classRegistered());
  second.reset();
  EXPECT_EQ(Win32Window::activeWindowCount(), before);
  EXPECT_FALSE(classRegistered());

  // And the next window registers it again.
  ProbeWindow third(embedding);
  ASSERT_TRUE(third.Create(L"three", {10, 10}, {300, 200}));
  EXPECT_TRUE(classRegistered());
}

RECT clientInScreen(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  // The two corners of a RECT are mapped as an array of two points; a null target window means
  // screen coordinates.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

void expectSameRect(const RECT& a, const RECT& b) {
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(a.bottom, b.bottom);
}

TEST(Win32Window, ContentFillsTheClientAreaAndTakesTheFocus) {
  FakeEmbedding embedding;
  ProbeWindow window(embedding);
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {640, 480}));

  // Without content, a resize and an activation do nothing and answer 0.
  EXPECT_EQ(SendMessageW(window.window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 100)), 0);
  EXPECT_EQ(SendMessageW(window.window(), WM_ACTIVATE, WA_ACTIVE, 0), 0);

  // A view made as a window of its own becomes a child of the client area.
  HWND content =
      CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(content, nullptr);
  // GetParent also returns the owner of a popup window, so the WS_CHILD check below is what proves
  // that the view became a real child.
  window.SetContent(content);
  EXPECT_EQ(GetParent(content), window.window());
  EXPECT_TRUE(GetWindowLongPtrW(content, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(content));
  expectSameRect(windowRect(content), clientInScreen(window.window()));
  EXPECT_EQ(GetFocus(), content);

  // SetWindowPos delivers the size change before it returns, so the content can be compared at
  // once.
  SetWindowPos(window.window(), nullptr, 30, 30, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
  expectSameRect(windowRect(content), clientInScreen(window.window()));

  // SetContent has already given the content the focus. It is moved away first, otherwise the
  // activation below would prove nothing.
  SetFocus(window.window());
  ASSERT_NE(GetFocus(), content);
  EXPECT_EQ(SendMessageW(window.window(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
  EXPECT_EQ(GetFocus(), content);

  // The content goes with the window; a later window does not inherit its handle.
  window.Destroy();
  EXPECT_FALSE(IsWindow(content));
  EXPECT_EQ(window.content(), nullptr);
}

TEST(Win32Window, DpiChangeTakesTheSuggestedRectangle) {
  FakeEmbedding embedding;
  ProbeWindow window(embedding);
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {640, 480}));
  // The size is 640 x 480 times 144 / 96, that is 960 x 720, at a new origin. The message passes
  // the new DPI in both halves of wparam and the rectangle through lparam.
  RECT suggested{100, 50, 100 + 960, 50 + 720};
  EXPECT_EQ(SendMessageW(window.window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)),
            0);
  expectSameRect(windowRect(window.window()), suggested);
  // A stray one without a rectangle changes nothing.
  EXPECT_EQ(SendMessageW(window.window(), WM_DPICHANGED, MAKEWPARAM(96, 96), 0), 0);
  expectSameRect(windowRect(window.window()), suggested);
}

// Empties the thread's queue without dispatching and tells whether WM_QUIT was in it. The loop
// goes on after finding one, so nothing is left to disturb a later check.
bool quitPosted() {
  MSG message;
  bool found = false;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) found = true;
  }
  return found;
}

TEST(Win32Window, ClosingDestroysTheWindowAndPostsQuitOnlyWhenAsked) {
  for (const bool quitOnClose : {false, true}) {
    FakeEmbedding embedding;
    ProbeWindow window(embedding);
    ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {640, 480}));
    quitPosted();  // whatever creation left in the queue
    window.SetQuitOnClose(quitOnClose);
    const int callsBefore = window.destroyedCalls;
    const HWND native = window.window();
    SendMessageW(native, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(native));
    EXPECT_EQ(window.window(), nullptr);
    EXPECT_EQ(window.destroyedCalls, callsBefore + 1) << quitOnClose;
    EXPECT_EQ(quitPosted(), quitOnClose);
  }
}

// Points the launcher's calls of DwmSetWindowAttribute at a recorder while it lives.
class TitleBarRecorder {
 public:
  struct Call {
    HWND window;
    DWORD attribute;
    BOOL value;
    DWORD size;
  };

  // The initializer saves the real function before the slot is overwritten, and the list is in
  // place before the first call can arrive. The list pointer is shared by the class, so only one
  // recorder may live at a time.
  TitleBarRecorder() : _original(__imp_DwmSetWindowAttribute) {
    gCalls = &calls;
    patch(&TitleBarRecorder::record);
  }
  // The slot gets the real function back before the list pointer is cleared.
  ~TitleBarRecorder() {
    patch(_original);
    gCalls = nullptr;
  }

  std::vector<Call> calls;

 private:
  using Fn = decltype(&DwmSetWindowAttribute);
  // The page that holds the import slot may be read-only, so it is made writable for the
  // assignment and then given its former protection. The second call passes &protection again
  // because VirtualProtect fails without a place for the old value.
  static void patch(Fn fn) {
    DWORD protection = 0;
    VirtualProtect(&__imp_DwmSetWindowAttribute, sizeof(Fn), PAGE_READWRITE, &protection);
    __imp_DwmSetWindowAttribute = fn;
    VirtualProtect(&__imp_DwmSetWindowAttribute, sizeof(Fn), protection, &protection);
  }
  static HRESULT WINAPI record(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    // The value is read only when its size is that of a BOOL; -1 marks any other size, so it can
    // match neither TRUE nor FALSE.
    const BOOL flag = size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1;
    if (gCalls) gCalls->push_back({window, attribute, flag, size});
    return S_OK;
  }

  // Static because record is called through a plain function pointer and has no object.
  static inline std::vector<Call>* gCalls = nullptr;
  Fn _original;
};

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Works on the current user's real registry. No value means the entry is deleted, which gives the
// missing case.
void setAppsUseLightTheme(std::optional<DWORD> value) {
  if (value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &*value, sizeof(DWORD));
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
  }
}

TEST(Win32Window, TitleBarFollowsAppsUseLightTheme) {
  struct Case {
    const char* name;
    std::optional<DWORD> value;
    bool asText;  // stored as REG_SZ: not the 32-bit value, so it cannot be read
    std::optional<BOOL> dark;
  };
  // Zero asks for a dark title bar and any other number for a light one. When the value cannot be
  // read, no attribute may be set at all, which is why dark is optional here.
  const Case cases[] = {
      {"dark", 0, false, TRUE},
      {"light", 1, false, FALSE},
      {"any other value is light", 7, false, FALSE},
      {"missing", std::nullopt, false, std::nullopt},
      {"of another type", std::nullopt, true, std::nullopt},
  };
  for (const auto& c : cases) {
    // In the text case this first deletes any number left by the case before, then the REG_SZ
    // value is written under the same name.
    setAppsUseLightTheme(c.value);
    if (c.asText) {
      const wchar_t text[] = L"0";
      RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_SZ, text, sizeof(text));
    }
    TitleBarRecorder recorder;
    FakeEmbedding embedding;
    ProbeWindow window(embedding);
    ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {640, 480})) << c.name;
    if (!c.dark) {
      EXPECT_TRUE(recorder.calls.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(recorder.calls.size(), 1u) << c.name;
    EXPECT_EQ(recorder.calls[0].window, window.window()) << c.name;
    EXPECT_EQ(recorder.calls[0].attribute, 20u) << c.name;
    EXPECT_EQ(recorder.calls[0].size, sizeof(BOOL)) << c.name;
    EXPECT_EQ(recorder.calls[0].value, *c.dark) << c.name;
  }

  // A change of the system's colours while the window is open re-reads the choice.
  setAppsUseLightTheme(1);
  // The recorders of the loop are gone by now, so this one saves the real function again. It has
  // to exist before Create, whose call is the first of the two expected: light at creation, then
  // dark after the message.
  TitleBarRecorder recorder;
  FakeEmbedding embedding;
  ProbeWindow window(embedding);
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {640, 480}));
  setAppsUseLightTheme(0);
  EXPECT_EQ(SendMessageW(window.window(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].value, FALSE);
  EXPECT_EQ(recorder.calls[1].value, TRUE);
  // Deletes the value, so it does not reach tests that run later.
  setAppsUseLightTheme(std::nullopt);
}

}  // namespace
}  // namespace corvane::launcher::win32
