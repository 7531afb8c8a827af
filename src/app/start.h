#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/error.h"
#include "platform/capture_services.h"
#include "platform/user_defaults.h"

namespace quill::app {

struct StartRequest {
    std::filesystem::path data_folder;
    // A private pasteboard's name; empty means the desktop's clipboard.
    std::optional<std::string> pasteboard_name;
    bool resumed_after_paste_grant = false;
    // Started by the desktop's autostart: nothing is shown at launch.
    bool login_item_launch = false;
};

// What the application runs on, built by the process entry from the platform's factory.
struct StartServices {
    // Null when the defaults file has no location (no home folder).
    platform::UserDefaults* user_defaults = nullptr;
    // Empty when no desktop session can be reached.
    std::function<Result<platform::CaptureServices>()> open_capture;
};

// Chooses the process's interface language from the user defaults and the locale.
// Called once, before any thread starts.
void choose_desktop_language(platform::UserDefaults* user_defaults);

// Runs the application until it is told to stop. Returns only at the end of the process's life.
Result<> start(const StartRequest& request, const StartServices& services);

}  // namespace quill::app
