/*
 * Wraps the XCB connection and the small blocking requests built on it. The constructor connects
 * and picks the default screen, and ok tells whether both worked. Properties are copied out as raw
 * bytes, which first_card32 and parse_wm_class then interpret.
 */
#include "platform/x11/xcb_support.h"

#include <cstdlib>
#include <cstring>

namespace quill::platform::x11 {

XcbConnection::XcbConnection(std::string_view display) {
    std::string name(display);
    int screen_number = 0;
    // An empty name becomes null, which makes XCB use the DISPLAY variable.
    connection_ = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen_number);
    if (xcb_connection_has_error(connection_) != 0) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    // Reached when the screen number lies past the last screen; screen_ stays unset and ok reports
    // false.
    if (screens.rem == 0) return;
    screen_ = screens.data;
    root_ = screen_->root;
}

XcbConnection::~XcbConnection() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

bool XcbConnection::ok() const {
    return connection_ != nullptr && xcb_connection_has_error(connection_) == 0 && screen_ != nullptr;
}

xcb_atom_t XcbConnection::intern(std::string_view name) { return intern_atom(connection_, name); }

// Creates the atom if it does not exist yet, and gives XCB_NONE when the request fails.
xcb_atom_t intern_atom(xcb_connection_t* connection, std::string_view name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : XCB_NONE;
}

WindowProperty read_property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                             std::uint32_t max_units) {
    // max_units counts 32-bit units, so 1 fetches at most four bytes; a longer value is cut off
    // without notice.
    auto cookie = xcb_get_property(connection, 0, window, name, type, 0, max_units);
    xcb_generic_error_t* error = nullptr;
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    if (!reply) return {};
    // A property the window does not have also arrives here, as ok with an empty value.
    WindowProperty out{true, reply->type, {}};
    out.value.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return out;
}

std::uint32_t first_card32(const WindowProperty& property) {
    if (property.value.size() < 4) return 0;
    std::uint32_t value = 0;
    // Copied because the string's bytes need not be aligned for a 32-bit read.
    std::memcpy(&value, property.value.data(), 4);
    return value;
}

// "xterm\0XTerm\0" gives "xterm" and "XTerm"; without a NUL the class stays empty. Both are views
// into the argument.
WmClass parse_wm_class(std::string_view both) {
    WmClass out;
    out.instance = both.substr(0, both.find('\0'));
    if (out.instance.size() < both.size()) {
        out.class_name = both.substr(out.instance.size() + 1);
        out.class_name = out.class_name.substr(0, out.class_name.find('\0'));
    }
    return out;
}

}  // namespace quill::platform::x11
