#pragma once

#include <filesystem>
#include <optional>

#include "app/language.h"
#include "app/shortcut_keeper.h"
#include "store/preferences.h"
#include "store/sqlite.h"

namespace quill::app {

enum class SettingsTab { General, History, Privacy, Permissions, Appearance };

// What the settings window opens with.
struct SettingsInputs {
    store::Preferences preferences;
    // The folder of the history database, for the import and for reopening the store after it.
    std::filesystem::path history_folder;
    AppearanceSettings appearance;
    store::Connection* store = nullptr;
    // The binding in force and its registration; a save that changes the shortcut goes
    // through it (new binding registered before the old one is let go).
    ShortcutKeeper* shortcut = nullptr;
    SettingsTab tab = SettingsTab::General;
};

// A save that went through: the preferences are already committed.
struct SavedSettings {
    store::Preferences preferences;
    AppearanceSettings appearance;
    bool restart_after_paste_grant = false;
};

struct SettingsOutcome {
    // Nothing when the window was closed without a successful save.
    std::optional<SavedSettings> saved;

    bool cancelled() const { return !saved.has_value(); }
};

class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;
    // Runs the window modally; returns once it has closed.
    virtual SettingsOutcome run(const SettingsInputs& inputs) = 0;
};

}  // namespace quill::app
