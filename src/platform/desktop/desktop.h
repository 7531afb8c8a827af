#pragma once

#include <memory>

#include "core/clock.h"
#include "core/environment.h"
#include "core/error.h"
#include "platform/app_icons.h"
#include "platform/capture_services.h"
#include "platform/clipboard_writer.h"
#include "platform/hot_keys.h"
#include "platform/paste_access.h"
#include "platform/user_defaults.h"
#include "platform/windows.h"

// The one place that knows which implementation of each platform interface this build runs
// on; the app and the command-line tool get their services from here.
namespace quill::platform::desktop {

// Whether a desktop session is named in the environment (DISPLAY on X11).
bool has_display(const Environment& environment);

// The clipboard of the desktop in DISPLAY, the frontmost application, images, video frames,
// file checks and text recognition.
Result<CaptureServices> open_capture_services();

std::unique_ptr<ImageCodec> open_image_codec();
std::unique_ptr<PasteAccess> open_paste_access();

// What putting clips back out works with, on the main thread: writing the clipboard (its
// events to be dispatched from the main loop), the window manager's active window, and
// synthetic key presses.
Result<std::unique_ptr<ClipboardWriter>> open_clipboard_writer(Clock& clock);
std::unique_ptr<WindowSystem> open_window_system();
std::unique_ptr<KeyPoster> open_key_poster();
// Source applications' icons, from their desktop entries.
std::unique_ptr<AppIcons> open_app_icons();
// The application in front, for the main thread (the capture has its own).
std::unique_ptr<Workspace> open_workspace();

// Global shortcuts on the desktop in DISPLAY, on a connection of their own.
Result<std::unique_ptr<HotKeyService>> open_hot_keys();

// The user defaults file of this user; an error when its location cannot be worked out.
Result<std::unique_ptr<UserDefaults>> open_user_defaults(const Environment& environment);

}  // namespace quill::platform::desktop
