#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error.h"

namespace quill::platform {

// A top-level window of another application: the window that pastes receive.
struct AppWindow {
    std::uint64_t window = 0;
    // From the window's _NET_WM_PID; 0 when it names none.
    std::int64_t pid = 0;
    // The class half of WM_CLASS ("kitty", "Gnome-terminal").
    std::string wm_class;
    std::string wm_instance;

    bool operator==(const AppWindow&) const = default;
};

// A rectangle on the desktop, top-down, in the coordinates the toolkit gives the screens.
struct ScreenFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenFrame&) const = default;
};

// One of this application's own windows: its toolkit id (the X11 window through Xwayland) and
// its title, which is all a Wayland compositor knows it by.
struct OwnWindow {
    // What the toolkit shows it as: other platforms (offscreen) are seen by no window manager.
    enum class Kind { X11, Wayland, Other };

    std::uint64_t window = 0;
    std::string title;
    Kind kind = Kind::Other;
};

enum class Placing {
    // Moved, or nothing to do: the window manager keeps the frame the window asked for, or
    // cannot be asked.
    Done,
    // The window manager does not list the window yet (it is mapped a little after it is
    // shown): ask again shortly.
    NotYet,
};

// The window manager's view of the windows the user works in.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The window that has the focus, by the window manager's account; nothing when none has.
    virtual std::optional<AppWindow> active_window() = 0;
    // False once the window has been destroyed or its process has ended.
    virtual bool is_alive(const AppWindow& window) = 0;
    // Asks the window manager to bring the window forward and give it the focus, as a
    // pager would; the switch happens some time after this returns.
    virtual Result<> activate(const AppWindow& window) = 0;

    // False in a Wayland session seen only through Xwayland (GNOME, KDE Plasma): a Wayland
    // window in front shows as no window at all, so "none" does not mean none.
    virtual bool sees_every_window() { return true; }

    // Whether a compositing manager draws the windows (translucent corners show as such).
    virtual bool compositing() = 0;
    // Keeps one of this application's windows off the taskbar and the pager, above others.
    virtual void keep_off_taskbar(std::uint64_t window) = 0;

    // The usable part of the screen the user works on, where the window manager knows it better
    // than the toolkit (a Wayland compositor, whose pointer the toolkit does not see outside its
    // own windows, and whose bars it does not know); nothing where the toolkit's screen stands.
    virtual std::optional<ScreenFrame> work_area() { return std::nullopt; }
    // Moves one of this application's shown windows to `frame`, for a window manager that puts
    // new windows where it likes (sway floats them in the middle of the output).
    virtual Placing place(const OwnWindow& window, const ScreenFrame& frame) {
        (void)window;
        (void)frame;
        return Placing::Done;
    }
};

// Synthetic key presses into the window that has the focus.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;

    // Ctrl+V (Ctrl+Shift+V with `shift`), with the modifiers the user still holds
    // released around it and pressed again afterwards, so the window sees only the chord.
    virtual Result<> post_paste(bool shift) = 0;
    // The same into `target`, for a poster that picks its way by the window (an X11 window
    // through XTest, a Wayland one through the compositor or the desktop portal). A target
    // with window 0 is the Wayland window the session cannot see.
    virtual Result<> post_paste_into(const AppWindow& target, bool shift) {
        (void)target;
        return post_paste(shift);
    }
    // Shift+Insert into `target` in the same way: what xterm pastes the PRIMARY selection with.
    // An X11 window's; a poster that cannot send it says so.
    virtual Result<> post_shift_insert_into(const AppWindow& target) = 0;
};

}  // namespace quill::platform
