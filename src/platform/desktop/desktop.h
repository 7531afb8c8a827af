#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/environment.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/applications.h"
#include "platform/capture_services.h"
#include "platform/clipboard_access.h"
#include "platform/clipboard_writer.h"
#include "platform/hot_keys.h"
#include "platform/login_item.h"
#include "platform/paste_access.h"
#include "platform/paste_probe.h"
#include "platform/user_defaults.h"
#include "platform/windows.h"

// The one place that knows which implementation of each platform interface this build runs
// on; the app and the command-line tool get their services from here.
namespace quill::platform::desktop {

// Whether a desktop session is named in the environment (WAYLAND_DISPLAY or DISPLAY).
bool has_display(const Environment& environment);
// Whether that session accepts a connection (Qt aborts when it cannot reach it).
bool display_reachable();
// The Qt platform plugin the windows should use: "xcb" where an X server (Xwayland included)
// can be reached, else "wayland" in a Wayland session; nothing without either.
std::optional<std::string> qt_platform();
// What both programs say, and end with, when display_reachable() is false.
inline constexpr TextPair kNoDesktop{
    "No desktop session can be reached: neither the Wayland display (WAYLAND_DISPLAY) nor the X display (DISPLAY).",
    "Немає доступного сеансу стільниці: ні дисплея Wayland (WAYLAND_DISPLAY), ні X-дисплея (DISPLAY)."};

// The clipboard (through the Wayland compositor's data control where it offers it, else the
// X display in DISPLAY), the frontmost application, images, video frames,
// file checks and text recognition.
Result<CaptureServices> open_capture_services();

std::unique_ptr<ImageCodec> open_image_codec();
// Synthetic key presses: XTest on X11, the compositor's virtual keyboard or the desktop portal
// on Wayland, chosen per paste by the target (the portal's grant is kept in `defaults`).
std::unique_ptr<PasteAccess> open_paste_access(UserDefaults* defaults = nullptr);

// What putting clips back out works with, on the main thread: writing the clipboard (its
// events to be dispatched from the main loop), the window manager's active window, and
// synthetic key presses.
Result<std::unique_ptr<ClipboardWriter>> open_clipboard_writer(Clock& clock);
std::unique_ptr<WindowSystem> open_window_system();
// Posts through the ways of `access`, which open_paste_access() made.
std::unique_ptr<KeyPoster> open_key_poster(PasteAccess& access);
// The application in front, for the main thread (the capture has its own).
std::unique_ptr<WindowTracker> open_window_tracker();

// The colour the desktop's tray asks its icons to use, 0xRRGGBB, when it names one, or one
// its bar needs whatever the appearance (dark_bar_ink).
std::optional<std::uint32_t> tray_foreground();

// Global shortcuts: the X server's grab on X11, the GlobalShortcuts portal in a Wayland session
// that offers it; none where only the compositor binds keys (hot_key_desktop() says which).
Result<std::unique_ptr<HotKeyService>> open_hot_keys();
HotKeyDesktop hot_key_desktop();

// The user defaults file of this user; an error when its location cannot be worked out.
Result<std::unique_ptr<UserDefaults>> open_user_defaults(const Environment& environment);

// The settings window's questions: launch at login, the installed applications, whether the
// clipboard can be read, and a fresh process of this executable asked about auto-paste.
std::unique_ptr<LoginItem> open_login_item();
std::unique_ptr<Applications> open_applications();
std::unique_ptr<ClipboardAccess> open_clipboard_access();
std::unique_ptr<PasteProbes> open_paste_probes();

}  // namespace quill::platform::desktop
