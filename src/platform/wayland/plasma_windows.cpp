// KWin's own window list, org_kde_plasma_window_management: KWin offers no wlr toplevels and
// grants this only to a program whose installed desktop entry asks for it.
#include <wayland-client.h>

#include "plasma-window-management-client-protocol.h"
#include "platform/wayland/toplevel_list.h"

namespace quill::platform::wayland {
namespace {

class PlasmaWindows final : public ToplevelProtocol {
public:
    PlasmaWindows(ToplevelTracker::Impl& list, org_kde_plasma_window_management* manager)
        : list_(list), manager_(manager), version_(org_kde_plasma_window_management_get_version(manager)) {
        static const org_kde_plasma_window_management_listener listener{
            show_desktop_changed, window, stacking_order_changed, stacking_order_uuid_changed, window_with_uuid};
        org_kde_plasma_window_management_add_listener(manager_, &listener, this);
    }
    // The protocol has no request to leave: the binding is only let go.
    ~PlasmaWindows() override { org_kde_plasma_window_management_destroy(manager_); }

    bool knows_activation() const override { return true; }
    void destroy_window(wl_proxy* window) override {
        auto* plasma = reinterpret_cast<org_kde_plasma_window*>(window);
        if (version_ >= ORG_KDE_PLASMA_WINDOW_DESTROY_SINCE_VERSION) org_kde_plasma_window_destroy(plasma);
        else wl_proxy_destroy(window);
    }
    bool activate(wl_proxy* window, wl_seat*) override {
        org_kde_plasma_window_set_state(reinterpret_cast<org_kde_plasma_window*>(window),
                                        ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                        ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
        return true;
    }

private:
    // A window is named on the manager and its object asked for; the object then tells its
    // state, one event per change, and says when the first of it is complete.
    void watch(org_kde_plasma_window* proxy) {
        ToplevelEntry& added = list_.add(reinterpret_cast<wl_proxy*>(proxy));
        // Before `initial_state` (version 4) nothing says when the first state is complete.
        added.listed = version_ < ORG_KDE_PLASMA_WINDOW_INITIAL_STATE_SINCE_VERSION;
        static const org_kde_plasma_window_listener listener{
            title_changed, app_id_changed,    state_changed,     virtual_desktop_changed, themed_icon_name_changed,
            unmapped,      initial_state,     parent_window,     geometry,                icon_changed,
            pid_changed,   desktop_entered,   desktop_left,      application_menu,        activity_entered,
            activity_left, resource_name_changed};
        org_kde_plasma_window_add_listener(proxy, &listener, &added);
    }

    static void show_desktop_changed(void*, org_kde_plasma_window_management*, std::uint32_t) {}
    // Older KWin names windows by number only; from version 13 by uuid, and the number is dropped.
    static void window(void* data, org_kde_plasma_window_management* manager, std::uint32_t id) {
        auto* self = static_cast<PlasmaWindows*>(data);
        if (self->version_ >= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION) return;
        self->watch(org_kde_plasma_window_management_get_window(manager, id));
    }
    static void window_with_uuid(void* data, org_kde_plasma_window_management* manager, std::uint32_t,
                                 const char* uuid) {
        static_cast<PlasmaWindows*>(data)->watch(org_kde_plasma_window_management_get_window_by_uuid(manager, uuid));
    }
    static void stacking_order_changed(void*, org_kde_plasma_window_management*, wl_array*) {}
    static void stacking_order_uuid_changed(void*, org_kde_plasma_window_management*, const char*) {}

    // Each change stands on its own; after the first complete state it applies at once.
    static ToplevelEntry& entry(void* data) { return *static_cast<ToplevelEntry*>(data); }
    static void changed(ToplevelEntry& changed) {
        if (changed.listed) changed.current = changed.pending;
    }
    static void title_changed(void* data, org_kde_plasma_window*, const char* title) {
        entry(data).pending.title = title;
        changed(entry(data));
    }
    static void app_id_changed(void* data, org_kde_plasma_window*, const char* app_id) {
        entry(data).pending.app_id = app_id;
        changed(entry(data));
    }
    static void state_changed(void* data, org_kde_plasma_window*, std::uint32_t flags) {
        entry(data).pending.activated = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
        changed(entry(data));
    }
    static void pid_changed(void* data, org_kde_plasma_window*, std::uint32_t pid) {
        entry(data).pending.pid = pid;
        changed(entry(data));
    }
    static void initial_state(void* data, org_kde_plasma_window*) {
        entry(data).listed = true;
        changed(entry(data));
    }
    // Closed: KWin sends nothing more for it.
    static void unmapped(void* data, org_kde_plasma_window*) { entry(data).owner->remove(&entry(data)); }

    static void virtual_desktop_changed(void*, org_kde_plasma_window*, std::int32_t) {}
    static void themed_icon_name_changed(void*, org_kde_plasma_window*, const char*) {}
    static void parent_window(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
    static void geometry(void*, org_kde_plasma_window*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {}
    static void icon_changed(void*, org_kde_plasma_window*) {}
    static void desktop_entered(void*, org_kde_plasma_window*, const char*) {}
    static void desktop_left(void*, org_kde_plasma_window*, const char*) {}
    static void application_menu(void*, org_kde_plasma_window*, const char*, const char*) {}
    static void activity_entered(void*, org_kde_plasma_window*, const char*) {}
    static void activity_left(void*, org_kde_plasma_window*, const char*) {}
    static void resource_name_changed(void*, org_kde_plasma_window*, const char*) {}

    ToplevelTracker::Impl& list_;
    org_kde_plasma_window_management* manager_;
    std::uint32_t version_;
};

}  // namespace

std::unique_ptr<ToplevelProtocol> listen_plasma_windows(ToplevelTracker::Impl& list, wl_proxy* manager) {
    return std::make_unique<PlasmaWindows>(list, reinterpret_cast<org_kde_plasma_window_management*>(manager));
}

}  // namespace quill::platform::wayland
