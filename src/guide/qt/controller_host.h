/*
 * Answers the guide's questions about the application straight from the running controller,
 * keeping no copies, so a changed preference shows at the next call.
 */
#pragma once

#include "app/controller.h"
#include "guide/qt/guide_window.h"

namespace quill::guide::qt {

// The guide's view of the running controller.
class ControllerGuideHost final : public GuideHost {
public:
    explicit ControllerGuideHost(app::Controller& controller) : controller_(controller) {}

    store::Connection& store() override { return controller_.store(); }
    bool copy_only() override { return controller_.preferences().copy_only; }
    std::optional<std::string> shortcut_display() override;
    void post(app::ActionCode code) override { controller_.post_action(code); }
    Result<> relaunch_after_grant() override;
    // An empty front_app() is read as this application being in front.
    bool app_frontmost() override { return !controller_.desktop().front_app().has_value(); }

private:
    app::Controller& controller_;
};

}  // namespace quill::guide::qt
