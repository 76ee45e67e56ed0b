#pragma once

#include "launcher/win32/engine_window.h"

namespace corvane::launcher::win32 {

// The plug-ins of the Windows build, one per role in the shared registration order. None of
// the Windows adapters exists yet: each role is served by a stand-in that says so.
PluginEntries win32PluginEntries();

}  // namespace corvane::launcher::win32
