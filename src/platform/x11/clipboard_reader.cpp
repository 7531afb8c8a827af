#include "platform/x11/clipboard_reader.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "platform/mime/offer_model.h"
#include "platform/x11/selection_transfer.h"
#include "platform/x11/x11_texts.h"

namespace quill::platform::x11 {
namespace {

// An owner's TARGETS answer larger than this is garbage, not a list of formats.
constexpr std::size_t kTargetsLimit = 64 * 1024;

}  // namespace

// The owner's targets by name go to the shared model of items and types; the bytes come
// through the selection transfer.
struct X11ClipboardReader::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    std::uint8_t xfixes_first_event = 0;
    // Without XFixes the owner is asked on each poll; a new owner counts as a change.
    bool owner_events = false;
    xcb_window_t polled_owner = XCB_NONE;
    xcb_atom_t clipboard = XCB_NONE;
    xcb_atom_t targets = XCB_NONE;
    std::int64_t changes = 0;
    std::optional<AtomCache> atoms;
    std::optional<SelectionRequestor> transfer;
    // The look taken by the last refresh().
    mime::OfferModel model;
    // Somebody owned the clipboard at that look, whether or not it named its targets.
    bool owned = false;
    std::map<std::string, xcb_atom_t, std::less<>> offered;

    ~Impl() {
        // The transfer works on this connection, so it goes before the disconnect; left to member
        // destruction, it would go after.
        transfer.reset();
        // Also runs when open() gives up halfway; a connection in error still has to be released.
        if (connection != nullptr) xcb_disconnect(connection);
    }

    bool broken() const { return xcb_connection_has_error(connection) != 0; }

    xcb_window_t current_owner() {
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr));
        return owner ? owner->owner : XCB_NONE;
    }

    // The poll of a server without XFixes: a copy by the application that already owned the
    // clipboard keeps its window, and goes unseen.
    void poll_owner() {
        if (owner_events || broken()) return;
        xcb_window_t owner = current_owner();
        if (owner != polled_owner) ++changes;
        polled_owner = owner;
    }

    void count_owner_changes(const xcb_generic_event_t* event) {
        if (!owner_events) return;
        if ((event->response_type & 0x7F) != xfixes_first_event + XCB_XFIXES_SELECTION_NOTIFY) return;
        auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == clipboard) ++changes;
    }

    mime::FetchTarget fetch() {
        return [this](std::string_view target, std::optional<std::size_t> limit) -> ClipboardRead {
            auto found = offered.find(target);
            if (found == offered.end()) return {};
            return transfer->convert(found->second, limit);
        };
    }

    void refresh() {
        transfer->drain();
        model.clear();
        offered.clear();
        owned = false;
        if (broken()) return;
        auto owner_cookie = xcb_get_selection_owner(connection, clipboard);
        XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(connection, owner_cookie, nullptr));
        if (!owner || owner->owner == XCB_NONE) return;
        owned = true;

        ClipboardRead answer = transfer->convert(targets, kTargetsLimit);
        if (answer.status != ClipboardRead::Status::Data) return;
        std::vector<xcb_atom_t> target_atoms(answer.data.size() / sizeof(xcb_atom_t));
        std::memcpy(target_atoms.data(), answer.data.data(), target_atoms.size() * sizeof(xcb_atom_t));
        atoms->learn_names(target_atoms);
        std::vector<std::string> names;
        for (xcb_atom_t atom : target_atoms) {
            const std::string* name = atoms->name(atom);
            if (name == nullptr) continue;
            names.push_back(*name);
            offered.emplace(*name, atom);
        }
        model.take_look(names, fetch());
    }
};

Result<std::unique_ptr<X11ClipboardReader>> X11ClipboardReader::open(std::string_view display, ClipboardTimeouts timeouts) {
    auto impl = std::make_unique<Impl>();
    std::string name(display);
    int screen_number = 0;
    impl->connection = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen_number);
    if (xcb_connection_has_error(impl->connection) != 0) return fail(texts::kCannotConnect);

    xcb_connection_t* connection = impl->connection;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present != 0) {
        XcbPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
        impl->owner_events = version != nullptr;
        impl->xfixes_first_event = xfixes->first_event;
    }

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return fail(texts::kNoScreen);
    xcb_screen_t* screen = screens.data;

    impl->window = xcb_generate_id(connection);
    std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, impl->window, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    impl->atoms.emplace(connection);
    impl->clipboard = impl->atoms->intern("CLIPBOARD");
    impl->targets = impl->atoms->intern("TARGETS");
    Impl* model = impl.get();
    impl->transfer.emplace(connection, impl->window, impl->clipboard, *impl->atoms, timeouts,
                           [model](const xcb_generic_event_t* event) { model->count_owner_changes(event); });
    if (impl->owner_events) {
        xcb_xfixes_select_selection_input(connection, impl->window, impl->clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    } else {
        impl->polled_owner = impl->current_owner();
    }
    xcb_flush(connection);
    if (impl->broken() || impl->clipboard == XCB_NONE) return fail(texts::kCannotConnect);
    return std::unique_ptr<X11ClipboardReader>(new X11ClipboardReader(std::move(impl)));
}

X11ClipboardReader::X11ClipboardReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11ClipboardReader::~X11ClipboardReader() = default;

std::int64_t X11ClipboardReader::selection_serial() {
    impl_->transfer->drain();
    impl_->poll_owner();
    return impl_->changes;
}

void X11ClipboardReader::refresh() { impl_->refresh(); }

std::vector<std::string> X11ClipboardReader::types() { return impl_->model.types(); }

bool X11ClipboardReader::owned() { return impl_->owned; }

std::size_t X11ClipboardReader::item_count() { return impl_->model.item_count(); }

std::vector<std::string> X11ClipboardReader::item_types(std::size_t item) { return impl_->model.item_types(item); }

ClipboardRead X11ClipboardReader::read(std::size_t item, std::string_view type, std::optional<std::size_t> budget) {
    return impl_->model.read(item, type, budget, impl_->fetch());
}

std::optional<Error> X11ClipboardReader::connection_lost() {
    if (!impl_->broken()) return std::nullopt;
    return Error(TextPair{"Lost the connection to the X display.", "Втрачено з’єднання з X-дисплеєм."});
}

bool X11ClipboardReader::reports_changes() const { return impl_->owner_events; }

void X11ClipboardReader::wait_for_change(std::int64_t seen, std::optional<std::chrono::milliseconds> timeout,
                                         Clock& clock, const WakeSignal& wake) {
    if (!reports_changes()) {
        ClipboardReader::wait_for_change(seen, timeout, clock, wake);
        return;
    }
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeout) deadline = clock.monotonic() + *timeout;
    for (;;) {
        impl_->transfer->drain();
        if (impl_->changes != seen) return;
        int left_ms = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock.monotonic());
            if (left.count() <= 0) return;
            left_ms = static_cast<int>(std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max()));
        }
        // Nothing more will come: the caller learns why from connection_lost().
        if (impl_->broken()) return;
        pollfd descriptors[2] = {{wake.fd(), POLLIN, 0}, {xcb_get_file_descriptor(impl_->connection), POLLIN, 0}};
        if (::poll(descriptors, 2, left_ms) > 0 && (descriptors[0].revents & POLLIN) != 0) return;
    }
}

}  // namespace quill::platform::x11
