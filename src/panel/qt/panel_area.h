#pragma once

#include <memory>
#include <optional>

#include "core/error.h"
#include "panel/qt/clipboard_service.h"
#include "panel/qt/history_panel.h"

namespace quill::panel::qt {

// What the panel writes to the desktop through, opened by the process entry.
struct PanelPlatform {
    // Null when the clipboard cannot be written on this display (`clipboard_error` says why):
    // picking a clip then says so.
    std::unique_ptr<platform::ClipboardWriter> clipboard;
    std::optional<Error> clipboard_error;
    std::unique_ptr<platform::WindowSystem> windows;
    std::unique_ptr<platform::KeyPoster> keys;
    // The desktop's applications, for the source icons; not owned.
    platform::Applications* applications = nullptr;
    std::unique_ptr<platform::ImageCodec> images;
    platform::PasteAccess* paste_access = nullptr;
    const platform::UserDefaults* defaults = nullptr;
    std::filesystem::path drag_folder;
};

// The panel with everything it owns, for the Qt session. It claims the panel's action codes.
class PanelArea final {
public:
    PanelArea(app::Controller& controller, PanelPlatform platform);
    ~PanelArea();
    PanelArea(const PanelArea&) = delete;
    PanelArea& operator=(const PanelArea&) = delete;

    HistoryPanel& panel() { return *panel_; }

private:
    PanelPlatform platform_;
    std::unique_ptr<platform::ClipboardWriter> clipboard_;
    std::unique_ptr<ClipboardService> service_;
    std::unique_ptr<HistoryPanel> panel_;
};

}  // namespace quill::panel::qt
