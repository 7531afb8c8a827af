/*
 * Answers questions about windows and sends requests to the window manager through EWMH properties
 * and client messages. The public methods first call connect, which reuses the stored connection
 * or builds a new one, and then work with the atoms kept beside it. Queries wait for the server's
 * reply, whereas activate and keep_off_taskbar only send messages to the root window and do not
 * learn whether they were honoured.
 */
#include "platform/x11/window_system.h"

#include <signal.h>

#include <cerrno>
#include <string>

#include "platform/x11/x11_texts.h"
#include "platform/x11/xcb_support.h"

namespace quill::platform::x11 {

// Atoms are kept with the connection they were interned on, so a reconnect replaces them together.
struct X11WindowSystem::State {
    explicit State(std::string_view display) : connection(display) {}
    XcbConnection connection;
    xcb_atom_t active_window = XCB_NONE;
    xcb_atom_t wm_pid = XCB_NONE;
};

X11WindowSystem::X11WindowSystem(std::string display) : display_(std::move(display)) {}
// Defaulted here because the unique_ptr can destroy State only where it is a complete type.
X11WindowSystem::~X11WindowSystem() = default;

// Returns null when no usable connection can be made. A later call may replace the state, so
// callers fetch the pointer anew instead of keeping it.
X11WindowSystem::State* X11WindowSystem::connect() {
    if (state_ && state_->connection.ok()) return state_.get();
    // Built aside and stored only once complete, so state_ never holds a half-initialised
    // connection.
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
    // An empty property reads as 0, which is XCB_NONE, so a missing value and "no active window"
    // end alike.
    if (!active.ok || window == XCB_NONE) return std::nullopt;
    WindowProperty pid = read_property(c, window, state->wm_pid, XCB_ATOM_CARDINAL);
    WindowProperty wm_class = read_property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // A window that merely lacks these properties still reads as ok with empty values, leaving pid
    // 0; only a failed request ends here.
    if (!pid.ok || !wm_class.ok) return std::nullopt;  // closed meanwhile
    auto [instance, class_name] = parse_wm_class(wm_class.value);
    // The class names are views into wm_class, hence the copies.
    return AppWindow{window, first_card32(pid), std::string(class_name), std::string(instance)};
}

bool X11WindowSystem::is_alive(const AppWindow& window) {
    // Signal 0 delivers nothing and only tests for the process. Just ESRCH proves it gone; a
    // permission error means it exists. A pid of 0 is unknown, so the window alone decides.
    if (window.pid > 0 && ::kill(static_cast<pid_t>(window.pid), 0) != 0 && errno == ESRCH) return false;
    State* state = connect();
    if (state == nullptr) return false;
    xcb_connection_t* c = state->connection.get();
    auto cookie = xcb_get_window_attributes(c, static_cast<xcb_window_t>(window.window));
    xcb_generic_error_t* error = nullptr;
    // The server answers with an error for a destroyed window, which leaves the reply null.
    XcbPtr<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(c, cookie, &error));
    std::free(error);
    return reply != nullptr;
}

// Success means the request was sent, not that the window has become active.
Result<> X11WindowSystem::activate(const AppWindow& window) {
    State* state = connect();
    if (state == nullptr) return fail(texts::kCannotConnect);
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
    // The message goes to the root window with the substructure masks, because that is where the
    // window manager listens for such requests.
    xcb_send_event(c, 0, state->connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Sending only queues the event; without a flush it could sit in the buffer until some later
    // request.
    xcb_flush(c);
    return {};
}

bool X11WindowSystem::compositing() {
    State* state = connect();
    if (state == nullptr) return false;
    xcb_connection_t* c = state->connection.get();
    // A compositing manager owns _NET_WM_CM_S<screen>.
    int screen = 0;
    // Counts screens until the root matches, since the selection's name needs the index: the
    // second screen gives _NET_WM_CM_S1.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it), ++screen)
        if (it.data->root == state->connection.root()) break;
    xcb_atom_t selection = state->connection.intern("_NET_WM_CM_S" + std::to_string(screen));
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

void X11WindowSystem::keep_off_taskbar(std::uint64_t window) {
    State* state = connect();
    if (state == nullptr) return;
    xcb_connection_t* c = state->connection.get();
    xcb_atom_t wm_state = state->connection.intern("_NET_WM_STATE");
    // _NET_WM_STATE_ADD for two states at a time, as the window manager expects it once mapped.
    auto add = [&](std::string_view first, std::string_view second) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window);
        message.type = wm_state;
        message.data.data32[0] = 1;
        message.data.data32[1] = state->connection.intern(first);
        message.data.data32[2] = state->connection.intern(second);
        // Source indication 2 again, as in activate; in this message it follows the two states.
        message.data.data32[3] = 2;
        xcb_send_event(c, 0, state->connection.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    };
    // One message carries at most two states, so four take two messages, sent out by the single
    // flush below.
    add("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
    add("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STAYS_ON_TOP");
    xcb_flush(c);
}

}  // namespace quill::platform::x11
