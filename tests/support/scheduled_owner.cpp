/*
 * Plays a timed series of clipboard copies against a real X server and records when each was made
 * and first requested. The constructor sizes the log and starts a thread running run(), which
 * alternates between answering requests until the next copy is due and claiming the CLIPBOARD
 * selection again. All X traffic stays on that thread and its private connection. The log has no
 * lock, so it may be read only through finish(), which joins the thread first.
 */
#include "support/scheduled_owner.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quill::test {
namespace {

// xcb allocates replies with malloc, so they must go back through free() and not delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};

// Waits for a round trip to the server. The 0 asks it to create the atom if no client has used the
// name yet; a failed request yields XCB_NONE.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

}  // namespace

ScheduledOwner::ScheduledOwner(std::vector<Copy> schedule, std::chrono::milliseconds linger) {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset. No thread starts then, and finish() returns an empty log.
    ok_ = display != nullptr && *display != '\0';
    if (!ok_) return;
    // Sized before the thread exists, so run() only fills in entries, and entry i belongs to copy
    // i.
    log_.resize(schedule.size());
    thread_ = std::thread([this, schedule = std::move(schedule), linger]() mutable { run(std::move(schedule), linger); });
}

ScheduledOwner::~ScheduledOwner() {
    // Destroying a joinable std::thread would terminate the program, so this blocks until the
    // schedule and linger are over.
    if (thread_.joinable()) thread_.join();
}

const std::vector<ScheduledOwner::Log>& ScheduledOwner::finish() {
    if (thread_.joinable()) thread_.join();
    return log_;
}

void ScheduledOwner::run(std::vector<Copy> schedule, std::chrono::milliseconds linger) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect does not return null on failure; the error is read from the connection, which
    // must still be disconnected.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        ok_ = false;
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_window_t window = xcb_generate_id(connection);
    // Never mapped: the window exists to own the selection and be the address for requests.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_atom_t clipboard = intern(connection, "CLIPBOARD");
    xcb_atom_t targets = intern(connection, "TARGETS");
    xcb_atom_t utf8 = intern(connection, "UTF8_STRING");
    xcb_atom_t plain = intern(connection, "text/plain;charset=utf-8");
    xcb_flush(connection);

    // Stays -1 until the first claim; serve() drops requests while it is negative, so answer() can
    // index with it.
    int current = -1;
    int empty_answered = 0;
    auto answer = [&](const xcb_selection_request_event_t* request) {
        auto now = Clock::now();
        Log& log = log_[static_cast<std::size_t>(current)];
        if (!log.first_request) log.first_request = now;
        // Obsolete requestors may name no property; by convention the target's name is then used.
        xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
        const std::string& text = schedule[static_cast<std::size_t>(current)].text;
        if (request->target == targets) {
            xcb_atom_t offered[] = {targets, utf8, plain};
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32, 3,
                                offered);
        } else if (request->target == utf8 || request->target == plain) {
            if (!log.first_text_request) log.first_text_request = now;
            // With empty_answers = 2, the first two text requests get zero bytes and the third the
            // whole text. Requests for TARGETS don't use up the count.
            bool empty = empty_answered < schedule[static_cast<std::size_t>(current)].empty_answers;
            if (empty) ++empty_answered;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, request->target, 8,
                                empty ? 0u : static_cast<std::uint32_t>(text.size()), text.data());
        } else {
            // A notification without a property tells the requestor that the conversion was
            // refused.
            property = XCB_NONE;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = property;
        // Sent after the property is written, so the data is in place when the requestor hears of
        // it.
        xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(connection);
    };
    // Answers requests until `until`.
    auto serve = [&](Clock::time_point until) {
        for (;;) {
            // Emptied before polling, because events xcb has already read from the socket would
            // not wake poll().
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                // The mask removes the top bit, which marks events sent by another client.
                if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST && current >= 0)
                    answer(reinterpret_cast<const xcb_selection_request_event_t*>(event));
                std::free(event);
            }
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(connection) != 0) return;
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            // poll() counts in milliseconds; the last part of a wait is slept out in small steps.
            ::poll(&descriptor, 1, left >= 1000 ? static_cast<int>(left / 1000) : 0);
            // With 2500 µs left, poll() waits up to 2 ms; the remaining 500 µs or so pass in
            // sleeps of at most 100 µs, with the queue checked between them.
            if (left < 1000) std::this_thread::sleep_for(std::chrono::microseconds(std::min<long long>(left, 100)));
        }
    };

    auto previous = Clock::now();
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        serve(previous + schedule[i].after);
        xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
        xcb_flush(connection);
        current = static_cast<int>(i);
        empty_answered = 0;
        // Taken after the flush, and also the base for the next copy's delay, so a late claim
        // pushes later ones back.
        log_[i].made = previous = Clock::now();
    }
    serve(Clock::now() + linger);
    xcb_disconnect(connection);
}

}  // namespace quill::test
