#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/x11/xcb_handles.h"

// Small pieces every XCB client of the platform layer needs.
namespace quill::platform::x11 {

// A connection to a display with its default screen's root window.
class XcbConnection {
public:
    // Empty `display`: $DISPLAY. Check ok() before use.
    explicit XcbConnection(std::string_view display = {});
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    bool ok() const;
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    xcb_screen_t* screen() const { return screen_; }

    // XCB_NONE when the server cannot be asked.
    xcb_atom_t intern(std::string_view name);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

// XCB_NONE when the server cannot be asked.
xcb_atom_t intern_atom(xcb_connection_t* connection, std::string_view name);

struct WindowProperty {
    bool ok = false;  // false: the window is gone or the request failed
    xcb_atom_t type = XCB_NONE;
    std::string value;
};
WindowProperty read_property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                             std::uint32_t max_units = 1024);
// The first 32-bit value of a property, or 0.
std::uint32_t first_card32(const WindowProperty& property);

// WM_CLASS holds "instance\0class\0".
struct WmClass {
    std::string_view instance;
    std::string_view class_name;
};
WmClass parse_wm_class(std::string_view value);

}  // namespace quill::platform::x11
