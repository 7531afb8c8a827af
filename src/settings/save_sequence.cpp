/*
 * Checks the settings draft and stores it together with the shortcut and the login item.
 * read_draft() turns the controls' texts into preferences before anything is touched.
 * save_settings_draft() then takes the steps in an order that lets each failure be undone: write,
 * register the shortcut, change the login item and commit, adopt.
 */
#include "settings/save_sequence.h"

#include "settings/limit_spec.h"

namespace quill::settings {

Result<store::Preferences> read_draft(const SettingsDraft& draft) {
    store::Preferences preferences;
    // Ties a limit's rules to its text and its target member. The text is a reference into the
    // draft, which outlives the loop.
    struct Field {
        Limit limit;
        const std::string& text;
        std::uint64_t store::Preferences::*value;
    };
    const Field fields[] = {
        {Limit::ItemSize, draft.item_limit, &store::Preferences::item_limit_mib},
        {Limit::Clips, draft.clip_limit, &store::Preferences::clip_limit},
        {Limit::HistorySize, draft.history_limit, &store::Preferences::history_limit_mib},
        {Limit::Retention, draft.retention, &store::Preferences::retention_days},
    };
    // Array order decides which message wins: with both the item size and the retention invalid,
    // the user reads about the item size.
    for (const Field& field : fields) {
        auto value = read_limit(limit_spec(field.limit), field.text);
        if (!value) return fail(value.error());
        preferences.*field.value = *value;
    }
    preferences.recording_paused = draft.recording_paused;
    preferences.copy_only = draft.copy_only;
    preferences.panel_at_bottom = draft.panel_at_bottom;
    preferences.recognize_new_images = draft.recognize_new_images;
    preferences.ignored_apps = draft.ignored_apps;
    return preferences;
}

Result<store::Preferences> save_settings_draft(const SettingsDraft& draft, SaveServices services) {
    auto preferences = read_draft(draft);
    if (!preferences) return fail(preferences.error());

    bool new_binding = draft.binding != services.shortcut.binding_in_force();
    std::optional<std::string> binding_text;
    // Left empty when the shortcut is unchanged, and then registration, release and adoption are
    // skipped too.
    if (new_binding) binding_text = shortcut::write_binding(draft.binding);
    auto transaction = store::save_settings(services.history, *preferences, binding_text, services.clock);
    if (!transaction) return fail(transaction.error());

    // Registered before the commit, so a shortcut that is refused never gets stored.
    if (new_binding) {
        if (auto registered = services.shortcut.register_new(draft.binding); !registered)
            return fail(registered.error());
    }
    if (auto committed = apply_and_commit(services.login_item, draft.login_change, std::move(*transaction));
        !committed) {
        // The old shortcut is still in force here, so dropping the new one is enough.
        if (new_binding) services.shortcut.release_new();
        return fail(committed.error());
    }
    // Only after the commit, so the running shortcut and the stored one change together.
    if (new_binding) services.shortcut.adopt_new();
    return *preferences;
}

}  // namespace quill::settings
