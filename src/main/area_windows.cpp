/*
 * Builds the settings window, the guide, the panel and the history import for a running controller
 * as one heap object, together with the desktop services they borrow. open_area_windows creates
 * that object, makes its claims and writes plain pointers to its members into the caller's
 * AttachedWindows. Those pointers are good only while the returned shared_ptr, or a copy of it,
 * lives.
 */
#include "main/area_windows.h"

#include "app/settings_action.h"
#include "capture/save_worker.h"
#include "drag/drag_folder.h"
#include "guide/qt/controller_host.h"
#include "guide/qt/guide_window.h"
#include "panel/qt/panel_area.h"
#include "imports/qt/import_workflow.h"
#include "imports/qt/progress_window.h"
#include "platform/desktop/desktop.h"
#include "settings/qt/settings_window.h"
#include "store/database.h"

namespace quill::main {
namespace {

// The panel writes the clipboard and pastes through the desktop's own services.
panel::qt::PanelPlatform panel_platform(platform::Applications& applications, platform::PasteAccess& paste,
                                    const platform::UserDefaults* defaults) {
    panel::qt::PanelPlatform platform;
    // A clipboard that cannot be opened does not stop the panel from being built: the error
    // travels along in clipboard_error and the other services are filled in as usual.
    if (auto clipboard = platform::desktop::open_clipboard_writer(system_clock()))
        platform.clipboard = std::move(*clipboard);
    else
        platform.clipboard_error = clipboard.error();
    platform.windows = platform::desktop::open_window_system();
    platform.keys = platform::desktop::open_key_poster(paste);
    platform.applications = &applications;
    platform.images = platform::desktop::open_image_codec();
    platform.paste_access = &paste;
    platform.defaults = defaults;
    platform.drag_folder = drag::drag_folder();
    return platform;
}

// Owns the windows and their services. Members are built in the order they are declared, and that
// order follows their needs: import uses images and pass_window, settings uses the services and
// import, guide uses guide_host, panel uses applications. Moving a member above one it needs would
// hand out an object that is not built yet. Destruction runs backwards, so borrowers go first.
struct AreaWindows {
    AreaWindows(app::Controller& controller, app::qt::DesktopSession& session, platform::PasteAccess& paste,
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
    // Undoes the guide's claim made in open_area_windows. The body runs before the members are
    // destroyed, so guide is still whole here; the controller must still exist too.
    ~AreaWindows() { controller.dispatcher().remove(guide); }

    // Called from the constructor's initializer list while import itself is being built, so it may
    // touch only members declared above import.
    imports::qt::ImportParts import_parts(app::Controller& owner, app::qt::DesktopSession& session) {
        imports::qt::ImportParts parts;
        parts.dialogs = &session.dialogs();
        parts.window = &pass_window;
        parts.clock = &system_clock();
        // The lambda keeps a bare codec pointer, which stays good as long as images does; images
        // outlives import.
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
    imports::qt::PassWindowWidget pass_window;
    imports::qt::HistoryImport import;
    settings::qt::SettingsWindowWidget settings;
    app::SettingsAction settings_action;
    guide::qt::ControllerGuideHost guide_host;
    guide::qt::GuideWindowWidget guide;
    panel::qt::PanelArea panel;
};

}  // namespace

std::shared_ptr<void> open_area_windows(app::Controller& controller, app::qt::DesktopSession& session,
                                        app::AttachedWindows& windows, platform::PasteAccess& paste_access,
                                        const platform::UserDefaults* defaults) {
    auto areas = std::make_shared<AreaWindows>(controller, session, paste_access, defaults);
    areas->settings_action.claim();
    windows.settings = &areas->settings;
    areas->guide.claim(controller.dispatcher());
    windows.guide = &areas->guide;
    windows.panel = &areas->panel.panel();
    windows.import = &areas->import;
    // The type is erased, yet the last release still runs ~AreaWindows, because a shared_ptr keeps
    // the deleter it was created with.
    return areas;
}

}  // namespace quill::main
