#include <windows.h>

#include "launcher/win32/launch.h"
#include "launcher/win32/library_engine.h"
#include "launcher/win32/win32_plugins.h"

using namespace corvane::launcher::win32;

// Its parameters are not used: the arguments come from the process's whole command line, split
// by the system's own rules.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  LibraryEmbedding embedding;
  AttachToParentConsole(embedding);
  return RunLauncher(embedding, win32PluginEntries());
}
