#pragma once

#include "app/claims.h"
#include "app/controller.h"

namespace quill::app {

// "Settings…" (code 4): runs the settings window and applies what it saved: a language
// change or a paste grant restarts the application, the theme applies at once, the panel
// moves when its edge changed.
class SettingsAction final : public ActionHandler {
public:
    explicit SettingsAction(Controller& controller) : controller_(controller) {}
    ~SettingsAction() override { controller_.dispatcher().remove(*this); }

    void claim() { controller_.dispatcher().claim(claims::kSettingsClaim, *this); }
    Result<> perform(ActionCode code) override;

private:
    Result<> apply(const SavedSettings& saved);

    Controller& controller_;
};

}  // namespace quill::app
