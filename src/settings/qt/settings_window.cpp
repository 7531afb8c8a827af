/*
 * Opens the settings dialog, blocks until it closes, and carries out what the user asks for in the
 * meantime. The dialog reports each request as a code through on_request; run() turns the code
 * into a save or an import and closes the dialog only after a successful save. Both kinds of work
 * use the store passed in with the inputs and report failures as alerts over the open window. A
 * save hands the draft to save_settings_draft(), with KeeperAdoption standing between that
 * sequence and the running shortcut.
 */
#include "settings/qt/settings_window.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/linux_texts.h"
#include "settings/settings_texts.h"
#include "store/preferences.h"

namespace quill::settings::qt {
namespace {

namespace texts = settings::texts;
namespace status = platform::login_status;

// The controller's shortcut, as the save sequence sees it.
class KeeperAdoption final : public settings::ShortcutAdoption {
public:
    explicit KeeperAdoption(app::ShortcutKeeper& keeper) : keeper_(keeper) {}

    // The save sequence compares the draft with this binding to decide whether the shortcut
    // changed at all.
    shortcut::ShortcutBinding binding_in_force() const override { return keeper_.binding(); }
    // On success the new shortcut is held as a candidate. The save sequence ends it with
    // adopt_new() after the commit or release_new() after a failed one; on failure no candidate is
    // stored, so neither has anything to act on.
    Result<> register_new(const shortcut::ShortcutBinding& binding) override {
        auto candidate = keeper_.register_candidate(binding);
        if (!candidate) return fail(candidate.error());
        candidate_ = *candidate;
        return {};
    }
    void release_new() override {
        if (candidate_) keeper_.withdraw(*candidate_);
        candidate_.reset();
    }
    // Clearing the candidate makes a later release_new() do nothing, so an adopted shortcut can't
    // be withdrawn by mistake.
    void adopt_new() override {
        if (candidate_) keeper_.adopt(*candidate_);
        candidate_.reset();
    }

private:
    app::ShortcutKeeper& keeper_;
    std::optional<app::ShortcutKeeper::Candidate> candidate_;
};

void show_message(platform::Dialogs& dialogs, TextPair title, const std::string& text) {
    platform::Alert alert;
    alert.message = title.get();
    alert.informative = text;
    alert.buttons = {std::string(texts::kOk.get())};
    dialogs.alert(alert);
}

}  // namespace

app::SettingsOutcome SettingsWindowWidget::run(const app::SettingsInputs& inputs) {
    SettingsDialog dialog(inputs, services_);
    // Centres on the area the desktop's panels leave free. With a free area of 1920 by 1040 at the
    // origin and a dialog of 600 by 400, the corner goes to (959, 519) - (299, 199) = (660, 320).
    // Without a screen the position is left alone.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    // The save and the import run while the window stays open under their alerts and progress.
    std::optional<app::SavedSettings> saved;
    // Captures locals by reference, which holds because exec() below doesn't return before the
    // dialog is finished.
    dialog.on_request = [&](int code) {
        switch (code) {
            case response::kImport:
            case response::kImportFromFolder: import(dialog, inputs, code == response::kImportFromFolder); break;
            case response::kSave:
            case response::kSaveAndRestart:
                saved = save(dialog, inputs, code == response::kSaveAndRestart);
                if (saved) {
                    // Closes with the same code that asked for the save, and returns early so that
                    // while_open doesn't run on a closing window.
                    dialog.done(code);
                    return;
                }
                break;
            default:
                // Codes from kImportFromManager upwards carry a position in choices():
                // kImportFromManager + 2 means choices[2]. A position past the end is ignored.
                if (services_.import != nullptr && code >= response::kImportFromManager) {
                    auto choices = services_.import->choices();
                    auto place = static_cast<std::size_t>(code - response::kImportFromManager);
                    if (place < choices.size()) {
                        import_from(dialog, inputs, choices[place]);
                        break;
                    }
                }
                return;
        }
        // Back in the user's hands.
        if (while_open) while_open(dialog);
    };
    if (while_open) while_open(dialog);
    dialog.exec();
    // Empty when the window closed without a successful save, which tells the caller that nothing
    // was saved.
    return {std::move(saved)};
}

std::optional<app::SavedSettings> SettingsWindowWidget::save(SettingsDialog& dialog, const app::SettingsInputs& inputs,
                                                         bool restart) {
    settings::SettingsDraft draft = dialog.draft();
    bool user_switched = draft.login_change != settings::LoginChange::None;
    bool switched_on = draft.login_change == settings::LoginChange::SwitchOn;
    // This error stands when there is no store or no shortcut keeper, so Save then ends in the
    // same alert as any other failure.
    Result<store::Preferences> saved = fail(Error::plain("no history"));
    if (inputs.store != nullptr && inputs.shortcut != nullptr) {
        KeeperAdoption adoption(*inputs.shortcut);
        saved =
            settings::save_settings_draft(draft, {*inputs.store, services_.login_item, adoption, services_.clock});
    }
    if (!saved) {
        // Read before show_login_status(), since refreshing the status may move the switch.
        bool wanted = dialog.login_switch_on();
        dialog.show_login_status();
        // The user's choice goes back into the switch, so a second Save tries again.
        if (user_switched && dialog.login_switch()->isEnabled()) dialog.set_login_switch(wanted);
        show_message(services_.dialogs, texts::kCouldNotSave, saved.error().message());
        return std::nullopt;
    }
    // The settings are committed by now, so neither answer to this alert undoes the save.
    if (switched_on && services_.login_item.status() == status::kRequiresApproval) {
        platform::Alert alert;
        alert.message = texts::kAllowLaunchTitle.get();
        alert.informative = app::linux_text::kAllowLaunchText.get();
        alert.buttons = {std::string(app::linux_text::kOpenStartupSettings.get()), std::string(texts::kLater.get())};
        alert.style = platform::AlertStyle::Informational;
        // Zero is the first button, the one that opens the startup settings. Clicking the dialog's
        // own button reuses whatever that button does.
        if (services_.dialogs.alert(alert) == 0) dialog.approval_button()->click();
    }
    // The appearance comes straight from the dialog, as it isn't part of the draft.
    return app::SavedSettings{std::move(*saved), dialog.appearance(), restart};
}

void SettingsWindowWidget::import(SettingsDialog& dialog, const app::SettingsInputs& inputs, bool choose_folder) {
    if (services_.import == nullptr || inputs.store == nullptr) return;
    if (auto imported = services_.import->run(inputs.history_folder, choose_folder); !imported)
        show_message(services_.dialogs, texts::kImportTitle, imported.error().message());
    // Runs after a failed import as well, once its alert is dismissed.
    after_import(dialog, inputs);
}

void SettingsWindowWidget::import_from(SettingsDialog& dialog, const app::SettingsInputs& inputs,
                                       const app::ImportChoice& source) {
    if (services_.import == nullptr || inputs.store == nullptr) return;
    if (auto imported = services_.import->import_from(inputs.history_folder, source.id); !imported) {
        // Fills the source's name into both languages, then makes a pair again because
        // show_message() picks the language itself.
        Text title = fill(texts::kImportFromTitle, {source.name});
        show_message(services_.dialogs, TextPair{title.en, title.uk}, imported.error().message());
    }
    after_import(dialog, inputs);
}

void SettingsWindowWidget::after_import(SettingsDialog& dialog, const app::SettingsInputs& inputs) {
    // The import wrote through its own connection; this one sees it at its next read.
    dialog.show_statistics();
    // If the preferences can't be read, the limit controls keep what they show.
    if (auto stored = store::load_preferences(*inputs.store)) dialog.follow_stored_limits(*stored);
}

}  // namespace quill::settings::qt
