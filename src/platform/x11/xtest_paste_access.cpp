/*
 * Opens a short-lived connection to the display named by $DISPLAY and reports whether its server
 * offers XTest, with false when none is named or reachable.
 */
#include "platform/x11/xtest_paste_access.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace quill::platform::x11 {

bool XTestPasteAccess::may_post_events() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    bool present = false;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
        present = extension != nullptr && extension->present != 0;
    }
    // xcb_connect returns an object even on failure, so both outcomes must release it.
    xcb_disconnect(connection);
    return present;
}

}  // namespace quill::platform::x11
