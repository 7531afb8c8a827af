#include "guide/qt/controller_host.h"

#include "app/linux_texts.h"

namespace quill::guide::qt {

std::optional<std::string> ControllerGuideHost::shortcut_display() {
    const app::ShortcutKeeper& shortcut = controller_.shortcut();
    // Only the compositor binds keys: the key the user binds there, with the line to bind it.
    if (shortcut.route() == platform::HotKeyDesktop::Route::Compositor) {
        if (auto line = shortcut.compositor_line()) return fill(app::linux_text::kCompositorKeyLine.get(), {*line});
        return std::string(app::linux_text::kCompositorKey.get());
    }
    if (!shortcut.registered()) return std::nullopt;
    // The portal's desktop may have settled on another trigger than the one asked for.
    if (auto trigger = shortcut.desktop_trigger()) return *trigger;
    return app::display_binding_linux(shortcut.binding());
}

Result<> ControllerGuideHost::relaunch_after_grant() { return controller_.relaunch(app::kResumeAfterPasteGrant); }

}  // namespace quill::guide::qt
