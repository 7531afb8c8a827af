#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"

struct wl_display;
struct wl_proxy;
struct wl_registry;
struct wl_seat;
struct wl_interface;

// A connection to the Wayland compositor with the globals Quillstack uses bound.
namespace quill::platform::wayland {

// ext and wlr data control are the same messages with the same opcodes under two names; code
// that reads or writes the clipboard speaks either through the interfaces the compositor offered.
struct DataControlProtocol {
    const char* manager_name;
    const wl_interface* manager;
    const wl_interface* device;
    const wl_interface* source;
    const wl_interface* offer;
    // The device version from which set_primary_selection exists.
    std::uint32_t primary_since;
};

// What the compositor offers, named by the protocols that are found.
struct Offered {
    bool data_control = false;  // ext or wlr
    bool wlr_toplevels = false;
    bool ext_toplevels = false;
    // KWin's org_kde_plasma_window_management, offered only to programs whose desktop entry asks.
    bool plasma_windows = false;
    bool virtual_keyboard = false;
    bool toplevels() const { return wlr_toplevels || plasma_windows || ext_toplevels; }
};

// Whether a data-control device should speak of the primary selection. Only the writer wants it:
// PRIMARY is never recorded, so the reader leaves it out where the protocol lets it (wlr).
enum class PrimarySelection { Unwanted, Wanted };

class Display {
public:
    // Connects to WAYLAND_DISPLAY and binds what is offered of what Quillstack uses.
    static Result<std::unique_ptr<Display>> connect(PrimarySelection primary = PrimarySelection::Unwanted);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    wl_display* get() const { return display_; }
    int descriptor() const;
    const Offered& offered() const { return offered_; }
    // The first seat, the one the clipboard and the keyboard belong to; null when there is none.
    wl_seat* seat() const { return seat_; }
    // The data-control manager (ext preferred), with the protocol it speaks; null when not offered.
    wl_proxy* data_control() const { return data_control_; }
    const DataControlProtocol& data_control_protocol() const { return *protocol_; }
    wl_proxy* wlr_toplevels() const { return wlr_toplevels_; }
    wl_proxy* ext_toplevels() const { return ext_toplevels_; }
    wl_proxy* plasma_windows() const { return plasma_windows_; }
    wl_proxy* virtual_keyboard() const { return virtual_keyboard_; }
    // Hands the binding of the toplevel list to its tracker, which stops and destroys it.
    wl_proxy* take_wlr_toplevels();
    wl_proxy* take_ext_toplevels();
    wl_proxy* take_plasma_windows();

    // True once the compositor went away or ended the connection with a protocol error.
    bool broken() const;
    // Sends what is queued, waits at most `timeout` for events and dispatches them; false once
    // the connection is broken.
    bool dispatch(std::chrono::milliseconds timeout);
    // The same, also ended by `wake` (a descriptor, -1 for none) becoming readable, which sets
    // `woken`; no timeout waits for either without a limit.
    bool dispatch_or_wake(std::optional<std::chrono::milliseconds> timeout, int wake, bool& woken);
    // Dispatches what already arrived, without waiting.
    bool dispatch_pending() { return dispatch(std::chrono::milliseconds{0}); }
    // Until the compositor has answered everything sent so far; false once the connection is broken.
    bool roundtrip();

private:
    Display() = default;
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void global_remove(void* data, wl_registry* registry, std::uint32_t name);

    PrimarySelection primary_ = PrimarySelection::Unwanted;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_proxy* data_control_ = nullptr;
    const DataControlProtocol* protocol_ = nullptr;
    wl_proxy* wlr_toplevels_ = nullptr;
    wl_proxy* ext_toplevels_ = nullptr;
    wl_proxy* plasma_windows_ = nullptr;
    wl_proxy* virtual_keyboard_ = nullptr;
    Offered offered_;
};

// Whether WAYLAND_DISPLAY names a compositor that accepts a connection, and what it offers
// (nothing when it does not). Asked once per process.
const Offered* wayland_session();

// The data-control messages, for either protocol.
namespace data_control {
wl_proxy* create_source(const DataControlProtocol& protocol, wl_proxy* manager);
wl_proxy* get_device(const DataControlProtocol& protocol, wl_proxy* manager, wl_seat* seat);
void set_selection(wl_proxy* device, wl_proxy* source);
// Whether this device can be given a primary selection.
bool has_primary_selection(const DataControlProtocol& protocol, wl_proxy* device);
void set_primary_selection(wl_proxy* device, wl_proxy* source);
void destroy_device(wl_proxy* device);
void offer_type(wl_proxy* source, const std::string& mime_type);
void destroy_source(wl_proxy* source);
void receive(wl_proxy* offer, const std::string& mime_type, int fd);
void destroy_offer(wl_proxy* offer);

struct DeviceListener {
    void (*data_offer)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*finished)(void* data, wl_proxy* device);
    void (*primary_selection)(void* data, wl_proxy* device, wl_proxy* offer);
};
struct SourceListener {
    void (*send)(void* data, wl_proxy* source, const char* mime_type, std::int32_t fd);
    void (*cancelled)(void* data, wl_proxy* source);
};
struct OfferListener {
    void (*offer)(void* data, wl_proxy* offer, const char* mime_type);
};
void listen(wl_proxy* device, const DeviceListener* listener, void* data);
void listen(wl_proxy* source, const SourceListener* listener, void* data);
void listen(wl_proxy* offer, const OfferListener* listener, void* data);
}  // namespace data_control

}  // namespace quill::platform::wayland
