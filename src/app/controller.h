#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"

namespace quill::app {

struct StartRequest {
    std::filesystem::path data_folder;
    // A private pasteboard's name; empty means the desktop's clipboard.
    std::optional<std::string> pasteboard_name;
    bool resumed_after_paste_grant = false;
};

// Chooses the process's interface language from the user defaults and the locale.
// Called once, before any thread starts.
void choose_desktop_language();

// Runs the application until it is told to stop. Returns only at the end of the process's life.
Result<> start(const StartRequest& request);

}  // namespace quill::app
