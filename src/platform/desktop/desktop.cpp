#include "platform/desktop/desktop.h"

#include "platform/desktop/lazy_media.h"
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

bool has_display(const Environment& environment) {
    auto display = environment("DISPLAY");
    return display && !display->empty();
}

Result<CaptureServices> open_capture_services() {
    auto clipboard = x11::X11ClipboardReader::open();
    if (!clipboard) return fail(clipboard.error());
    CaptureServices services;
    services.pasteboard = std::move(*clipboard);
    services.window_tracker = std::make_unique<x11::X11WindowTracker>();
    services.images = open_image_codec();
    services.videos = lazy_video_frames();
    services.files = lazy_file_checks();
    services.recognizer = lazy_text_recognizer();
    return services;
}

std::unique_ptr<ImageCodec> open_image_codec() { return lazy_image_codec(); }

std::unique_ptr<WindowTracker> open_window_tracker() { return std::make_unique<x11::X11WindowTracker>(); }

std::unique_ptr<PasteAccess> open_paste_access() { return std::make_unique<x11::XTestPasteAccess>(); }

Result<std::unique_ptr<ClipboardWriter>> open_clipboard_writer(Clock& clock) {
    auto writer = x11::X11ClipboardWriter::open(clock);
    if (!writer) return fail(writer.error());
    return std::unique_ptr<ClipboardWriter>(std::move(*writer));
}

std::unique_ptr<WindowSystem> open_window_system() { return std::make_unique<x11::X11WindowSystem>(); }

std::unique_ptr<KeyPoster> open_key_poster() { return std::make_unique<x11::XTestKeyPoster>(); }
std::optional<std::uint32_t> tray_foreground() { return x11::tray_foreground(); }

Result<std::unique_ptr<HotKeyService>> open_hot_keys() {
    auto keys = x11::X11HotKeys::open();
    if (!keys) return fail(keys.error());
    return std::unique_ptr<HotKeyService>(std::move(*keys));
}

Result<std::unique_ptr<UserDefaults>> open_user_defaults(const Environment& environment) {
    auto file = xdg::defaults_file(environment);
    if (!file) return fail(file.error());
    return std::make_unique<xdg::IniUserDefaults>(std::move(*file));
}

bool display_reachable() { return x11::display_reachable(); }

std::unique_ptr<LoginItem> open_login_item() { return std::make_unique<xdg::XdgAutostart>(); }

std::unique_ptr<Applications> open_applications() { return std::make_unique<xdg::XdgApplications>(); }

std::unique_ptr<ClipboardAccess> open_clipboard_access() { return std::make_unique<x11::X11ClipboardAccess>(); }

std::unique_ptr<PasteProbes> open_paste_probes() {
    return std::make_unique<x11::ProcessPasteProbes>(x11::own_executable());
}

}  // namespace quill::platform::desktop
