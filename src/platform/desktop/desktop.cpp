#include "platform/desktop/desktop.h"

#include "platform/desktop/lazy_media.h"
#include "platform/desktop/paste_routes.h"
#include "platform/desktop/shortcut_routes.h"
#include "platform/desktop/tray_ink.h"
#include "platform/portal/portal_hot_keys.h"
#include "platform/wayland/clipboard_reader.h"
#include "platform/wayland/clipboard_writer.h"
#include "platform/wayland/sway_windows.h"
#include "platform/wayland/toplevels.h"
#include "platform/wayland/wayland_display.h"
#include "platform/x11/clipboard_access.h"
#include "platform/x11/clipboard_reader.h"
#include "platform/x11/clipboard_writer.h"
#include "platform/x11/window_tracker.h"
#include "platform/x11/hot_keys.h"
#include "platform/x11/paste_probe_process.h"
#include "platform/x11/tray_colors.h"
#include "platform/x11/window_system.h"
#include "platform/x11/xtest_key_poster.h"
#include "platform/x11/xtest_paste_access.h"
#include "platform/xdg/applications.h"
#include "platform/xdg/autostart.h"
#include "platform/xdg/ini_user_defaults.h"

namespace quill::platform::desktop {

namespace {

// In a Wayland session the compositor's own protocols come first: data control for the
// clipboard, the toplevel list (KWin's own on Plasma) for the window in front. What it does not offer goes through
// Xwayland (DISPLAY) as on X11.
const wayland::Offered* wayland_offers() { return wayland::wayland_session(); }

constexpr TextPair kNoClipboardAccess{
    "The Wayland compositor lets no clipboard manager read the clipboard (it offers no data control), and "
    "no X display (Xwayland) can be reached.",
    "Композитор Wayland не дає менеджерам буфера обміну читати буфер (немає керування даними), а X-дисплей "
    "(Xwayland) недоступний."};

bool wayland_clipboard() {
    const wayland::Offered* offered = wayland_offers();
    return offered != nullptr && offered->data_control;
}

// The window in front. In a Wayland session the X11 active window is stale or absent whenever
// a Wayland window has the focus, so without a window list that tells (none; only the ext list,
// which has no activated state; KWin's, refused to a program its desktop entries do not name),
// copies get no source.
// The compositor's window list, where it offers one that says which window is in front.
std::unique_ptr<wayland::ToplevelTracker> activation_tracker(const wayland::Offered& offered) {
    if (!offered.toplevels()) return nullptr;
    auto tracker = wayland::ToplevelTracker::open();
    if (!tracker || !(*tracker)->knows_activation()) return nullptr;
    return std::move(*tracker);
}

std::unique_ptr<WindowTracker> window_tracker() {
    const wayland::Offered* offered = wayland_offers();
    if (offered == nullptr) return std::make_unique<x11::X11WindowTracker>();
    if (auto tracker = activation_tracker(*offered))
        return std::make_unique<wayland::WaylandWindowTracker>(std::move(tracker));
    return std::make_unique<wayland::UnknownWindowTracker>();
}

}  // namespace

bool has_display(const Environment& environment) {
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        auto display = environment(name);
        if (display && !display->empty()) return true;
    }
    return false;
}

std::optional<std::string> qt_platform() {
    // Through Xwayland where there is one: the panel's placement and keyboard grab work there.
    if (x11::display_reachable()) return "xcb";
    if (wayland_offers() != nullptr) return "wayland";
    return std::nullopt;
}

Result<CaptureServices> open_capture_services() {
    CaptureServices services;
    if (wayland_clipboard()) {
        auto clipboard = wayland::WaylandClipboardReader::open();
        if (!clipboard) return fail(clipboard.error());
        services.clipboard_reader = std::move(*clipboard);
    } else {
        auto clipboard = x11::X11ClipboardReader::open();
        // A Wayland compositor without data control and without Xwayland leaves no way in.
        if (!clipboard && wayland_offers() != nullptr && !x11::display_reachable()) return fail(kNoClipboardAccess);
        if (!clipboard) return fail(clipboard.error());
        services.clipboard_reader = std::move(*clipboard);
    }
    services.window_tracker = window_tracker();
    services.images = open_image_codec();
    services.videos = lazy_video_frames();
    services.files = lazy_file_checks();
    services.recognizer = lazy_text_recognizer();
    return services;
}

// open_capture_services() gets its codec here too, so a different codec chosen here also changes
// what the capture uses.
std::unique_ptr<ImageCodec> open_image_codec() { return lazy_image_codec(); }

std::unique_ptr<WindowTracker> open_window_tracker() { return window_tracker(); }

std::unique_ptr<PasteAccess> open_paste_access(UserDefaults* defaults) { return open_session_paste(defaults); }

Result<std::unique_ptr<ClipboardWriter>> open_clipboard_writer(Clock& clock) {
    if (wayland_clipboard()) {
        auto writer = wayland::WaylandClipboardWriter::open(clock);
        if (!writer) return fail(writer.error());
        return std::unique_ptr<ClipboardWriter>(std::move(*writer));
    }
    auto writer = x11::X11ClipboardWriter::open(clock);
    if (!writer) return fail(writer.error());
    return std::unique_ptr<ClipboardWriter>(std::move(*writer));
}

namespace {

std::unique_ptr<WindowSystem> session_window_system() {
    const wayland::Offered* offered = wayland_offers();
    if (auto tracker = offered != nullptr ? activation_tracker(*offered) : nullptr) {
        // Our own windows are X11 windows when Qt runs through Xwayland.
        std::unique_ptr<WindowSystem> own;
        if (x11::display_reachable()) own = std::make_unique<x11::X11WindowSystem>();
        return std::make_unique<wayland::WaylandWindowSystem>(std::move(tracker), std::move(own));
    }
    return through_xwayland(std::make_unique<x11::X11WindowSystem>());
}

}  // namespace

std::unique_ptr<WindowSystem> open_window_system() {
    std::unique_ptr<WindowSystem> windows = session_window_system();
    // sway ignores where our windows ask to be; its IPC socket moves them there.
    auto sway = process_environment()("SWAYSOCK");
    if (wayland_offers() != nullptr && sway && !sway->empty())
        return std::make_unique<wayland::SwayWindowSystem>(std::move(windows), *sway);
    return windows;
}

std::unique_ptr<KeyPoster> open_key_poster(PasteAccess& access) { return open_session_poster(access); }
std::optional<std::uint32_t> tray_foreground() {
    if (auto named = x11::tray_foreground()) return named;
    return dark_bar_ink(process_environment());
}

Result<std::unique_ptr<HotKeyService>> open_hot_keys() {
    switch (hot_key_desktop().route) {
        case HotKeyDesktop::Route::Portal: {
            auto portal_keys = portal::PortalHotKeys::open(system_clock());
            if (!portal_keys) return fail(portal_keys.error());
            return std::unique_ptr<HotKeyService>(std::move(*portal_keys));
        }
        case HotKeyDesktop::Route::Compositor: return fail(compositor_binds_keys());
        case HotKeyDesktop::Route::Grab: break;
    }
    auto keys = x11::X11HotKeys::open();
    if (!keys) return fail(keys.error());
    return std::unique_ptr<HotKeyService>(std::move(*keys));
}

Result<std::unique_ptr<UserDefaults>> open_user_defaults(const Environment& environment) {
    // The path is settled before the store is built; without one the caller gets the error and no
    // defaults object.
    auto file = xdg::defaults_file(environment);
    if (!file) return fail(file.error());
    return std::make_unique<xdg::IniUserDefaults>(std::move(*file));
}

bool display_reachable() { return x11::display_reachable() || wayland_offers() != nullptr; }

std::unique_ptr<LoginItem> open_login_item() { return std::make_unique<xdg::XdgAutostart>(); }

std::unique_ptr<Applications> open_applications() { return std::make_unique<xdg::XdgApplications>(); }

std::unique_ptr<ClipboardAccess> open_clipboard_access() { return std::make_unique<x11::X11ClipboardAccess>(); }

std::unique_ptr<PasteProbes> open_paste_probes() {
    return std::make_unique<x11::ProcessPasteProbes>(x11::own_executable());
}

}  // namespace quill::platform::desktop
