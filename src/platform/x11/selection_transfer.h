#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clipboard_reader.h"
#include "platform/x11/xcb_handles.h"

namespace quill::platform::x11 {

// Atom names both ways, asked of the server once.
class AtomCache {
public:
    explicit AtomCache(xcb_connection_t* connection) : connection_(connection) {}

    xcb_atom_t intern(const std::string& name);
    // Names of many atoms at once; an atom the server does not know is left out.
    void learn_names(const std::vector<xcb_atom_t>& wanted);
    // Empty when the atom's name is not known (learn_names first).
    const std::string* name(xcb_atom_t atom) const;

private:
    xcb_connection_t* connection_;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
    std::unordered_map<xcb_atom_t, std::string> names_;
};

// The requestor's half of the ICCCM selection transfer: ConvertSelection into a property of
// our window, the answer read back in pieces, INCR transfers, and properties that late or
// abandoned transfers write to, which are retired and drained rather than read.
class SelectionRequestor {
public:
    // Events the transfer does not want go to `other_events` as they are met.
    SelectionRequestor(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t selection, AtomCache& atoms,
                       ClipboardTimeouts timeouts, std::function<void(const xcb_generic_event_t*)> other_events);

    bool broken() const { return xcb_connection_has_error(connection_) != 0; }

    // The selection's data as `target`; TooLarge once more than `limit` bytes would come.
    ClipboardRead convert(xcb_atom_t target, std::optional<std::size_t> limit);

    // Hands every waiting event to the transfer's own handling or to `other_events`.
    void drain();

private:
    using Clock = std::chrono::steady_clock;

    void dispatch(const xcb_generic_event_t* event);
    EventPtr wait_for(Clock::time_point deadline, const std::function<bool(const xcb_generic_event_t*)>& wanted);
    XcbPtr<xcb_get_property_reply_t> get_property(bool remove, std::uint32_t offset, std::uint32_t length);
    ClipboardRead read_property(std::optional<std::size_t> limit);
    ClipboardRead read_incremental(std::optional<std::size_t> limit, std::size_t announced);
    void retire_property();

    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_atom_t selection_;
    AtomCache& atoms_;
    ClipboardTimeouts timeouts_;
    std::function<void(const xcb_generic_event_t*)> other_events_;
    xcb_atom_t incr_ = XCB_NONE;
    xcb_atom_t property_ = XCB_NONE;
    int property_serial_ = 0;
    std::vector<xcb_atom_t> retired_;
};

}  // namespace quill::platform::x11
