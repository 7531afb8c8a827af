#include "main/area_windows.h"

#include "app/settings_action.h"
#include "guide/controller_host.h"
#include "guide/guide_window.h"
#include "platform/desktop/desktop.h"
#include "settings/settings_window.h"

namespace quill::main {
namespace {

struct AreaWindows {
    AreaWindows(app::Controller& controller, ui::QtSession& session, platform::PasteAccess& paste)
        : controller(controller),
          login_item(platform::desktop::open_login_item()),
          applications(platform::desktop::open_applications()),
          clipboard(platform::desktop::open_clipboard_access()),
          probes(platform::desktop::open_paste_probes()),
          settings({session.dialogs(), session.timers(), system_clock(), *login_item, *applications, *clipboard, paste,
                    *probes, nullptr}),
          settings_action(controller),
          guide_host(controller),
          guide(guide_host, session.timers(), {controller.store(), paste, *probes, system_clock()}) {}
    ~AreaWindows() { controller.dispatcher().remove(guide); }

    app::Controller& controller;
    std::unique_ptr<platform::LoginItem> login_item;
    std::unique_ptr<platform::Applications> applications;
    std::unique_ptr<platform::ClipboardAccess> clipboard;
    std::unique_ptr<platform::PasteProbes> probes;
    settings::QtSettingsWindow settings;
    app::SettingsAction settings_action;
    guide::ControllerGuideHost guide_host;
    guide::QtGuideWindow guide;
};

}  // namespace

std::shared_ptr<void> open_area_windows(app::Controller& controller, ui::QtSession& session,
                                        app::AttachedWindows& windows, platform::PasteAccess& paste_access) {
    auto areas = std::make_shared<AreaWindows>(controller, session, paste_access);
    if (areas->settings_action.claim()) windows.settings = &areas->settings;
    if (areas->guide.claim(controller.dispatcher())) windows.guide = &areas->guide;
    return areas;
}

}  // namespace quill::main
