/*
 * Finds out which application is in front by asking the X server afresh on each call. front_app
 * has connect supply a live connection, reads the active window from the root window, then that
 * window's pid and WM_CLASS, and looks the class up among the desktop entries. A step that fails
 * gives an empty answer, and a broken connection is replaced on the next call.
 */
#include "platform/x11/window_tracker.h"

#include <xcb/xcb.h>

#include "platform/x11/xcb_support.h"

namespace quill::platform::x11 {

struct X11WindowTracker::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t active_window = XCB_NONE;
    xcb_atom_t wm_pid = XCB_NONE;

    // xcb_connect returns an object even when connecting fails, so a failed attempt has to be
    // disconnected too.
    ~Connection() {
        if (connection != nullptr) xcb_disconnect(connection);
    }
};

X11WindowTracker::X11WindowTracker(std::string display) : display_(std::move(display)) {}
X11WindowTracker::~X11WindowTracker() = default;

bool X11WindowTracker::connect() {
    if (connection_ && xcb_connection_has_error(connection_->connection) == 0) return true;
    connection_.reset();
    auto made = std::make_unique<Connection>();
    int screen_number = 0;
    made->connection = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screen_number);
    if (xcb_connection_has_error(made->connection) != 0) return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(made->connection));
    // With screen_number 1, one step leads to the second screen; rem is 0 once the screens run
    // out.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    made->root = screens.data->root;
    made->active_window = intern_atom(made->connection, "_NET_ACTIVE_WINDOW");
    made->wm_pid = intern_atom(made->connection, "_NET_WM_PID");
    if (made->active_window == XCB_NONE) return false;
    // Stored only when complete: the early returns above drop made and leave connection_ empty for
    // the next try.
    connection_ = std::move(made);
    return true;
}

std::optional<FrontApp> X11WindowTracker::front_app() {
    if (!connect()) return std::nullopt;
    xcb_connection_t* connection = connection_->connection;
    WindowProperty active = read_property(connection, connection_->root, connection_->active_window, XCB_ATOM_WINDOW);
    xcb_window_t window = first_card32(active);
    if (!active.ok || window == XCB_NONE) return std::nullopt;

    WindowProperty pid = read_property(connection, window, connection_->wm_pid, XCB_ATOM_CARDINAL);
    WindowProperty wm_class = read_property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // The window closed between the two questions.
    if (!pid.ok || !wm_class.ok) return std::nullopt;

    FrontApp app;
    app.pid = first_card32(pid);
    auto [instance, class_name] = parse_wm_class(wm_class.value);
    // Without a class the pid alone is still an answer.
    if (instance.empty() && class_name.empty()) return app;
    std::optional<xdg::DesktopApp> entry = entries_.find(instance, class_name);
    std::string fallback(class_name.empty() ? instance : class_name);
    // With no matching entry, class "Term" serves as both id and name.
    app.app_id = entry ? entry->id : fallback;
    app.name = entry && !entry->name.empty() ? entry->name : fallback;
    return app;
}

}  // namespace quill::platform::x11
