#include "launcher/win32/launch.h"

#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace corvane::launcher::win32 {

namespace {

bool hasHandle(DWORD stream) {
  HANDLE handle = GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void AttachToParentConsole(DesktopEmbedding& embedding) {
  // A GUI program's run-time library finds no standard streams at start-up unless the parent
  // handed some over (a redirection): those must stay, the missing ones go to the console.
  const bool hadOutput = hasHandle(STD_OUTPUT_HANDLE);
  const bool hadError = hasHandle(STD_ERROR_HANDLE);
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (hadOutput && hadError) return;
    if (!hadOutput) std::freopen("CONOUT$", "w", stdout);
    if (!hadError) std::freopen("CONOUT$", "w", stderr);
    std::ios::sync_with_stdio(true);
    embedding.resyncOutputStreams();
    return;
  }
  if (IsDebuggerPresent()) AttachDebugConsole(embedding);
}

void AttachDebugConsole(DesktopEmbedding& embedding) {
  if (!AllocConsole()) return;
  if (!std::freopen("CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
  if (!std::freopen("CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio(true);
  embedding.resyncOutputStreams();
}

std::vector<std::string> CommandLineArgumentsUtf8() {
  int count = 0;
  wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!split) return {};
  std::vector<std::u16string> argv;
  argv.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const wchar_t* argument = split[i];
    argv.emplace_back(argument, argument + std::wcslen(argument));
  }
  LocalFree(split);
  return commandLineArgumentsUtf8(argv);
}

int RunLauncher(DesktopEmbedding& embedding, PluginEntries plugins) {
  // The result does not matter: a thread that has COM already keeps its apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project = buildEngineProject(kDataFolder, CommandLineArgumentsUtf8());
  auto window = std::make_unique<EngineWindow>(embedding, std::move(project), std::move(plugins));
  if (!window->Create(kWindowTitle, kWindowOrigin, kWindowSize)) {
    const std::string reason = window->startError();
    std::fprintf(stderr, "corvane8: %s\n", reason.empty() ? "the main window could not be created" : reason.c_str());
    std::fflush(stderr);
    window.reset();
    return 1;
  }
  window->ShowNormal();
  window->SetQuitOnClose(true);

  // GetMessageW answers -1 on an error: that ends the loop too instead of spinning on it.
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  CoUninitialize();
  window.reset();
  return 0;
}

}  // namespace corvane::launcher::win32
