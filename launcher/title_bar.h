#pragma once

#include <optional>

class QWindow;

namespace corvane::launcher {

// Asks the window manager for a dark or light title bar; nullopt leaves the system's look.
// On X11 this is the _GTK_THEME_VARIANT hint that common window managers honour; other
// platforms (and offscreen runs) ignore it.
void setTitleBarDark(QWindow* window, std::optional<bool> dark);

}  // namespace corvane::launcher
