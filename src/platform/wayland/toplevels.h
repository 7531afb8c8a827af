#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/clipboard_reader.h"
#include "platform/windows.h"
#include "platform/xdg/desktop_entries.h"

namespace quill::platform::wayland {

struct Toplevel {
    std::uint64_t id = 0;  // ours, for as long as the window lasts
    std::string app_id;
    std::string title;
    bool activated = false;
    std::int64_t pid = 0;  // 0 when the compositor does not say
};

// The compositor's list of every client's toplevel windows, on a connection of its own:
// zwlr_foreign_toplevel_manager_v1 where offered (with the activated state), else KWin's
// org_kde_plasma_window_management (with the active state and each window's process), else
// ext_foreign_toplevel_list_v1 (which cannot tell which window is in front).
class ToplevelTracker {
public:
    // An error when WAYLAND_DISPLAY cannot be reached or offers neither list.
    static Result<std::unique_ptr<ToplevelTracker>> open();
    ~ToplevelTracker();
    ToplevelTracker(const ToplevelTracker&) = delete;
    ToplevelTracker& operator=(const ToplevelTracker&) = delete;

    // Whether activated() can ever name a window.
    bool knows_activation() const;
    // The window in front, as of everything the compositor has said before this call;
    // nothing when none is, or when the list cannot tell.
    std::optional<Toplevel> activated();
    bool exists(std::uint64_t id);
    // Every window the compositor lists now.
    std::vector<Toplevel> windows();
    // Asks the compositor to raise and focus the window (not possible with the ext list).
    Result<> activate(std::uint64_t id);
    bool broken() const;

    struct Impl;

private:
    explicit ToplevelTracker(std::unique_ptr<Impl> impl);
    // Until the compositor has answered everything sent so far, windows it just named included.
    void catch_up();
    std::unique_ptr<Impl> impl_;
};

// The application in front by the compositor's toplevels, named through its desktop entry
// (the app_id is the desktop-entry id; an Xwayland window's is its WM_CLASS).
class WaylandWindowTracker final : public WindowTracker {
public:
    explicit WaylandWindowTracker(std::unique_ptr<ToplevelTracker> tracker);
    std::optional<FrontApp> front_app() override;

private:
    std::unique_ptr<ToplevelTracker> tracker_;
    xdg::DesktopEntries entries_;
};

// A WindowTracker that never names an application: a Wayland session where nothing tells which
// window is in front records copies without a source rather than with a wrong one.
class UnknownWindowTracker final : public WindowTracker {
public:
    std::optional<FrontApp> front_app() override { return std::nullopt; }
};

// The windows the user works in, by the compositor's toplevels: an AppWindow's `window` is the
// tracker's id and its `wm_class` and `wm_instance` the app_id. Our own windows are handed to
// `own_windows` (the X11 window manager when the Qt windows run through Xwayland), if any.
class WaylandWindowSystem final : public WindowSystem {
public:
    WaylandWindowSystem(std::unique_ptr<ToplevelTracker> tracker, std::unique_ptr<WindowSystem> own_windows);
    std::optional<AppWindow> active_window() override;
    bool is_alive(const AppWindow& window) override;
    Result<> activate(const AppWindow& window) override;
    bool compositing() override;
    void keep_off_taskbar(std::uint64_t window) override;

private:
    std::unique_ptr<ToplevelTracker> tracker_;
    std::unique_ptr<WindowSystem> own_windows_;
};

}  // namespace quill::platform::wayland
