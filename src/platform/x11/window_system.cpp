#include "platform/x11/window_system.h"

#include <signal.h>

#include <cerrno>

#include "platform/x11/x11_texts.h"
#include "platform/x11/xcb_support.h"

namespace quill::platform::x11 {

struct X11WindowSystem::State {
    explicit State(std::string_view display) : connection(display) {}
    XcbConnection connection;
    xcb_atom_t active_window = XCB_NONE;
    xcb_atom_t wm_pid = XCB_NONE;
};

X11WindowSystem::X11WindowSystem(std::string display) : display_(std::move(display)) {}
X11WindowSystem::~X11WindowSystem() = default;

X11WindowSystem::State* X11WindowSystem::connect() {
    if (state_ && state_->connection.ok()) return state_.get();
    auto made = std::make_unique<State>(display_);
    if (!made->connection.ok()) return nullptr;
    made->active_window = made->connection.intern("_NET_ACTIVE_WINDOW");
    made->wm_pid = made->connection.intern("_NET_WM_PID");
    if (made->active_window == XCB_NONE) return nullptr;
    state_ = std::move(made);
    return state_.get();
}

std::optional<AppWindow> X11WindowSystem::active_window() {
    State* state = connect();
    if (state == nullptr) return std::nullopt;
    xcb_connection_t* c = state->connection.get();
    WindowProperty active = read_property(c, state->connection.root(), state->active_window, XCB_ATOM_WINDOW);
    xcb_window_t window = first_card32(active);
    if (!active.ok || window == XCB_NONE) return std::nullopt;
    WindowProperty pid = read_property(c, window, state->wm_pid, XCB_ATOM_CARDINAL);
    WindowProperty wm_class = read_property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!pid.ok || !wm_class.ok) return std::nullopt;  // closed meanwhile
    auto [instance, class_name] = parse_wm_class(wm_class.value);
    return AppWindow{window, first_card32(pid), std::string(class_name), std::string(instance)};
}

bool X11WindowSystem::is_alive(const AppWindow& window) {
    if (window.pid > 0 && ::kill(static_cast<pid_t>(window.pid), 0) != 0 && errno == ESRCH) return false;
    State* state = connect();
    if (state == nullptr) return false;
    xcb_connection_t* c = state->connection.get();
    auto cookie = xcb_get_window_attributes(c, static_cast<xcb_window_t>(window.window));
    xcb_generic_error_t* error = nullptr;
    XcbPtr<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(c, cookie, &error));
    std::free(error);
    return reply != nullptr;
}

Result<> X11WindowSystem::activate(const AppWindow& window) {
    State* state = connect();
    if (state == nullptr)
        return fail(texts::kCannotConnect);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.window);
    message.type = state->active_window;
    // Source indication 2: a pager acting for the user, which window managers obey
    // rather than treat as an application stealing the focus.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_NONE;
    xcb_connection_t* c = state->connection.get();
    xcb_send_event(c, 0, state->connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return {};
}

}  // namespace quill::platform::x11
