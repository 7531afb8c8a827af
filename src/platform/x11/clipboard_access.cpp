/*
 * Decides whether the clipboard can be read by connecting to the X server named in DISPLAY and
 * closing the connection again.
 */
#include "platform/x11/clipboard_access.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace quill::platform::x11 {

bool display_reachable() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // xcb_connect returns an object even on failure, so the error is asked for separately and the
    // disconnect below is needed either way.
    bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

bool X11ClipboardAccess::can_read_clipboard() { return display_reachable(); }

}  // namespace quill::platform::x11
