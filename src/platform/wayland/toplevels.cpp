#include "platform/wayland/toplevels.h"

#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <list>
#include <span>

#include "core/ascii.h"
#include "ext-foreign-toplevel-list-v1-client-protocol.h"
#include "platform/xdg/autostart.h"
#include "platform/wayland/wayland_display.h"
#include "platform/wayland/wayland_texts.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace quill::platform::wayland {
namespace {

constexpr TextPair kCannotActivate{"The compositor does not let Quillstack bring windows to the front.",
                                   "Композитор не дає Quillstack виводити вікна на передній план."};
constexpr TextPair kWindowGone{"The window is gone.", "Вікна вже немає."};

// The compositor names no process; our own windows are known by their app_id: the desktop-entry
// id as a Wayland window, the WM_CLASS as an Xwayland one. They get this process's id, which is
// how the rest of the application tells its own windows (the panel still in front, the settings
// window) from the user's.
std::int64_t pid_of(const std::string& app_id) {
    bool ours = ascii::equal_nocase(app_id, xdg::kDesktopId) || ascii::equal_nocase(app_id, "quillstack");
    return ours ? static_cast<std::int64_t>(::getpid()) : 0;
}

}  // namespace

struct ToplevelTracker::Impl {
    struct Handle {
        Impl* owner = nullptr;
        void* proxy = nullptr;
        Toplevel current;
        Toplevel pending;  // applied on `done`
    };

    std::unique_ptr<Display> display;
    zwlr_foreign_toplevel_manager_v1* wlr = nullptr;
    ext_foreign_toplevel_list_v1* ext = nullptr;
    std::list<Handle> handles;
    std::uint64_t next_id = 1;

    ~Impl() {
        for (Handle& handle : handles) {
            if (wlr != nullptr) zwlr_foreign_toplevel_handle_v1_destroy(static_cast<zwlr_foreign_toplevel_handle_v1*>(handle.proxy));
            else ext_foreign_toplevel_handle_v1_destroy(static_cast<ext_foreign_toplevel_handle_v1*>(handle.proxy));
        }
        if (wlr != nullptr) {
            zwlr_foreign_toplevel_manager_v1_stop(wlr);
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(wlr));
        }
        if (ext != nullptr) {
            ext_foreign_toplevel_list_v1_stop(ext);
            ext_foreign_toplevel_list_v1_destroy(ext);
        }
    }

    Handle& add(void* proxy) {
        Handle& handle = handles.emplace_back();
        handle.owner = this;
        handle.proxy = proxy;
        handle.current.id = handle.pending.id = next_id++;
        return handle;
    }

    void remove(Handle* handle) {
        handles.remove_if([&](const Handle& h) { return &h == handle; });
    }

    Handle* find(std::uint64_t id) {
        for (Handle& handle : handles)
            if (handle.current.id == id) return &handle;
        return nullptr;
    }

    // wlr: title, app_id and state are pending until `done`.
    static void wlr_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        static_cast<Handle*>(data)->pending.title = title;
    }
    static void wlr_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
        static_cast<Handle*>(data)->pending.app_id = app_id;
    }
    static void wlr_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void wlr_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        std::span<const std::uint32_t> values(static_cast<const std::uint32_t*>(states->data),
                                              states->size / sizeof(std::uint32_t));
        bool activated = false;
        for (std::uint32_t value : values)
            if (value == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
        static_cast<Handle*>(data)->pending.activated = activated;
    }
    static void wlr_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* handle = static_cast<Handle*>(data);
        handle->current = handle->pending;
    }
    static void wlr_closed(void* data, zwlr_foreign_toplevel_handle_v1* proxy) {
        auto* handle = static_cast<Handle*>(data);
        zwlr_foreign_toplevel_handle_v1_destroy(proxy);
        handle->owner->remove(handle);
    }
    static void wlr_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static void wlr_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* proxy) {
        static const zwlr_foreign_toplevel_handle_v1_listener listener{wlr_title, wlr_app_id, wlr_output, wlr_output,
                                                                       wlr_state, wlr_done,   wlr_closed, wlr_parent};
        Handle& handle = static_cast<Impl*>(data)->add(proxy);
        zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &listener, &handle);
    }
    static void wlr_finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto* self = static_cast<Impl*>(data);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
        self->wlr = nullptr;
    }

    static void ext_title(void* data, ext_foreign_toplevel_handle_v1*, const char* title) {
        static_cast<Handle*>(data)->pending.title = title;
    }
    static void ext_app_id(void* data, ext_foreign_toplevel_handle_v1*, const char* app_id) {
        static_cast<Handle*>(data)->pending.app_id = app_id;
    }
    static void ext_identifier(void*, ext_foreign_toplevel_handle_v1*, const char*) {}
    static void ext_done(void* data, ext_foreign_toplevel_handle_v1*) {
        auto* handle = static_cast<Handle*>(data);
        handle->current = handle->pending;
    }
    static void ext_closed(void* data, ext_foreign_toplevel_handle_v1* proxy) {
        auto* handle = static_cast<Handle*>(data);
        ext_foreign_toplevel_handle_v1_destroy(proxy);
        handle->owner->remove(handle);
    }
    static void ext_toplevel(void* data, ext_foreign_toplevel_list_v1*, ext_foreign_toplevel_handle_v1* proxy) {
        static const ext_foreign_toplevel_handle_v1_listener listener{ext_closed, ext_done, ext_title, ext_app_id,
                                                                      ext_identifier};
        Handle& handle = static_cast<Impl*>(data)->add(proxy);
        ext_foreign_toplevel_handle_v1_add_listener(proxy, &listener, &handle);
    }
    static void ext_finished(void* data, ext_foreign_toplevel_list_v1* list) {
        auto* self = static_cast<Impl*>(data);
        ext_foreign_toplevel_list_v1_destroy(list);
        self->ext = nullptr;
    }

    // Everything the compositor said before now has been handled.
    void catch_up() {
        if (!display->broken()) display->roundtrip();
    }
};

Result<std::unique_ptr<ToplevelTracker>> ToplevelTracker::open() {
    auto display = Display::connect();
    if (!display) return fail(display.error());
    auto impl = std::make_unique<Impl>();
    impl->display = std::move(*display);
    if (wl_proxy* wlr = impl->display->take_wlr_toplevels()) {
        static const zwlr_foreign_toplevel_manager_v1_listener listener{Impl::wlr_toplevel, Impl::wlr_finished};
        impl->wlr = reinterpret_cast<zwlr_foreign_toplevel_manager_v1*>(wlr);
        zwlr_foreign_toplevel_manager_v1_add_listener(impl->wlr, &listener, impl.get());
    } else if (wl_proxy* ext = impl->display->take_ext_toplevels()) {
        static const ext_foreign_toplevel_list_v1_listener listener{Impl::ext_toplevel, Impl::ext_finished};
        impl->ext = reinterpret_cast<ext_foreign_toplevel_list_v1*>(ext);
        ext_foreign_toplevel_list_v1_add_listener(impl->ext, &listener, impl.get());
    } else {
        return fail(TextPair{"The Wayland compositor does not list its windows.",
                             "Композитор Wayland не перелічує своїх вікон."});
    }
    // The windows that exist now, each with its first `done`.
    if (!impl->display->roundtrip()) return fail(texts::kCannotConnect);
    return std::unique_ptr<ToplevelTracker>(new ToplevelTracker(std::move(impl)));
}

ToplevelTracker::ToplevelTracker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ToplevelTracker::~ToplevelTracker() = default;

bool ToplevelTracker::knows_activation() const { return impl_->wlr != nullptr; }

std::optional<Toplevel> ToplevelTracker::activated() {
    impl_->catch_up();
    if (impl_->wlr == nullptr) return std::nullopt;
    for (const Impl::Handle& handle : impl_->handles)
        if (handle.current.activated) return handle.current;
    return std::nullopt;
}

bool ToplevelTracker::exists(std::uint64_t id) {
    impl_->catch_up();
    return impl_->find(id) != nullptr;
}

Result<> ToplevelTracker::activate(std::uint64_t id) {
    impl_->catch_up();
    if (impl_->wlr == nullptr || impl_->display->seat() == nullptr) return fail(kCannotActivate);
    Impl::Handle* handle = impl_->find(id);
    if (handle == nullptr) return fail(kWindowGone);
    zwlr_foreign_toplevel_handle_v1_activate(static_cast<zwlr_foreign_toplevel_handle_v1*>(handle->proxy),
                                             impl_->display->seat());
    if (wl_display_flush(impl_->display->get()) < 0 && impl_->display->broken()) return fail(texts::kConnectionLost);
    return {};
}

bool ToplevelTracker::broken() const { return impl_->display->broken(); }

WaylandWindowTracker::WaylandWindowTracker(std::unique_ptr<ToplevelTracker> tracker) : tracker_(std::move(tracker)) {}

std::optional<FrontApp> WaylandWindowTracker::front_app() {
    std::optional<Toplevel> front = tracker_->activated();
    if (!front) return std::nullopt;
    FrontApp app;
    app.pid = pid_of(front->app_id);
    if (front->app_id.empty()) return app;
    std::optional<xdg::DesktopApp> entry = entries_.find(front->app_id, front->app_id);
    app.app_id = entry ? entry->id : front->app_id;
    app.name = entry && !entry->name.empty() ? entry->name : front->app_id;
    return app;
}

WaylandWindowSystem::WaylandWindowSystem(std::unique_ptr<ToplevelTracker> tracker,
                                         std::unique_ptr<WindowSystem> own_windows)
    : tracker_(std::move(tracker)), own_windows_(std::move(own_windows)) {}

std::optional<AppWindow> WaylandWindowSystem::active_window() {
    std::optional<Toplevel> front = tracker_->activated();
    if (!front) return std::nullopt;
    return AppWindow{front->id, pid_of(front->app_id), front->app_id, front->app_id};
}

bool WaylandWindowSystem::is_alive(const AppWindow& window) { return tracker_->exists(window.window); }

Result<> WaylandWindowSystem::activate(const AppWindow& window) { return tracker_->activate(window.window); }

// A Wayland compositor always composites.
bool WaylandWindowSystem::compositing() { return own_windows_ ? own_windows_->compositing() : true; }

void WaylandWindowSystem::keep_off_taskbar(std::uint64_t window) {
    if (own_windows_) own_windows_->keep_off_taskbar(window);
}

}  // namespace quill::platform::wayland
