#pragma once

#include <string>
#include <vector>

#include "launcher/win32/desktop_embedding.h"
#include "launcher/win32/engine_window.h"

namespace corvane::launcher::win32 {

inline constexpr wchar_t kWindowTitle[] = L"Corvane";
inline constexpr Point kWindowOrigin{10, 10};
inline constexpr Size kWindowSize{1280, 720};

// A process started from a console writes to that console; one started otherwise gets a
// console only under a debugger. Standard streams the parent redirected stay where they are.
void AttachToParentConsole(DesktopEmbedding& embedding);

// A new console for a process that has none, with the standard streams pointed at it.
void AttachDebugConsole(DesktopEmbedding& embedding);

// The process's command line after the program name, as UTF-8; empty when it cannot be split.
std::vector<std::string> CommandLineArgumentsUtf8();

// Everything after the console: COM for the UI thread, the project from "data" with the
// arguments, the main window and the message loop. 0 after the window closed, 1 when it could
// not be created.
int RunLauncher(DesktopEmbedding& embedding, PluginEntries plugins);

}  // namespace corvane::launcher::win32
