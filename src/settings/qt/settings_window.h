#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/settings_window.h"
#include "settings/qt/settings_dialog.h"

namespace quill::settings::qt {

// Runs the settings window modally: imports on request, saves in one go, keeps the window
// open with every edit when the save fails, and says what was saved.
class SettingsWindowWidget final : public app::SettingsWindow {
public:
    explicit SettingsWindowWidget(SettingsServices services) : services_(services) {}

    app::SettingsOutcome run(const app::SettingsInputs& inputs) override;

    // Tests drive the open window from here; it runs when the window opens and again whenever
    // a save or an import that did not close it is over.
    std::function<void(SettingsDialog&)> while_open;

private:
    std::optional<app::SavedSettings> save(SettingsDialog& dialog, const app::SettingsInputs& inputs, bool restart);
    void import(SettingsDialog& dialog, const app::SettingsInputs& inputs, bool choose_folder);
    void import_from(SettingsDialog& dialog, const app::SettingsInputs& inputs, const app::ImportChoice& source);
    void after_import(SettingsDialog& dialog, const app::SettingsInputs& inputs);

    SettingsServices services_;
};

}  // namespace quill::settings::qt
