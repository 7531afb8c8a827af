#include "platform/x11/clipboard_writer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <optional>
#include <ranges>
#include <vector>

#include "core/channel.h"
#include "core/thread.h"
#include "platform/mime/clipboard_offer.h"
#include "platform/x11/x11_texts.h"
#include "platform/x11/xcb_support.h"

namespace quill::platform::x11 {
namespace {

using Steady = std::chrono::steady_clock;

// Larger data goes out in pieces of this size.
constexpr std::size_t kPieceLimit = 256 * 1024;
// A requestor that stops taking pieces for this long has gone away.
constexpr std::chrono::seconds kTransferIdle{30};
constexpr std::chrono::milliseconds kTimestampWait{1000};

// One offered format. The bytes are shared so that a running Transfer keeps them alive after a
// newer write or a SelectionClear has emptied the offer.
struct Target {
    xcb_atom_t atom = XCB_NONE;
    std::shared_ptr<const Bytes> data;
};

// One INCR transfer: the requestor deletes the property to ask for the next piece.
struct Transfer {
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t type = XCB_NONE;
    std::shared_ptr<const Bytes> data;
    // Bytes already handed over. Once it equals the data's size, the next piece is the empty one
    // that ends the transfer.
    std::size_t offset = 0;
    Steady::time_point last_activity;
};

}  // namespace

struct X11ClipboardWriter::Impl {
    explicit Impl(Clock& c, std::string_view display) : clock(c), connection(display) {}

    Clock& clock;
    XcbConnection connection;
    xcb_window_t window = XCB_NONE;
    std::uint8_t xfixes_first_event = 0;
    xcb_atom_t clipboard = XCB_NONE;
    xcb_atom_t primary = XCB_ATOM_PRIMARY;
    xcb_atom_t targets = XCB_NONE;
    xcb_atom_t timestamp = XCB_NONE;
    xcb_atom_t multiple = XCB_NONE;
    xcb_atom_t incr = XCB_NONE;
    xcb_atom_t atom_pair = XCB_NONE;
    xcb_atom_t stamp_property = XCB_NONE;
    // Both the largest data sent in one property and the size of an INCR piece; open lowers it
    // when the server's request limit is smaller.
    std::size_t piece = kPieceLimit;

    std::int64_t changes = 0;
    std::int64_t owner_since_ms = 0;
    bool owned = false;
    xcb_timestamp_t owned_since = XCB_CURRENT_TIME;
    std::vector<Target> offer;
    // PRIMARY, when the clipboard's offer was shared with it (for a paste with Shift+Insert).
    bool primary_owned = false;
    xcb_timestamp_t primary_since = XCB_CURRENT_TIME;
    std::vector<Target> primary_offer;
    std::list<Transfer> transfers;
    AbandonedHandler abandoned;
    // Set by owner_changed and handed to the main thread by run on its next pass. It holds one
    // value, so a second abandonment within the same pass replaces the first.
    std::optional<std::int64_t> abandoned_pending;

    xcb_connection_t* c() const { return connection.get(); }

    void dispatch(const xcb_generic_event_t* event) {
        std::uint8_t type = event->response_type & 0x7F;
        if (type == 0) {
            // An error: a requestor window that vanished ends its transfer.
            auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
            transfers.remove_if([&](const Transfer& t) { return t.requestor == error->resource_id; });
        } else if (type == xfixes_first_event + XCB_XFIXES_SELECTION_NOTIFY) {
            owner_changed(reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event));
        } else if (type == XCB_SELECTION_REQUEST) {
            serve(reinterpret_cast<const xcb_selection_request_event_t*>(event));
        } else if (type == XCB_SELECTION_CLEAR) {
            auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            if (clear->selection == clipboard) {
                owned = false;
                offer.clear();
            } else if (clear->selection == primary) {
                primary_owned = false;
                primary_offer.clear();
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->state == XCB_PROPERTY_DELETE) next_piece(notify->window, notify->atom);
        }
    }

    void owner_changed(const xcb_xfixes_selection_notify_event_t* notify) {
        if (notify->selection != clipboard) return;
        // Counted before the subtype is looked at, so our own takeovers and an owner's
        // disappearance raise the count as well.
        ++changes;
        if (notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) {
            if (notify->owner != window) owner_since_ms = clock.now_ms();
            return;
        }
        // The owner's window or connection went away; the server has dropped its ownership.
        if (owned) return;
        // The event may be old by the time it is read, and another program may own the clipboard
        // by now. Asking the server makes sure that it is really empty before anything is
        // reported.
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c(), xcb_get_selection_owner(c(), clipboard), nullptr));
        if (owner && owner->owner == XCB_NONE) abandoned_pending = owner_since_ms;
    }

    // Milliseconds until the first stalled transfer is given up; -1 with none in progress.
    int until_a_transfer_expires() const {
        if (transfers.empty()) return -1;
        auto last = std::ranges::min(transfers | std::views::transform(&Transfer::last_activity));
        auto left = std::chrono::ceil<std::chrono::milliseconds>(last + kTransferIdle - Steady::now()).count();
        return static_cast<int>(
            std::clamp<std::int64_t>(left + 1, 1, std::chrono::milliseconds(kTransferIdle).count() + 1));
    }

    // Handles what has already arrived without waiting, then drops stalled transfers. run comes
    // here at least about once a second while idle, so a requestor that stops reading is dropped
    // roughly 30 to 31 seconds after its last piece.
    void drain() {
        while (EventPtr event{xcb_poll_for_event(c())}) dispatch(event.get());
        auto now = Steady::now();
        transfers.remove_if([&](const Transfer& t) { return now - t.last_activity > kTransferIdle; });
    }

    // The first event `wanted` accepts before the deadline; everything else is dispatched.
    EventPtr wait_for(Steady::time_point deadline, const std::function<bool(const xcb_generic_event_t*)>& wanted) {
        for (;;) {
            // xcb may have read events from the socket into its own queue already, and poll on the
            // descriptor would not see those. The queue must be empty before sleeping.
            while (EventPtr event{xcb_poll_for_event(c())}) {
                if (wanted(event.get())) return event;
                dispatch(event.get());
            }
            if (xcb_connection_has_error(c()) != 0) return nullptr;
            // Whole milliseconds, rounded down: with 2.7 ms left this is 2 and the poll below
            // waits up to 3. Less than 1 ms counts as expired.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
            if (left <= 0) return nullptr;
            pollfd descriptor{xcb_get_file_descriptor(c()), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(left) + 1);
        }
    }

    // A server time for SetSelectionOwner, from a property change on our own window.
    xcb_timestamp_t server_time() {
        // Appending zero bytes leaves the property as it is, yet the server still sends a
        // PropertyNotify, and that event carries its current time.
        xcb_change_property(c(), XCB_PROP_MODE_APPEND, window, stamp_property, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c());
        // Other events are dispatched during this wait, so requestors are still served, and
        // `owned`, `offer` and `changes` may differ afterwards.
        EventPtr event = wait_for(Steady::now() + kTimestampWait, [&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return notify->window == window && notify->atom == stamp_property;
        });
        if (!event) return XCB_CURRENT_TIME;
        return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
    }

    static const Target* find(const std::vector<Target>& from, xcb_atom_t atom) {
        auto found = std::ranges::find(from, atom, &Target::atom);
        return found == from.end() ? nullptr : &*found;
    }

    // `units` counts elements of `format` bits, not bytes: three atoms at format 32 are 3 units.
    // The data must fit one request, which callers ensure for clipboard data by keeping to
    // `piece`.
    void put(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::uint8_t format, std::size_t units,
             const void* data) {
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, requestor, property, type, format,
                            static_cast<std::uint32_t>(units), data);
    }

    // Writes one target into the requestor's property; false when it is not offered.
    bool convert(const std::vector<Target>& from, xcb_timestamp_t since, xcb_window_t requestor, xcb_atom_t target,
                 xcb_atom_t property) {
        if (target == targets) {
            std::vector<xcb_atom_t> atoms{targets, timestamp, multiple};
            for (const Target& t : from) atoms.push_back(t.atom);
            put(requestor, property, XCB_ATOM_ATOM, 32, atoms.size(), atoms.data());
            return true;
        }
        if (target == timestamp) {
            put(requestor, property, XCB_ATOM_INTEGER, 32, 1, &since);
            return true;
        }
        const Target* offered = find(from, target);
        if (offered == nullptr) return false;
        const Bytes& data = *offered->data;
        if (data.size() <= piece) {
            put(requestor, property, target, 8, data.size(), data.data());
            return true;
        }
        // Too large for one request: announce the size, then send pieces as they are taken.
        std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c(), requestor, XCB_CW_EVENT_MASK, &events);
        auto size = static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), UINT32_MAX));
        put(requestor, property, incr, 32, 1, &size);
        transfers.push_back({requestor, property, target, offered->data, 0, Steady::now()});
        return true;
    }

    void next_piece(xcb_window_t requestor, xcb_atom_t property) {
        auto transfer = std::ranges::find_if(
            transfers, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
        // Deletions of properties that belong to no transfer end here.
        if (transfer == transfers.end()) return;
        // With a piece of 262144, 600000 bytes go out as 262144, 262144 and 75712. The deletion
        // after that gives length 0, the empty piece that marks the end.
        std::size_t length = std::min(piece, transfer->data->size() - transfer->offset);
        put(requestor, property, transfer->type, 8, length, transfer->data->data() + transfer->offset);
        transfer->offset += length;
        transfer->last_activity = Steady::now();
        // The empty piece ends the transfer.
        if (length == 0) {
            transfers.erase(transfer);
            // The event mask belongs to the window, not to one property, so it must stay while the
            // same requestor has another transfer running.
            bool more = std::ranges::any_of(transfers, [&](const Transfer& t) { return t.requestor == requestor; });
            if (!more) {
                std::uint32_t none = 0;
                xcb_change_window_attributes(c(), requestor, XCB_CW_EVENT_MASK, &none);
            }
        }
        // Without a flush the piece could sit in xcb's buffer while the thread sleeps in poll, and
        // the requestor would wait for it.
        xcb_flush(c());
    }

    void serve(const xcb_selection_request_event_t* request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = XCB_NONE;
        // Obsolete clients name no property: the target's name serves.
        xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
        bool from_primary = request->selection == primary;
        bool held = from_primary ? primary_owned : owned && request->selection == clipboard;
        const std::vector<Target>& from = from_primary ? primary_offer : offer;
        xcb_timestamp_t since = from_primary ? primary_since : owned_since;
        bool current =
            held && (request->time == XCB_CURRENT_TIME || since == XCB_CURRENT_TIME || request->time >= since);
        if (current) {
            if (request->target == multiple) {
                if (request->property != XCB_NONE &&
                    convert_multiple(from, since, request->requestor, request->property))
                    notify.property = property;
            } else if (convert(from, since, request->requestor, request->target, property)) {
                notify.property = property;
            }
        }
        xcb_send_event(c(), 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(c());
    }

    // MULTIPLE: the property lists (target, property) pairs; a pair that fails gets None.
    bool convert_multiple(const std::vector<Target>& from, xcb_timestamp_t since, xcb_window_t requestor,
                          xcb_atom_t property) {
        WindowProperty pairs = read_property(c(), requestor, property, atom_pair, 4096);
        if (!pairs.ok || pairs.value.size() % 8 != 0) return false;
        std::vector<xcb_atom_t> atoms(pairs.value.size() / 4);
        std::memcpy(atoms.data(), pairs.value.data(), pairs.value.size());
        for (std::size_t i = 0; i + 1 < atoms.size(); i += 2) {
            bool done = atoms[i] != multiple && atoms[i + 1] != XCB_NONE &&
                        convert(from, since, requestor, atoms[i], atoms[i + 1]);
            if (!done) atoms[i + 1] = XCB_NONE;
        }
        put(requestor, property, atom_pair, 32, atoms.size(), atoms.data());
        return true;
    }

    // Takes the clipboard with `offered`; the change count once the server has counted it.
    Result<std::int64_t> write(std::vector<mime::OfferedTarget> offered) {
        drain();
        if (xcb_connection_has_error(c()) != 0) return fail(texts::kCannotConnect);
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const mime::OfferedTarget& t : offered)
            cookies.push_back(xcb_intern_atom(c(), 0, static_cast<std::uint16_t>(t.target.size()), t.target.data()));
        std::vector<Target> next;
        for (std::size_t i = 0; i < offered.size(); ++i) {
            XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c(), cookies[i], nullptr));
            if (!reply) return fail(texts::kCannotConnect);
            next.push_back({reply->atom, std::move(offered[i].data)});
        }

        xcb_timestamp_t time = server_time();
        offer = std::move(next);
        owned = true;
        owned_since = time;
        xcb_set_selection_owner(c(), window, clipboard, time);
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c(), xcb_get_selection_owner(c(), clipboard), nullptr));
        if (!owner || owner->owner != window) {
            owned = false;
            offer.clear();
            return fail(texts::kClipboardTaken);
        }
        // XFixes reports this change before the reply above: count it now.
        drain();
        return changes;
    }

    // PRIMARY with what the clipboard holds from the last write.
    Result<> share_with_primary() {
        drain();
        if (!owned) return fail(texts::kClipboardTaken);
        xcb_timestamp_t time = server_time();
        primary_offer = offer;
        primary_owned = true;
        primary_since = time;
        xcb_set_selection_owner(c(), window, primary, time);
        XcbPtr<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c(), xcb_get_selection_owner(c(), primary), nullptr));
        if (!owner || owner->owner != window) {
            primary_owned = false;
            primary_offer.clear();
            return fail(texts::kClipboardTaken);
        }
        return {};
    }

    // What the main thread asks of the owner's thread.
    using Answer = mime::OwnerAnswer;
    using Command = mime::OwnerCommand;

    void answer(Command& command) {
        Answer out = mime::carry_out(*this, command);
        drain();
        out.count = changes;
        out.owns = owned;
        out.transfers = transfers.size();
        (void)command.reply.try_send(std::move(out));
    }

    // The thread: serves requestors as they come, runs the main thread's commands, and tells
    // it of an owner that left the clipboard empty.
    void run(std::stop_token stop, const Channel<Command>::Receiver& commands, int woken,
             const Channel<std::int64_t>::Sender& abandoned_out, int wake_main) {
        while (!stop.stop_requested()) {
            while (auto command = commands.try_receive()) answer(*command);
            drain();
            if (abandoned_pending) {
                (void)abandoned_out.try_send(*abandoned_pending);
                abandoned_pending.reset();
                std::uint64_t one = 1;
                (void)!::write(wake_main, &one, sizeof one);
            }
            if (xcb_connection_has_error(c()) != 0) {
                // Nothing more to serve; commands are still answered (with the error).
                pollfd wake{woken, POLLIN, 0};
                ::poll(&wake, 1, -1);
            } else {
                // Idle, nothing but the X server or a command can bring work: no time limit.
                pollfd fds[2] = {{xcb_get_file_descriptor(c()), POLLIN, 0}, {woken, POLLIN, 0}};
                ::poll(fds, 2, until_a_transfer_expires());
            }
            std::uint64_t count = 0;
            (void)!::read(woken, &count, sizeof count);
        }
    }
};

// Does all setup on the caller's thread; the owner's thread starts with the constructor call at
// the very end, so an early return has no thread to stop.
Result<std::unique_ptr<X11ClipboardWriter>> X11ClipboardWriter::open(Clock& clock, std::string_view display) {
    auto impl = std::make_unique<Impl>(clock, display);
    if (!impl->connection.ok()) return fail(texts::kCannotConnect);
    xcb_connection_t* c = impl->c();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes == nullptr || xfixes->present == 0) return fail(texts::kNoXFixes);
    impl->xfixes_first_event = xfixes->first_event;
    // XFixes expects a client to negotiate the version before it makes other XFixes requests.
    XcbPtr<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version) return fail(texts::kNoXFixes);

    impl->window = xcb_generate_id(c);
    // server_time depends on this mask: without it the stamp property's change would not be
    // reported.
    std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // An input-only window that is never mapped: it exists to own the selection and to carry the
    // stamp property.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, impl->window, impl->connection.root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    impl->clipboard = impl->connection.intern("CLIPBOARD");
    impl->targets = impl->connection.intern("TARGETS");
    impl->timestamp = impl->connection.intern("TIMESTAMP");
    impl->multiple = impl->connection.intern("MULTIPLE");
    impl->incr = impl->connection.intern("INCR");
    impl->atom_pair = impl->connection.intern("ATOM_PAIR");
    impl->stamp_property = impl->connection.intern("QUILLSTACK_TIMESTAMP");
    // The limit comes in 4-byte units, and 1024 bytes are kept back for the request's own header.
    // A limit of 65535 units is 262140 bytes and gives a piece of 261116; larger limits stop at
    // kPieceLimit.
    std::size_t max_request = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
    if (max_request > 4096) impl->piece = std::min(kPieceLimit, max_request - 1024);
    // The first kind reports new owners; the other two report an owner that vanished and lead to
    // abandoned_pending.
    xcb_xfixes_select_selection_input(c, impl->window, impl->clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Whoever owns the clipboard now took it before this process could see: from now on.
    impl->owner_since_ms = clock.now_ms();
    xcb_flush(c);
    // The requests above that have no reply cannot fail on the spot, so a connection lost on the
    // way is noticed here.
    if (xcb_connection_has_error(c) != 0 || impl->clipboard == XCB_NONE) return fail(texts::kCannotConnect);
    return std::unique_ptr<X11ClipboardWriter>(new X11ClipboardWriter(std::move(impl)));
}

X11ClipboardWriter::X11ClipboardWriter(std::unique_ptr<Impl> impl)
    : ServedClipboardWriter(Error(texts::kOwnerSilent),
                            [owner = impl.get()](std::stop_token stop, const Channel<Impl::Command>::Receiver& commands,
                                                 int woken, const Channel<std::int64_t>::Sender& abandoned,
                                                 int wake_main) { owner->run(stop, commands, woken, abandoned, wake_main); }),
      impl_(std::move(impl)) {}

X11ClipboardWriter::~X11ClipboardWriter() {
    // The thread goes before the state it serves.
    stop_serving();
}

std::size_t X11ClipboardWriter::transfers_in_progress() const { return ask({}).transfers; }

}  // namespace quill::platform::x11
