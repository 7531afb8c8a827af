/*
 * Keeps a live list of the compositor's windows and answers the application's questions about
 * them. open() connects, binds one of three listing protocols and waits for the windows that
 * exist; from then on the protocol's handlers write into an entry's pending half, and a `done`
 * copies that to the current half which the queries read. Queries first run a roundtrip through
 * catch_up(), so entries can appear, change or vanish during any of them. libwayland holds the
 * entries' addresses as listener data, which is why they live in a std::list and must not move.
 * The two classes at the end turn toplevels into the application's own window and front-app types.
 */
#include "platform/wayland/toplevels.h"

#include <unistd.h>
#include <wayland-client.h>

#include <span>

#include "core/ascii.h"
#include "ext-foreign-toplevel-list-v1-client-protocol.h"
#include "platform/wayland/toplevel_list.h"
#include "platform/wayland/wayland_display.h"
#include "platform/xdg/autostart.h"
#include "platform/wayland/wayland_texts.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace quill::platform::wayland {
namespace {

constexpr TextPair kCannotActivate{"The compositor does not let Quillstack bring windows to the front.",
                                   "Композитор не дає Quillstack виводити вікна на передній план."};
constexpr TextPair kWindowGone{"The window is gone.", "Вікна вже немає."};

// The process id tells the rest of the application its own windows (the panel still in front, the
// settings window) from the user's. KWin names each window's process; the wlr and ext lists name
// none, so there our own windows are known by their app_id: the desktop-entry id as a Wayland
// window, the WM_CLASS as an Xwayland one.
std::int64_t pid_of(const Toplevel& window) {
    // A process id from the compositor wins over the name check, and 0 means unknown both coming
    // in and going out. With pid 0, an app_id of "QuillStack" yields our own process id, while
    // "editor" yields 0.
    if (window.pid != 0) return window.pid;
    const std::string& app_id = window.app_id;
    bool ours = ascii::equal_nocase(app_id, xdg::kDesktopId) || ascii::equal_nocase(app_id, "quillstack");
    return ours ? static_cast<std::int64_t>(::getpid()) : 0;
}

}  // namespace

// The windows' objects go first, while the protocol that knows how to destroy them still exists,
// and the display goes last because it is declared first. When open() finds no list to bind,
// protocol is null here, and the loop doesn't touch it because entries is empty.
ToplevelTracker::Impl::~Impl() {
    for (ToplevelEntry& entry : entries) protocol->destroy_window(entry.proxy);
    protocol.reset();
}

// The returned reference stays good until remove(), since a std::list never moves its elements;
// the protocols pass its address to libwayland.
ToplevelEntry& ToplevelTracker::Impl::add(wl_proxy* proxy) {
    ToplevelEntry& entry = entries.emplace_back();
    entry.owner = this;
    entry.proxy = proxy;
    // Both halves need the id because done() copies pending over current whole. Ids count up from
    // 1 and aren't reused: if window 1 closes, the next one is 2, so a stored id can't come to
    // mean another window.
    entry.current.id = entry.pending.id = next_id++;
    return entry;
}

// Matches by address, not by id, and frees the entry, so a caller must not touch it afterwards.
void ToplevelTracker::Impl::remove(ToplevelEntry* entry) {
    protocol->destroy_window(entry->proxy);
    entries.remove_if([&](const ToplevelEntry& e) { return &e == entry; });
}

// Finds entries that are not listed yet as well. The pointer holds only until events are next
// dispatched, as a `closed` may free the entry.
ToplevelEntry* ToplevelTracker::Impl::find(std::uint64_t id) {
    for (ToplevelEntry& entry : entries)
        if (entry.current.id == id) return &entry;
    return nullptr;
}

namespace {

// Title, app_id and state are pending until a `done`; the first one lists the window.
void done(ToplevelEntry& entry) {
    // A copy, not a move: the compositor sends just what changed, so pending must keep the rest.
    // If a later round brings a new title alone, the app_id from the first round is still there to
    // be copied.
    entry.current = entry.pending;
    entry.listed = true;
}

// The wlr binding. manager_ doubles as the sign that the list is still running: `finished` sets it
// to null, after which activation is neither reported nor requested.
class WlrToplevels final : public ToplevelProtocol {
public:
    WlrToplevels(ToplevelTracker::Impl& list, zwlr_foreign_toplevel_manager_v1* manager)
        : list_(list), manager_(manager) {
        // Static because libwayland keeps the pointer to the listener instead of copying it.
        static const zwlr_foreign_toplevel_manager_v1_listener listener{toplevel, finished};
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &listener, this);
    }
    ~WlrToplevels() override {
        // After `finished` the manager is already destroyed, so there is nothing to stop.
        if (manager_ == nullptr) return;
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    }
    bool knows_activation() const override { return manager_ != nullptr; }
    void destroy_window(wl_proxy* window) override {
        zwlr_foreign_toplevel_handle_v1_destroy(reinterpret_cast<zwlr_foreign_toplevel_handle_v1*>(window));
    }
    bool activate(wl_proxy* window, wl_seat* seat) override {
        // The activate request must name a seat, so without one it can't be sent. Returning true
        // means the request is queued, not that the window came forward; the caller flushes it.
        if (manager_ == nullptr || seat == nullptr) return false;
        zwlr_foreign_toplevel_handle_v1_activate(reinterpret_cast<zwlr_foreign_toplevel_handle_v1*>(window), seat);
        return true;
    }

private:
    static ToplevelEntry& entry(void* data) { return *static_cast<ToplevelEntry*>(data); }
    static void title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        entry(data).pending.title = title;
    }
    static void app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
        entry(data).pending.app_id = app_id;
    }
    // Serves both output events, enter and leave. Events of no interest still need a handler,
    // since libwayland aborts on a null one.
    static void output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        // The array's size is in bytes: 8 bytes hold two states.
        std::span<const std::uint32_t> values(static_cast<const std::uint32_t*>(states->data),
                                              states->size / sizeof(std::uint32_t));
        // Each event carries the full set of states, so a set without the activated one clears the
        // flag.
        bool activated = false;
        for (std::uint32_t value : values)
            if (value == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
        entry(data).pending.activated = activated;
    }
    static void handle_done(void* data, zwlr_foreign_toplevel_handle_v1*) { done(entry(data)); }
    // The entry is freed inside remove(), so nothing may use `data` after this call.
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1*) { entry(data).owner->remove(&entry(data)); }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* proxy) {
        // The handlers must stand in the protocol's event order, as libwayland calls them by
        // position.
        static const zwlr_foreign_toplevel_handle_v1_listener listener{title, app_id,      output, output,
                                                                       state, handle_done, closed, parent};
        // The listener is attached within this handler, before the new window's own events are
        // dispatched, so none of them is missed.
        ToplevelEntry& added = static_cast<WlrToplevels*>(data)->list_.add(reinterpret_cast<wl_proxy*>(proxy));
        zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &listener, &added);
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
        // Cleared so that the destructor doesn't destroy the manager a second time. Windows
        // already in the list stay there until they close.
        static_cast<WlrToplevels*>(data)->manager_ = nullptr;
    }

    ToplevelTracker::Impl& list_;
    zwlr_foreign_toplevel_manager_v1* manager_;
};

// No state: the ext list names windows but never the one in front.
class ExtToplevels final : public ToplevelProtocol {
public:
    ExtToplevels(ToplevelTracker::Impl& list, ext_foreign_toplevel_list_v1* manager) : list_(list), manager_(manager) {
        static const ext_foreign_toplevel_list_v1_listener listener{toplevel, finished};
        ext_foreign_toplevel_list_v1_add_listener(manager_, &listener, this);
    }
    ~ExtToplevels() override {
        if (manager_ == nullptr) return;
        // Stop asks for no further windows, then destroy ends the binding; after `finished`
        // neither is needed.
        ext_foreign_toplevel_list_v1_stop(manager_);
        ext_foreign_toplevel_list_v1_destroy(manager_);
    }
    bool knows_activation() const override { return false; }
    void destroy_window(wl_proxy* window) override {
        ext_foreign_toplevel_handle_v1_destroy(reinterpret_cast<ext_foreign_toplevel_handle_v1*>(window));
    }
    // The protocol has no such request; ToplevelTracker::activate turns this false into
    // kCannotActivate.
    bool activate(wl_proxy*, wl_seat*) override { return false; }

private:
    static ToplevelEntry& entry(void* data) { return *static_cast<ToplevelEntry*>(data); }
    static void title(void* data, ext_foreign_toplevel_handle_v1*, const char* title) {
        entry(data).pending.title = title;
    }
    static void app_id(void* data, ext_foreign_toplevel_handle_v1*, const char* app_id) {
        entry(data).pending.app_id = app_id;
    }
    static void identifier(void*, ext_foreign_toplevel_handle_v1*, const char*) {}
    static void handle_done(void* data, ext_foreign_toplevel_handle_v1*) { done(entry(data)); }
    static void closed(void* data, ext_foreign_toplevel_handle_v1*) { entry(data).owner->remove(&entry(data)); }

    static void toplevel(void* data, ext_foreign_toplevel_list_v1*, ext_foreign_toplevel_handle_v1* proxy) {
        // The event order differs from the wlr protocol's: closed and done come first here.
        static const ext_foreign_toplevel_handle_v1_listener listener{closed, handle_done, title, app_id, identifier};
        ToplevelEntry& added = static_cast<ExtToplevels*>(data)->list_.add(reinterpret_cast<wl_proxy*>(proxy));
        ext_foreign_toplevel_handle_v1_add_listener(proxy, &listener, &added);
    }
    static void finished(void* data, ext_foreign_toplevel_list_v1* list) {
        ext_foreign_toplevel_list_v1_destroy(list);
        static_cast<ExtToplevels*>(data)->manager_ = nullptr;
    }

    ToplevelTracker::Impl& list_;
    ext_foreign_toplevel_list_v1* manager_;
};

}  // namespace

std::unique_ptr<ToplevelProtocol> listen_wlr_toplevels(ToplevelTracker::Impl& list, wl_proxy* manager) {
    return std::make_unique<WlrToplevels>(list, reinterpret_cast<zwlr_foreign_toplevel_manager_v1*>(manager));
}

std::unique_ptr<ToplevelProtocol> listen_ext_toplevels(ToplevelTracker::Impl& list, wl_proxy* manager) {
    return std::make_unique<ExtToplevels>(list, reinterpret_cast<ext_foreign_toplevel_list_v1*>(manager));
}

// Takes the first binding the display offers. Those not taken stay with the display, which
// destroys them.
Result<std::unique_ptr<ToplevelTracker>> ToplevelTracker::open() {
    auto display = Display::connect();
    if (!display) return fail(display.error());
    auto impl = std::make_unique<Impl>();
    impl->display = std::move(*display);
    // The lists that tell the window in front come first; KWin offers its own instead of wlr's.
    if (wl_proxy* wlr = impl->display->take_wlr_toplevels()) {
        // The protocol keeps a reference to *impl. Moving the unique_ptr later leaves the object
        // where it is, so the reference holds.
        impl->protocol = listen_wlr_toplevels(*impl, wlr);
    } else if (wl_proxy* plasma = impl->display->take_plasma_windows()) {
        impl->protocol = listen_plasma_windows(*impl, plasma);
    } else if (wl_proxy* ext = impl->display->take_ext_toplevels()) {
        impl->protocol = listen_ext_toplevels(*impl, ext);
    } else {
        return fail(TextPair{"The Wayland compositor does not list its windows.",
                             "Композитор Wayland не перелічує своїх вікон."});
    }
    // The windows that exist now, each with everything first known of it. KWin names its windows
    // in answer to the first round and their objects, asked for then, bring their state in the second.
    for (int round = 0; round < 2; ++round)
        if (!impl->display->roundtrip()) return fail(texts::kCannotConnect);
    return std::unique_ptr<ToplevelTracker>(new ToplevelTracker(std::move(impl)));
}

ToplevelTracker::ToplevelTracker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ToplevelTracker::~ToplevelTracker() = default;

bool ToplevelTracker::knows_activation() const { return impl_->protocol->knows_activation(); }

void ToplevelTracker::catch_up() {
    // On a broken connection the entries stay as last heard, and the queries answer from them.
    if (impl_->display->broken() || !impl_->display->roundtrip()) return;
    // A window KWin named in that round brings its state in the next.
    for (const ToplevelEntry& entry : impl_->entries)
        if (!entry.listed) {
            // The roundtrip can add and remove entries, which may invalidate the loop's iterator,
            // so the function must return and not go on looping. One extra round is the limit,
            // even if another window shows up in it.
            impl_->display->roundtrip();
            return;
        }
}

std::optional<Toplevel> ToplevelTracker::activated() {
    catch_up();
    // Asked after catch_up(), because `finished` may arrive in that very roundtrip and end the
    // knowledge of activation.
    if (!impl_->protocol->knows_activation()) return std::nullopt;
    for (const ToplevelEntry& entry : impl_->entries)
        if (entry.listed && entry.current.activated) return entry.current;
    return std::nullopt;
}

bool ToplevelTracker::exists(std::uint64_t id) {
    catch_up();
    // True as soon as the window is announced, even before windows() would list it.
    return impl_->find(id) != nullptr;
}

std::vector<Toplevel> ToplevelTracker::windows() {
    catch_up();
    std::vector<Toplevel> listed;
    for (const ToplevelEntry& entry : impl_->entries)
        if (entry.listed) listed.push_back(entry.current);
    return listed;
}

Result<> ToplevelTracker::activate(std::uint64_t id) {
    catch_up();
    // Looked up after catch_up() and used before any more events are dispatched, so the pointer
    // can't go stale in between.
    ToplevelEntry* entry = impl_->find(id);
    if (entry == nullptr) return fail(kWindowGone);
    if (!impl_->protocol->activate(entry->proxy, impl_->display->seat())) return fail(kCannotActivate);
    // A flush also fails when the socket is merely full; the request then stays queued, so only a
    // broken connection counts as lost. Success doesn't wait for the compositor to act.
    if (wl_display_flush(impl_->display->get()) < 0 && impl_->display->broken()) return fail(texts::kConnectionLost);
    return {};
}

bool ToplevelTracker::broken() const { return impl_->display->broken(); }

WaylandWindowTracker::WaylandWindowTracker(std::unique_ptr<ToplevelTracker> tracker) : tracker_(std::move(tracker)) {}

std::optional<FrontApp> WaylandWindowTracker::front_app() {
    std::optional<Toplevel> front = tracker_->activated();
    if (!front) return std::nullopt;
    FrontApp app;
    app.pid = pid_of(*front);
    // Without an app_id there is nothing to look up, so the result carries the process id alone.
    if (front->app_id.empty()) return app;
    std::optional<xdg::DesktopApp> entry = entries_.find(front->app_id, front->app_id);
    // The app_id stands in for whatever the desktop entry lacks. With no entry,
    // "org.example.Editor" becomes both id and name; an entry with an empty name still gives its
    // id.
    app.app_id = entry ? entry->id : front->app_id;
    app.name = entry && !entry->name.empty() ? entry->name : front->app_id;
    return app;
}

// own_windows may be null; the methods that use it check for that.
WaylandWindowSystem::WaylandWindowSystem(std::unique_ptr<ToplevelTracker> tracker,
                                         std::unique_ptr<WindowSystem> own_windows)
    : tracker_(std::move(tracker)), own_windows_(std::move(own_windows)) {}

std::optional<AppWindow> WaylandWindowSystem::active_window() {
    std::optional<Toplevel> front = tracker_->activated();
    if (!front) return std::nullopt;
    return AppWindow{front->id, pid_of(*front), front->app_id, front->app_id};
}

bool WaylandWindowSystem::is_alive(const AppWindow& window) { return tracker_->exists(window.window); }

Result<> WaylandWindowSystem::activate(const AppWindow& window) { return tracker_->activate(window.window); }

// A Wayland compositor always composites.
bool WaylandWindowSystem::compositing() { return own_windows_ ? own_windows_->compositing() : true; }

// Here `window` belongs to own_windows, not to the tracker's ids. Without own_windows the call
// does nothing.
void WaylandWindowSystem::keep_off_taskbar(std::uint64_t window) {
    if (own_windows_) own_windows_->keep_off_taskbar(window);
}

}  // namespace quill::platform::wayland
