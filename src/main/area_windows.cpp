#include "main/area_windows.h"

#include "app/settings_action.h"
#include "capture/save_worker.h"
#include "drag/drag_folder.h"
#include "guide/controller_host.h"
#include "guide/guide_window.h"
#include "panel/panel_area.h"
#include "pasty_window/import_workflow.h"
#include "pasty_window/progress_window.h"
#include "platform/desktop/desktop.h"
#include "settings/settings_window.h"
#include "store/database.h"

namespace quill::main {
namespace {

// The panel writes the clipboard and pastes through the desktop's own services.
panel::PanelPlatform panel_platform(platform::Applications& applications, platform::PasteAccess& paste,
                                    const platform::UserDefaults* defaults) {
    panel::PanelPlatform platform;
    if (auto clipboard = platform::desktop::open_clipboard_writer(system_clock()))
        platform.clipboard = std::move(*clipboard);
    else
        platform.clipboard_error = clipboard.error();
    platform.windows = platform::desktop::open_window_system();
    platform.keys = platform::desktop::open_key_poster();
    platform.applications = &applications;
    platform.images = platform::desktop::open_image_codec();
    platform.paste_access = &paste;
    platform.defaults = defaults;
    platform.drag_folder = drag::drag_folder();
    return platform;
}

struct AreaWindows {
    AreaWindows(app::Controller& controller, ui::QtSession& session, platform::PasteAccess& paste,
                const platform::UserDefaults* defaults)
        : controller(controller),
          login_item(platform::desktop::open_login_item()),
          applications(platform::desktop::open_applications()),
          clipboard(platform::desktop::open_clipboard_access()),
          probes(platform::desktop::open_paste_probes()),
          images(platform::desktop::open_image_codec()),
          pass_window(session.timers()),
          import(import_parts(controller, session)),
          settings({session.dialogs(), session.timers(), system_clock(), *login_item, *applications, *clipboard, paste,
                    *probes, &import}),
          settings_action(controller),
          guide_host(controller),
          guide(guide_host, session.timers(), {controller.store(), paste, *probes, system_clock()}),
          panel(controller, panel_platform(*applications, paste, defaults)) {}
    ~AreaWindows() { controller.dispatcher().remove(guide); }

    pasty_window::ImportParts import_parts(app::Controller& owner, ui::QtSession& session) {
        pasty_window::ImportParts parts;
        parts.dialogs = &session.dialogs();
        parts.window = &pass_window;
        parts.clock = &system_clock();
        parts.thumbnailer = [codec = images.get()](const std::filesystem::path& picture) {
            return codec->file_thumbnail(picture.string(), capture::kClipThumbnailPixels, platform::ImageEncoding::Png);
        };
        if (auto home = process_environment()("HOME"); home && !home->empty()) parts.home = *home;
        parts.environment = process_environment();
        if (auto folder = store::history_folder(owner.store())) parts.history_folder = *folder;
        return parts;
    }

    app::Controller& controller;
    std::unique_ptr<platform::LoginItem> login_item;
    std::unique_ptr<platform::Applications> applications;
    std::unique_ptr<platform::ClipboardAccess> clipboard;
    std::unique_ptr<platform::PasteProbes> probes;
    std::unique_ptr<platform::ImageCodec> images;
    pasty_window::QtPassWindow pass_window;
    pasty_window::HistoryImport import;
    settings::QtSettingsWindow settings;
    app::SettingsAction settings_action;
    guide::ControllerGuideHost guide_host;
    guide::QtGuideWindow guide;
    panel::PanelArea panel;
};

}  // namespace

std::shared_ptr<void> open_area_windows(app::Controller& controller, ui::QtSession& session,
                                        app::AttachedWindows& windows, platform::PasteAccess& paste_access,
                                        const platform::UserDefaults* defaults) {
    auto areas = std::make_shared<AreaWindows>(controller, session, paste_access, defaults);
    if (areas->settings_action.claim()) windows.settings = &areas->settings;
    if (areas->guide.claim(controller.dispatcher())) windows.guide = &areas->guide;
    windows.panel = &areas->panel.panel();
    windows.import = &areas->import;
    return areas;
}

}  // namespace quill::main
