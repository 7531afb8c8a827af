/*
 * Runs the settings window modally and puts its outcome into force through the controller. An open
 * guide is hidden meanwhile and shown again afterwards; otherwise focus goes back to the window
 * that was in front, then to the panel. A failure in `apply` is held until these steps are done
 * and returned last.
 */
#include "app/settings_action.h"

#include "store/database.h"

namespace quill::app {

Result<> SettingsAction::perform(ActionCode code) {
    if (code != action::kSettings || controller_.windows().settings == nullptr) return {};
    GuideWindow* guide = controller_.windows().guide;
    bool guide_was_open = guide != nullptr && guide->is_open();
    if (guide_was_open) guide->hide();
    std::optional<platform::AppWindow> previous = controller_.desktop().front_window();

    auto folder = store::history_folder(controller_.store());
    if (!folder) return fail(folder.error());
    SettingsInputs inputs{controller_.preferences(), *folder,
                          controller_.appearance(),  &controller_.store(),
                          &controller_.shortcut(),   controller_.take_settings_tab()};
    SettingsOutcome outcome = controller_.windows().settings->run(inputs);

    Result<> applied;
    if (outcome.cancelled()) {
        // An import may have raised the stored limits meanwhile.
        applied = controller_.reload_preferences();
    } else {
        applied = apply(*outcome.saved);
        controller_.wake_previews();
    }
    if (guide_was_open) {
        // A failure to show the guide counts only when nothing failed before it, so the first
        // error is the one returned.
        if (auto shown = guide->show(); !shown && applied) applied = shown;
    } else {
        if (previous) controller_.desktop().give_back_focus(*previous);
        controller_.focus_panel();
    }
    return applied;
}

Result<> SettingsAction::apply(const SavedSettings& saved) {
    // Copied before the new appearance is stored, since the language and theme checks below
    // compare with the old values.
    AppearanceSettings before = controller_.appearance();
    if (auto stored = controller_.store_appearance(saved.appearance); !stored) return stored;
    // Both restarts follow the storing of the appearance and skip the rest: the new process loads
    // the committed preferences itself. With a grant and a new language together, the grant's
    // relaunch is made.
    if (saved.restart_after_paste_grant) return controller_.relaunch(kResumeAfterPasteGrant);
    if (language_changed(saved.appearance, before)) return controller_.relaunch(kResumeAfterLanguageChange);

    if (saved.appearance.theme != before.theme) controller_.apply_theme(saved.appearance.theme);
    // Compared before `adopt_preferences` replaces the old edge.
    bool edge_changed = saved.preferences.panel_at_bottom != controller_.preferences().panel_at_bottom;
    controller_.adopt_preferences(saved.preferences);
    controller_.rebuild_status_menu();
    if (edge_changed && controller_.panel_open()) {
        // The panel moves to its new edge; the application to paste into stays the same.
        auto target = controller_.previous_application();
        controller_.close_panel();
        if (auto opened = controller_.open_panel(); !opened) return opened;
        controller_.set_previous_application(target);
    }
    if (controller_.panel_open() && controller_.windows().panel != nullptr)
        if (auto reloaded = controller_.windows().panel->reload(ListReload::KeepingPosition); !reloaded)
            return reloaded;
    controller_.show_hint_line();
    return {};
}

}  // namespace quill::app
