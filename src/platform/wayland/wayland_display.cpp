/*
 * Owns one connection to the compositor and the globals bound on it. connect() fetches the
 * registry, and global() binds the interfaces of interest as they are announced in a single
 * roundtrip; what was found is then summed up in `offered_`. Users either borrow a binding or take
 * a toplevel one over, and drive events through dispatch, dispatch_or_wake or roundtrip. The
 * data_control functions at the end send requests for both the ext and wlr clipboard protocols
 * through one set of opcodes, which the assertions at the top make possible.
 */
#include "platform/wayland/wayland_display.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

#include "ext-data-control-v1-client-protocol.h"
#include "ext-foreign-toplevel-list-v1-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#include "platform/wayland/wayland_texts.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace quill::platform::wayland {
namespace {

// The two data-control protocols share their messages; the calls below rely on it.
static_assert(EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE == ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE == ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_DESTROY == ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION == ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DESTROY == ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION == ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_OFFER == ZWLR_DATA_CONTROL_SOURCE_V1_OFFER);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_DESTROY == ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_OFFER_V1_RECEIVE == ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE);
static_assert(EXT_DATA_CONTROL_OFFER_V1_DESTROY == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);
// The listeners are structs of function pointers, so equal sizes mean equal numbers of handlers.
// Their order isn't checked by this.
static_assert(sizeof(data_control::DeviceListener) == sizeof(zwlr_data_control_device_v1_listener));
static_assert(sizeof(data_control::DeviceListener) == sizeof(ext_data_control_device_v1_listener));
static_assert(sizeof(data_control::SourceListener) == sizeof(zwlr_data_control_source_v1_listener));
static_assert(sizeof(data_control::OfferListener) == sizeof(zwlr_data_control_offer_v1_listener));

// The table that tells the shared code which protocol it is speaking: the interfaces for new
// objects and the version from which the primary selection exists.
const DataControlProtocol kExt{
    "ext_data_control_manager_v1",         &ext_data_control_manager_v1_interface,
    &ext_data_control_device_v1_interface, &ext_data_control_source_v1_interface,
    &ext_data_control_offer_v1_interface,  EXT_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION_SINCE_VERSION};
const DataControlProtocol kWlr{
    "zwlr_data_control_manager_v1",         &zwlr_data_control_manager_v1_interface,
    &zwlr_data_control_device_v1_interface, &zwlr_data_control_source_v1_interface,
    &zwlr_data_control_offer_v1_interface,  ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION_SINCE_VERSION};

// Works for either protocol, as the opcodes are equal. The flag frees the proxy along with sending
// the request.
void destroy_manager(wl_proxy* manager) {
    wl_proxy_marshal_flags(manager, ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY, nullptr, wl_proxy_get_version(manager),
                           WL_MARSHAL_FLAG_DESTROY);
}

wl_proxy* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
               std::uint32_t wanted) {
    // Binding above the offered version is a protocol error, and above the wanted one would bring
    // events the code doesn't expect. Offered 4 and wanted 3 binds 3; offered 1 and wanted 2 binds
    // 1.
    return static_cast<wl_proxy*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

void Display::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<Display*>(data);
    std::string_view which(interface);
    // The first seat announced is kept; further ones match no branch and are ignored.
    if (which == wl_seat_interface.name && self->seat_ == nullptr) {
        self->seat_ = reinterpret_cast<wl_seat*>(bind(registry, name, &wl_seat_interface, version, 1));
    } else if (which == kExt.manager_name) {
        // ext is the lasting name; it wins over wlr whichever comes first.
        if (self->data_control_ != nullptr) destroy_manager(self->data_control_);
        // Version 1 is enough here, since ext has had the primary selection from its start.
        self->data_control_ = bind(registry, name, kExt.manager, version, 1);
        self->protocol_ = &kExt;
    } else if (which == kWlr.manager_name && self->data_control_ == nullptr) {
        // Version 2 brings the primary selection, for the writer only.
        std::uint32_t wanted = self->primary_ == PrimarySelection::Wanted ? kWlr.primary_since : 1;
        // If the compositor offers just version 1, the binding is made at 1, and
        // has_primary_selection() later answers false.
        self->data_control_ = bind(registry, name, kWlr.manager, version, wanted);
        self->protocol_ = &kWlr;
    } else if (which == zwlr_foreign_toplevel_manager_v1_interface.name && self->wlr_toplevels_ == nullptr) {
        // Version 3 adds the parent event, for which the listener in toplevels.cpp has a handler.
        self->wlr_toplevels_ = bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, version, 3);
    } else if (which == ext_foreign_toplevel_list_v1_interface.name && self->ext_toplevels_ == nullptr) {
        self->ext_toplevels_ = bind(registry, name, &ext_foreign_toplevel_list_v1_interface, version, 1);
    } else if (which == org_kde_plasma_window_management_interface.name && self->plasma_windows_ == nullptr) {
        // 16 is what KWin 5.27 offers and the newest these definitions know.
        self->plasma_windows_ = bind(registry, name, &org_kde_plasma_window_management_interface, version,
                                     static_cast<std::uint32_t>(org_kde_plasma_window_management_interface.version));
    } else if (which == zwp_virtual_keyboard_manager_v1_interface.name && self->virtual_keyboard_ == nullptr) {
        self->virtual_keyboard_ = bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, version, 1);
    }
}

// Nothing is done when a global goes, but the handler must exist because libwayland aborts on a
// null one.
void Display::global_remove(void*, wl_registry*, std::uint32_t) {}

Result<std::unique_ptr<Display>> Display::connect(PrimarySelection primary) {
    // libwayland would print its own complaint about a missing runtime folder.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An absolute WAYLAND_DISPLAY is the socket's full path and needs no runtime folder; a plain
    // name is looked up inside it.
    bool absolute = name != nullptr && name[0] == '/';
    if (!absolute && (runtime == nullptr || *runtime == '\0')) return fail(texts::kCannotConnect);
    std::unique_ptr<Display> display(new Display());
    display->primary_ = primary;
    display->display_ = wl_display_connect(nullptr);
    if (display->display_ == nullptr) return fail(texts::kCannotConnect);
    display->registry_ = wl_display_get_registry(display->display_);
    static const wl_registry_listener listener{global, global_remove};
    // The display's address is the listener's data, so the object must stay in place; moving the
    // unique_ptr around doesn't change it.
    wl_registry_add_listener(display->registry_, &listener, display.get());
    // One roundtrip is enough, since the compositor announces its globals before it answers the
    // sync that follows.
    if (!display->roundtrip()) return fail(texts::kCannotConnect);
    Offered& offered = display->offered_;
    // Worked out after the roundtrip because globals come in any order. Data control and the
    // virtual keyboard count as offered only with a seat, which their objects are created for.
    offered.data_control = display->data_control_ != nullptr && display->seat_ != nullptr;
    offered.wlr_toplevels = display->wlr_toplevels_ != nullptr;
    offered.ext_toplevels = display->ext_toplevels_ != nullptr;
    offered.plasma_windows = display->plasma_windows_ != nullptr;
    offered.virtual_keyboard = display->virtual_keyboard_ != nullptr && display->seat_ != nullptr;
    return display;
}

// Destroys what is still held: bindings that were taken are null by now, and a failed connection
// leaves nothing to do. The flush sends the queued destroy requests, and the disconnect comes last
// because the proxies belong to the display.
Display::~Display() {
    if (display_ == nullptr) return;
    if (data_control_ != nullptr) destroy_manager(data_control_);
    if (wlr_toplevels_ != nullptr) wl_proxy_destroy(wlr_toplevels_);
    if (ext_toplevels_ != nullptr)
        ext_foreign_toplevel_list_v1_destroy(reinterpret_cast<ext_foreign_toplevel_list_v1*>(ext_toplevels_));
    if (plasma_windows_ != nullptr) wl_proxy_destroy(plasma_windows_);
    if (virtual_keyboard_ != nullptr) wl_proxy_destroy(virtual_keyboard_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

// Hands the binding over: the caller must destroy it, and do so before the Display goes. A second
// call returns null, as it does when the compositor never offered the global.
wl_proxy* Display::take_wlr_toplevels() { return std::exchange(wlr_toplevels_, nullptr); }
wl_proxy* Display::take_ext_toplevels() { return std::exchange(ext_toplevels_, nullptr); }
wl_proxy* Display::take_plasma_windows() { return std::exchange(plasma_windows_, nullptr); }

// The descriptor remains libwayland's; it is for polling, not for closing.
int Display::descriptor() const { return wl_display_get_fd(display_); }

// A display error is final, so once this is true it stays true.
bool Display::broken() const { return wl_display_get_error(display_) != 0; }

bool Display::dispatch(std::chrono::milliseconds timeout) {
    bool woken = false;
    // poll() ignores a negative descriptor, so -1 means there is nothing to be woken by.
    return dispatch_or_wake(std::max(timeout, std::chrono::milliseconds{0}), -1, woken);
}

// Waits for compositor events, for `wake` to become readable or for the timeout, then runs the
// handlers. False means the connection failed; a timeout still returns true. Without a timeout it
// waits indefinitely.
bool Display::dispatch_or_wake(std::optional<std::chrono::milliseconds> timeout, int wake, bool& woken) {
    woken = false;
    if (broken()) return false;
    // A read can't be prepared while events are still queued, so those are dispatched until the
    // queue is empty. Otherwise poll() could sleep with events already at hand.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return false;
    // EAGAIN means the socket is full; the rest stays buffered for a later flush. From here on,
    // each way out must either read or cancel, or other readers of this display would wait
    // forever.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return false;
    }
    pollfd descriptors[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake, POLLIN, 0}};
    int limit = -1;
    // poll() takes a negative limit as no limit, so a timeout of -5 ms must become 0. One of
    // 3,000,000,000 ms is cut to INT_MAX instead of overflowing the int.
    if (timeout) limit = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout->count(), 0, INT_MAX));
    int ready = ::poll(descriptors, 2, limit);
    // `wake` is only looked at, not read, so the caller has to drain it or the next call returns
    // at once.
    woken = ready > 0 && (descriptors[1].revents & POLLIN) != 0;
    if (ready > 0 && (descriptors[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        // A hang-up or error also leads here, so that the read itself reports the failure. Reading
        // ends the prepared read even when it fails, so no cancel is needed.
        if (wl_display_read_events(display_) < 0) return false;
    } else {
        // Reached on a timeout, on a wake alone and when a signal interrupts poll().
        wl_display_cancel_read(display_);
    }
    return wl_display_dispatch_pending(display_) >= 0;
}

bool Display::roundtrip() { return !broken() && wl_display_roundtrip(display_) >= 0; }

// Null when there is no Wayland session to reach. The answer is found once, on the first call, and
// kept for the life of the process, so a later change in the compositor or the environment isn't
// noticed.
const Offered* wayland_session() {
    static const std::optional<Offered> session = []() -> std::optional<Offered> {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        // Stricter than connect(), where libwayland falls back to a default socket name if the
        // variable is unset.
        if (name == nullptr || *name == '\0') return std::nullopt;
        auto display = Display::connect();
        if (!display) return std::nullopt;
        // The offer is copied out, since this connection closes when the lambda returns.
        return (*display)->offered();
    }();
    return session ? &*session : nullptr;
}

namespace data_control {

wl_proxy* create_source(const DataControlProtocol& protocol, wl_proxy* manager) {
    // The last null holds the place of the new object's id, which libwayland fills in. The source
    // takes on the manager's version.
    return wl_proxy_marshal_flags(manager, ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE, protocol.source,
                                  wl_proxy_get_version(manager), 0, nullptr);
}

wl_proxy* get_device(const DataControlProtocol& protocol, wl_proxy* manager, wl_seat* seat) {
    // The arguments follow the request's signature: the place of the new id first, then the seat.
    return wl_proxy_marshal_flags(manager, ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE, protocol.device,
                                  wl_proxy_get_version(manager), 0, nullptr, seat);
}

// A null source clears the selection.
void set_selection(wl_proxy* device, wl_proxy* source) {
    wl_proxy_marshal_flags(device, ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr, wl_proxy_get_version(device), 0,
                           source);
}

bool has_primary_selection(const DataControlProtocol& protocol, wl_proxy* device) {
    // The device inherits its version from the manager. For wlr bound at version 1 the test is 1
    // >= 2, so false; ext passes at version 1.
    return wl_proxy_get_version(device) >= protocol.primary_since;
}

// Call only when has_primary_selection() is true: sending a request the bound version lacks is a
// protocol error. A null source clears the selection.
void set_primary_selection(wl_proxy* device, wl_proxy* source) {
    wl_proxy_marshal_flags(device, ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION, nullptr,
                           wl_proxy_get_version(device), 0, source);
}

// The proxy is freed with the request, so the pointer is dead after this call.
void destroy_device(wl_proxy* device) {
    wl_proxy_marshal_flags(device, ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY, nullptr, wl_proxy_get_version(device),
                           WL_MARSHAL_FLAG_DESTROY);
}

// Offer all types before the source goes to a set-selection call; the protocol treats a later
// offer as an error.
void offer_type(wl_proxy* source, const std::string& mime_type) {
    wl_proxy_marshal_flags(source, ZWLR_DATA_CONTROL_SOURCE_V1_OFFER, nullptr, wl_proxy_get_version(source), 0,
                           mime_type.c_str());
}

void destroy_source(wl_proxy* source) {
    wl_proxy_marshal_flags(source, ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY, nullptr, wl_proxy_get_version(source),
                           WL_MARSHAL_FLAG_DESTROY);
}

// libwayland duplicates the descriptor, so the caller still owns `fd` and must close it. When it
// is a pipe's write end, the reader sees no end of data until that copy is closed too.
void receive(wl_proxy* offer, const std::string& mime_type, int fd) {
    wl_proxy_marshal_flags(offer, ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE, nullptr, wl_proxy_get_version(offer), 0,
                           mime_type.c_str(), fd);
}

void destroy_offer(wl_proxy* offer) {
    wl_proxy_marshal_flags(offer, ZWLR_DATA_CONTROL_OFFER_V1_DESTROY, nullptr, wl_proxy_get_version(offer),
                           WL_MARSHAL_FLAG_DESTROY);
}

void listen(wl_proxy* device, const DeviceListener* listener, void* data) {
    // libwayland reads a listener as a plain array of function pointers indexed by event number,
    // hence the cast. DeviceListener must therefore hold nothing else and keep the protocol's
    // event order, and the listener must outlive the proxy.
    wl_proxy_add_listener(device, reinterpret_cast<void (**)(void)>(const_cast<DeviceListener*>(listener)), data);
}
void listen(wl_proxy* source, const SourceListener* listener, void* data) {
    wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<SourceListener*>(listener)), data);
}
void listen(wl_proxy* offer, const OfferListener* listener, void* data) {
    wl_proxy_add_listener(offer, reinterpret_cast<void (**)(void)>(const_cast<OfferListener*>(listener)), data);
}

}  // namespace data_control

}  // namespace quill::platform::wayland
