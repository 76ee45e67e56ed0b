// Stands in for the application library: records what the launcher handed it, changes the
// system's fonts once the first frame is drawn, then closes the main window as a user would.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/api/engine_host.h"
#include "platform/api/plugin_registry.h"

namespace {

std::FILE* gOut = nullptr;

void record(const std::string& line) {
  if (!gOut) return;
  std::fputs((line + "\n").c_str(), gOut);
  std::fflush(gOut);
}

BOOL CALLBACK findMainWindow(HWND window, LPARAM out) {
  wchar_t title[32] = {};
  GetWindowTextW(window, title, 32);
  if (std::wstring(title) == L"Corvane") {
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

extern "C" __declspec(dllexport) int corvane_app_main(corvane::EngineHost* host, const char* const* argv, int argc) {
  const char* path = std::getenv("CORVANE_PROBE_OUT");
  gOut = path ? std::fopen(path, "wb") : nullptr;
  if (!gOut) return 1;
  for (int i = 0; i < argc; ++i) record(std::string("arg:") + argv[i]);
  for (auto role : host->plugins().registrationOrder()) record(std::string("plugin:") + corvane::pluginRoleName(role));
  record("assets:" + host->assetsPath());
  host->setFontsChangedHandler([] { record("fonts:changed"); });
  host->addNextFrameCallback([] {
    HWND main = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findMainWindow, reinterpret_cast<LPARAM>(&main));
    record(std::string("visible:") + (main && IsWindowVisible(main) ? "yes" : "no"));
    if (!main) return;
    SendMessageW(main, WM_FONTCHANGE, 0, 0);
    record("closing");
    std::fclose(gOut);
    gOut = nullptr;
    PostMessageW(main, WM_CLOSE, 0, 0);
  });
  return 0;
}
