/*
 * Checks tray_foreground in three situations: no tray, a tray without colours and a tray that
 * names them. TrayManager plays the panel on its own connection, and name_colors publishes the
 * property whose first colour tray_foreground is expected to return.
 */
#include "platform/x11/tray_colors.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quill::platform::x11 {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

// A tray manager as a desktop panel is one: the owner of _NET_SYSTEM_TRAY_S0.
class TrayManager {
public:
    TrayManager() : connection_(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(connection_, window_, atom(connection_, "_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    // Disconnecting makes the server destroy the window and release the selection.
    ~TrayManager() { xcb_disconnect(connection_); }
    TrayManager(const TrayManager&) = delete;
    TrayManager& operator=(const TrayManager&) = delete;

    void name_colors(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
        // Four RGB triples of 16-bit values; only the first varies, and it is the one the test
        // expects back.
        std::uint32_t values[12] = {red, green, blue, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom(connection_, "_NET_SYSTEM_TRAY_COLORS"),
                            XCB_ATOM_CARDINAL, 32, 12, values);
        // Waits for a reply so that the server has stored the property before tray_foreground asks
        // for it.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
};

TEST(TrayColors, TheTraysNormalColourOrNothing) {
    // Must come before TrayManager takes the selection; a tray already on the display would make
    // it fail.
    EXPECT_FALSE(tray_foreground()) << "no tray yet";
    TrayManager tray;
    EXPECT_FALSE(tray_foreground()) << "a tray that names no colours";
    tray.name_colors(0xeeee, 0x8080, 0x1212);
    // Each 16-bit channel is reduced to 8 bits: eeee, 8080 and 1212 become ee, 80 and 12.
    EXPECT_EQ(tray_foreground(), 0xee8012u);
}

}  // namespace
}  // namespace quill::platform::x11
