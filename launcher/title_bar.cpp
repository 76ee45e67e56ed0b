/*
 * Writes a text property onto the native window through Qt's own X11 connection, and returns
 * without touching it when there is no such connection.
 */
#include "launcher/title_bar.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <xcb/xcb.h>

namespace corvane::launcher {

void setTitleBarDark(QWindow* window, std::optional<bool> dark) {
  if (!window || !dark) return;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  auto atomOf = [c](const char* name) -> xcb_atom_t {
    // The 0 asks the server to create a name it does not know yet.
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    // xcb hands the reply over as allocated memory that the caller frees.
    free(reply);
    return atom;
  };
  const xcb_atom_t variant = atomOf("_GTK_THEME_VARIANT");
  const xcb_atom_t utf8 = atomOf("UTF8_STRING");
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const char* value = *dark ? "dark" : "light";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), variant, utf8, 8,
                      static_cast<uint32_t>(std::strlen(value)), value);
  // Requests wait in xcb's buffer until flushed.
  xcb_flush(c);
}

}  // namespace corvane::launcher
