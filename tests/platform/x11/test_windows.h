/*
 * Helpers for tests that talk to a real X server: they create top-level windows, have the window
 * manager activate them and wait for requests to take effect. The caller owns the connection and
 * passes it to each helper; a TestWindow keeps the pointer for its destructor, so the connection
 * must outlive it. Activation needs a running window manager and xdotool.
 */
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "support/process.h"

namespace quill::test {

inline xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
    // The 0 asks the server to create the atom if it does not exist yet; a failed request gives
    // XCB_NONE.
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// A mapped top-level window with the identity a toolkit would give it.
class TestWindow {
public:
    // wm_class holds the instance and then the class, each ended by a NUL, so the view must be
    // built with an explicit length.
    TestWindow(xcb_connection_t* connection, std::string_view wm_class, std::uint32_t pid, std::uint32_t events = 0)
        : connection_(connection) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        id_ = xcb_generate_id(connection);
        // The value list must match the mask: without events both are left empty.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id_, screen->root, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          events != 0 ? static_cast<std::uint32_t>(XCB_CW_EVENT_MASK) : 0u,
                          events != 0 ? &events : nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wm_class.size()), wm_class.data());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id_, intern(connection, "_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(connection, id_);
        xcb_flush(connection);
    }
    ~TestWindow() {
        xcb_destroy_window(connection_, id_);
        xcb_flush(connection_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    xcb_window_t id() const { return id_; }

private:
    xcb_connection_t* connection_;
    xcb_window_t id_;
};

inline xcb_window_t active_window(xcb_connection_t* connection) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, intern(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t window = XCB_NONE;
    // A missing property has length 0 and leaves XCB_NONE, so activate keeps waiting.
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4)
        std::memcpy(&window, xcb_get_property_value(reply), 4);
    std::free(reply);
    return window;
}

// Asks the window manager to activate the window, as a click would, until it has.
inline void activate(xcb_connection_t* connection, const TestWindow& window) {
    using namespace std::chrono_literals;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The window must be mapped by the window manager before it accepts the request.
    while (active_window(connection) != window.id()) {
        // A failed ASSERT_LT returns from this function only; the caller goes on, with the failure
        // recorded.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "openbox never activated the window";
        run_process({"/usr/bin/xdotool", "windowactivate", std::to_string(window.id())}, {}, 5s);
        std::this_thread::sleep_for(50ms);
    }
}

// Everything sent so far has reached the server.
inline void round_trip(xcb_connection_t* connection) {
    // The server handles one connection's requests in order, so a reply to this one means the
    // earlier ones are done.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace quill::test
