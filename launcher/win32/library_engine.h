#pragma once

#include <memory>

#include "launcher/win32/desktop_embedding.h"

namespace corvane::launcher::win32 {

// The engine embedding of corvane8.exe: loads the application library of the project,
// resolves its entry point and runs it on the first turn of the message loop with the
// arguments and the registered plug-ins. The view is a plain child window; no widget toolkit
// draws into it in this build (the application library needs Qt, which this build lacks).
class LibraryEmbedding final : public DesktopEmbedding {
 public:
  std::unique_ptr<EngineViewController> createViewController(const EngineProject& project, int width,
                                                             int height) override;
  unsigned monitorDpi(HMONITOR monitor) override;
  // The engine writes through the process's standard streams and keeps none of its own.
  void resyncOutputStreams() override {}
};

}  // namespace corvane::launcher::win32
