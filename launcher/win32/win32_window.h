#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "launcher/launcher_core.h"
#include "launcher/win32/desktop_embedding.h"

namespace corvane::launcher::win32 {

// The base of the launcher's top-level windows: created at a position and size in 96-DPI
// units, scaled to the monitor nearest the origin; its messages reach HandleMessage of the most
// derived class from WM_NCCREATE's successor to WM_NCDESTROY; one content child fills the
// client area; the title bar follows the user's light or dark choice for applications.
// UI thread only: the live-window count and the class registration are plain values.
class Win32Window {
 public:
  explicit Win32Window(DesktopEmbedding& embedding);
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Makes (or makes anew) the native window, themes and shows it, then runs OnCreated; false
  // when no window could be made or OnCreated failed.
  bool Create(const std::wstring& title, Point origin, Size size);
  // True when the window was visible before.
  bool ShowNormal();
  // OnDestroyed, then the native window goes; the last live object unregisters the class.
  void Destroy();
  void SetContent(HWND content);
  RECT ClientArea() const;
  void SetQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }

  HWND window() const { return _window; }
  HWND content() const { return _content; }

  static std::int32_t activeWindowCount();
  static const wchar_t* windowClassName();

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool OnCreated() { return true; }
  virtual void OnDestroyed() {}

  DesktopEmbedding& embedding() const { return _embedding; }

 private:
  // Noexcept: an exception must not unwind through the system's frames of the message dispatch.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  bool _quitOnClose = false;
  HWND _window = nullptr;
  HWND _content = nullptr;
  DesktopEmbedding& _embedding;
};

// The user's "AppsUseLightTheme" choice from the registry; nullopt when it cannot be read.
std::optional<std::uint32_t> ReadAppsUseLightTheme();

// Gives the window's title bar the user's look; leaves it alone when the choice cannot be read.
void ApplyTitleBarTheme(HWND window);

}  // namespace corvane::launcher::win32
