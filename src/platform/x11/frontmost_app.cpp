#include "platform/x11/frontmost_app.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quill::platform::x11 {
namespace {

struct Property {
    bool ok = false;  // false: the window is gone or the request failed
    xcb_atom_t type = XCB_NONE;
    std::string value;
};

Property get_property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    auto cookie = xcb_get_property(connection, 0, window, name, type, 0, 1024);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error);
    if (reply == nullptr) return {};
    Property out{true, reply->type, {}};
    out.value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return out;
}

std::uint32_t first_card32(const Property& property) {
    if (property.value.size() < 4) return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, property.value.data(), 4);
    return value;
}

xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return XCB_NONE;
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

struct X11Workspace::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t active_window = XCB_NONE;
    xcb_atom_t wm_pid = XCB_NONE;

    ~Connection() {
        if (connection != nullptr) xcb_disconnect(connection);
    }
};

X11Workspace::X11Workspace(std::string display) : display_(std::move(display)) {}
X11Workspace::~X11Workspace() = default;

bool X11Workspace::connect() {
    if (connection_ && xcb_connection_has_error(connection_->connection) == 0) return true;
    connection_.reset();
    auto made = std::make_unique<Connection>();
    int screen_number = 0;
    made->connection = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screen_number);
    if (xcb_connection_has_error(made->connection) != 0) return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(made->connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    made->root = screens.data->root;
    made->active_window = intern(made->connection, "_NET_ACTIVE_WINDOW");
    made->wm_pid = intern(made->connection, "_NET_WM_PID");
    if (made->active_window == XCB_NONE) return false;
    connection_ = std::move(made);
    return true;
}

std::optional<FrontmostApp> X11Workspace::frontmost_app() {
    if (!connect()) return std::nullopt;
    xcb_connection_t* connection = connection_->connection;
    Property active = get_property(connection, connection_->root, connection_->active_window, XCB_ATOM_WINDOW);
    xcb_window_t window = first_card32(active);
    if (!active.ok || window == XCB_NONE) return std::nullopt;

    Property pid = get_property(connection, window, connection_->wm_pid, XCB_ATOM_CARDINAL);
    Property wm_class = get_property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // The window closed between the two questions.
    if (!pid.ok || !wm_class.ok) return std::nullopt;

    FrontmostApp app;
    app.pid = first_card32(pid);
    // WM_CLASS is "instance\0class\0".
    std::string_view both = wm_class.value;
    std::string_view instance = both.substr(0, both.find('\0'));
    std::string_view class_name;
    if (instance.size() < both.size()) {
        class_name = both.substr(instance.size() + 1);
        class_name = class_name.substr(0, class_name.find('\0'));
    }
    if (instance.empty() && class_name.empty()) return app;
    std::optional<xdg::DesktopApp> entry = entries_.find(instance, class_name);
    std::string fallback(class_name.empty() ? instance : class_name);
    app.bundle = entry ? entry->id : fallback;
    app.name = entry && !entry->name.empty() ? entry->name : fallback;
    return app;
}

}  // namespace quill::platform::x11
