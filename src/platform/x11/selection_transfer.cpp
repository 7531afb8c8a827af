#include "platform/x11/selection_transfer.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/saturating.h"

namespace quill::platform::x11 {
namespace {

// Longest property piece fetched by one GetProperty, in 32-bit units.
constexpr std::uint32_t kChunkUnits = 256 * 1024;
// Properties of abandoned transfers that are still drained when their owner writes to them.
constexpr std::size_t kRetiredProperties = 16;
// An incremental transfer's buffer is made this large at most before its data comes.
constexpr std::size_t kLargestReservation = std::size_t{256} << 20;
constexpr std::size_t kLargeSlack = std::size_t{1} << 20;

}  // namespace

// Creates the atom if the server lacks it and remembers it in both directions. A failed request
// returns XCB_NONE and is not cached, so the next call asks again.
xcb_atom_t AtomCache::intern(const std::string& name) {
    if (auto found = atoms_.find(name); found != atoms_.end()) return found->second;
    auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data());
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    if (!reply) return XCB_NONE;
    atoms_.emplace(name, reply->atom);
    names_.emplace(reply->atom, name);
    return reply->atom;
}

// Sends all the questions first and collects the answers afterwards, so many unknown atoms cost
// about one round trip. An atom without an answer simply stays unnamed.
void AtomCache::learn_names(const std::vector<xcb_atom_t>& wanted) {
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> cookies;
    for (xcb_atom_t atom : wanted)
        if (atom != XCB_NONE && !names_.contains(atom))
            cookies.emplace_back(atom, xcb_get_atom_name(connection_, atom));
    for (auto& [atom, cookie] : cookies) {
        xcb_generic_error_t* error = nullptr;
        XcbPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection_, cookie, &error));
        std::free(error);
        if (!reply) continue;
        std::string name(xcb_get_atom_name_name(reply.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
        // The name is copied here before the next line moves it away.
        atoms_.emplace(name, atom);
        names_.emplace(atom, std::move(name));
    }
}

// Looks only in the cache: null means that the atom was neither interned nor learned, not that it
// has no name.
const std::string* AtomCache::name(xcb_atom_t atom) const {
    auto found = names_.find(atom);
    return found == names_.end() ? nullptr : &found->second;
}

SelectionRequestor::SelectionRequestor(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t selection,
                                       AtomCache& atoms, ClipboardTimeouts timeouts,
                                       std::function<void(const xcb_generic_event_t*)> other_events)
    : connection_(connection),
      window_(window),
      selection_(selection),
      atoms_(atoms),
      timeouts_(timeouts),
      other_events_(std::move(other_events)),
      incr_(atoms.intern("INCR")),
      property_(atoms.intern("QUILLSTACK_SELECTION")) {}

// A property that a late or abandoned transfer writes to is never read again; the next
// conversion uses a fresh one.
void SelectionRequestor::retire_property() {
    retired_.push_back(property_);
    // Once a seventeenth property is retired the oldest is forgotten, and notices about it go to
    // the other handler instead of being drained.
    if (retired_.size() > kRetiredProperties) retired_.erase(retired_.begin());
    property_ = atoms_.intern("QUILLSTACK_SELECTION_" + std::to_string(++property_serial_));
}

void SelectionRequestor::dispatch(const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        // Let an abandoned incremental sender run to its end instead of hanging.
        auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == window_ && notify->state == XCB_PROPERTY_NEW_VALUE &&
            std::ranges::find(retired_, notify->atom) != retired_.end()) {
            // An INCR sender waits for the deletion before it writes its next piece, so deleting
            // without reading moves it along to its end.
            xcb_delete_property(connection_, window_, notify->atom);
            xcb_flush(connection_);
            return;
        }
    }
    if (other_events_) other_events_(event);
}

void SelectionRequestor::drain() {
    while (EventPtr event{xcb_poll_for_event(connection_)}) dispatch(event.get());
}

// The first event that `wanted` accepts before the deadline; everything else is dispatched.
EventPtr SelectionRequestor::wait_for(Clock::time_point deadline,
                                      const std::function<bool(const xcb_generic_event_t*)>& wanted) {
    for (;;) {
        // Events that arrived along with earlier replies already sit in xcb's own queue, where
        // poll() on the socket cannot see them, so the queue is emptied before sleeping. This also
        // means that a queued event is still accepted after the deadline.
        while (EventPtr event{xcb_poll_for_event(connection_)}) {
            if (wanted(event.get())) return event;
            dispatch(event.get());
        }
        if (broken()) return nullptr;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return nullptr;
        // One round sleeps about a second at most: with 2500 ms left, the rounds last up to 1001,
        // 1001 and 499 ms. The extra millisecond makes up for the rounding down above, and the
        // result of poll() is not needed because the loop looks at the queue and the clock again.
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(left, 1000)) + 1);
    }
}

// Offset and length count 32-bit units, not bytes. With `remove`, the server deletes the property
// only if this read reached its end, that is, if bytes_after is 0.
XcbPtr<xcb_get_property_reply_t> SelectionRequestor::get_property(bool remove, std::uint32_t offset,
                                                                  std::uint32_t length) {
    auto cookie =
        xcb_get_property(connection_, remove ? 1 : 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, length);
    xcb_generic_error_t* error = nullptr;
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, &error));
    std::free(error);
    return reply;
}

ClipboardRead SelectionRequestor::convert(xcb_atom_t target, std::optional<std::size_t> limit) {
    if (broken() || target == XCB_NONE) return {};
    xcb_delete_property(connection_, window_, property_);
    xcb_convert_selection(connection_, window_, selection_, target, property_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    EventPtr answer = wait_for(Clock::now() + timeouts_.answer, [&](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
        auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        return notify->requestor == window_ && notify->selection == selection_ && notify->target == target;
    });
    if (!answer) {
        retire_property();
        return {};
    }
    auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get());
    if (notify->property != property_) return {};  // refused (None), or answered somewhere we did not ask
    return read_property(limit);
}

// The first request already takes the value up to the budget (or a first chunk), so that a
// small answer costs one round trip instead of a probe and a read; of a value longer than
// the budget no more than the budget (rounded up to whole 32-bit units) is fetched.
ClipboardRead SelectionRequestor::read_property(std::optional<std::size_t> limit) {
    std::uint32_t first_units = kChunkUnits;
    if (limit) first_units = static_cast<std::uint32_t>(std::min<std::size_t>(saturating_add(*limit, std::size_t{3}) / 4, kChunkUnits));
    auto first = get_property(false, 0, first_units);
    if (!first || first->type == XCB_NONE) return {};
    if (first->type == incr_) {
        std::uint32_t announced = 0;
        if (xcb_get_property_value_length(first.get()) >= 4)
            std::memcpy(&announced, xcb_get_property_value(first.get()), sizeof announced);
        return read_incremental(limit, announced);
    }
    ClipboardRead result{ClipboardRead::Status::Data, {}};
    auto* reply = first.get();
    XcbPtr<xcb_get_property_reply_t> next;
    for (;;) {
        auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
        auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        // The property may have grown since the first piece.
        if (limit && saturating_add(result.data.size(), saturating_add(length, std::size_t{reply->bytes_after})) > *limit) {
            xcb_delete_property(connection_, window_, property_);
            xcb_flush(connection_);
            return {ClipboardRead::Status::TooLarge, {}};
        }
        result.data.insert(result.data.end(), value, value + length);
        if (reply->bytes_after == 0) break;
        if (length == 0 || result.data.size() % 4 != 0) return {};
        next = get_property(false, static_cast<std::uint32_t>(result.data.size() / 4), kChunkUnits);
        if (!next || next->type == XCB_NONE) return {};
        reply = next.get();
    }
    xcb_delete_property(connection_, window_, property_);
    xcb_flush(connection_);
    return result;
}

// ICCCM INCR: deleting the property asks for the next piece; an empty piece ends it.
ClipboardRead SelectionRequestor::read_incremental(std::optional<std::size_t> limit, std::size_t announced) {
    xcb_delete_property(connection_, window_, property_);
    if (limit && announced > *limit) {
        // Not a byte of it is fetched; the owner's pieces go to a property nobody reads.
        retire_property();
        xcb_flush(connection_);
        return {ClipboardRead::Status::TooLarge, {}};
    }
    xcb_flush(connection_);
    auto end_of_transfer = Clock::now() + timeouts_.transfer;
    ClipboardRead result{ClipboardRead::Status::Data, {}};
    // The size the owner announced, so that a large copy is not held at up to twice its size
    // while its buffer grows; an owner's claim, so within the limit and a sane amount.
    result.data.reserve(std::min({announced, limit.value_or(announced), kLargestReservation}));
    for (;;) {
        auto deadline = std::min(Clock::now() + timeouts_.answer, end_of_transfer);
        EventPtr event = wait_for(deadline, [&](const xcb_generic_event_t* candidate) {
            if ((candidate->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(candidate);
            return notify->window == window_ && notify->atom == property_ && notify->state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!event) {
            retire_property();
            return {};
        }
        auto probe = get_property(false, 0, 0);
        if (!probe || probe->type == XCB_NONE) continue;  // a notice about a piece already taken
        if (probe->type == incr_) {
            xcb_delete_property(connection_, window_, property_);
            xcb_flush(connection_);
            continue;
        }
        std::size_t size = probe->bytes_after;
        if (size == 0) {
            xcb_delete_property(connection_, window_, property_);
            xcb_flush(connection_);
            // Owners may announce less than they send; the copy is kept, not the buffer's slack.
            if (result.data.capacity() - result.data.size() > kLargeSlack) result.data.shrink_to_fit();
            return result;
        }
        if (limit && saturating_add(result.data.size(), size) > *limit) {
            xcb_delete_property(connection_, window_, property_);
            retire_property();
            xcb_flush(connection_);
            return {ClipboardRead::Status::TooLarge, {}};
        }
        auto units = static_cast<std::uint32_t>(
            std::min<std::size_t>((size + 3) / 4, std::numeric_limits<std::uint32_t>::max()));
        auto piece = get_property(true, 0, units);
        if (!piece || piece->type == XCB_NONE || piece->bytes_after != 0) {
            retire_property();
            return {};
        }
        auto length = static_cast<std::size_t>(xcb_get_property_value_length(piece.get()));
        auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(piece.get()));
        result.data.insert(result.data.end(), value, value + length);
        xcb_flush(connection_);
    }
}

}  // namespace quill::platform::x11
