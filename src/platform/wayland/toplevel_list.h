#pragma once

// The windows a compositor lists, kept the same way whichever protocol tells them: the wlr and ext
// toplevel lists (toplevels.cpp) and KWin's window management (plasma_windows.cpp).
#include <cstdint>
#include <list>
#include <memory>

#include "platform/wayland/toplevels.h"
#include "platform/wayland/wayland_display.h"

struct wl_proxy;
struct wl_seat;

namespace quill::platform::wayland {

struct ToplevelEntry {
    ToplevelTracker::Impl* owner = nullptr;
    wl_proxy* proxy = nullptr;
    Toplevel current;
    Toplevel pending;     // what the compositor has said since it last said it was done
    bool listed = false;  // everything the compositor first knew of the window has arrived
};

// One protocol's binding: it adds entries as windows appear and removes them as they go.
class ToplevelProtocol {
public:
    virtual ~ToplevelProtocol() = default;  // stops the list and destroys the binding
    // Whether the protocol tells which window is in front, and still does (not finished).
    virtual bool knows_activation() const = 0;
    virtual void destroy_window(wl_proxy* window) = 0;
    // Asks the compositor to raise and focus the window; false when the protocol cannot.
    virtual bool activate(wl_proxy* window, wl_seat* seat) = 0;
};

struct ToplevelTracker::Impl {
    std::unique_ptr<Display> display;
    std::unique_ptr<ToplevelProtocol> protocol;
    std::list<ToplevelEntry> entries;
    std::uint64_t next_id = 1;

    ~Impl();
    ToplevelEntry& add(wl_proxy* proxy);
    // Destroys the window's object and forgets it.
    void remove(ToplevelEntry* entry);
    ToplevelEntry* find(std::uint64_t id);
};

// Each takes the manager's binding from the display and listens on it.
std::unique_ptr<ToplevelProtocol> listen_wlr_toplevels(ToplevelTracker::Impl& list, wl_proxy* manager);
std::unique_ptr<ToplevelProtocol> listen_ext_toplevels(ToplevelTracker::Impl& list, wl_proxy* manager);
std::unique_ptr<ToplevelProtocol> listen_plasma_windows(ToplevelTracker::Impl& list, wl_proxy* manager);

}  // namespace quill::platform::wayland
