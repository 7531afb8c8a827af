/*
 * Asks the X server for the tray's icon colour over a short-lived connection of its own. The tray
 * manager is found as the owner of a per-screen selection, and the colour is then read from a
 * property on its window. Each call connects, waits for the replies and disconnects, so nothing is
 * cached.
 */
#include "platform/x11/tray_colors.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/x11/xcb_handles.h"

namespace quill::platform::x11 {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

std::optional<std::uint32_t> tray_foreground() {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even on failure, and that too must be disconnected, so the
    // guard precedes the error check.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(connection, xcb_disconnect);
    if (xcb_connection_has_error(connection) != 0) return std::nullopt;
    xcb_atom_t selection = atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    xcb_atom_t colors = atom(connection, "_NET_SYSTEM_TRAY_COLORS");
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
    // The requested length of 12 counts 32-bit units, while the value length tested below is in
    // bytes: 12 bytes are the three values used.
    XcbPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    // Twelve 16-bit channels: the normal, error, warning and success colours.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 12) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    // Keeps the high byte of a 16-bit channel, so FFFF, 8000, 0000 becomes 0xFF8000.
    auto channel = [](std::uint32_t value) { return (value >> 8) & 0xff; };
    return (channel(values[0]) << 16) | (channel(values[1]) << 8) | channel(values[2]);
}

}  // namespace quill::platform::x11
