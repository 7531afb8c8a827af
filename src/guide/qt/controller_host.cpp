#include "guide/qt/controller_host.h"

#include "app/linux_texts.h"

namespace quill::guide::qt {

std::optional<std::string> ControllerGuideHost::shortcut_display() {
    if (!controller_.shortcut().registered()) return std::nullopt;
    return app::display_binding_linux(controller_.shortcut().binding());
}

Result<> ControllerGuideHost::relaunch_after_grant() { return controller_.relaunch(app::kResumeAfterPasteGrant); }

}  // namespace quill::guide::qt
