#pragma once

#include <string>

#include "core/clock.h"
#include "core/error.h"
#include "platform/login_item.h"
#include "settings/launch_at_login.h"
#include "settings/shortcut_adoption.h"
#include "shortcut/binding.h"
#include "store/preferences.h"
#include "store/sqlite.h"

namespace quill::settings {

// What the settings window's controls hold when the user saves.
struct SettingsDraft {
    std::string clip_limit;
    std::string history_limit;
    std::string item_limit;
    std::string retention;
    bool recording_paused = false;
    bool copy_only = false;
    bool panel_at_bottom = false;
    bool recognize_new_images = false;
    // The identifiers joined with line feeds.
    std::string ignored_apps;
    shortcut::ShortcutBinding binding;
    LoginChange login_change = LoginChange::None;
};

struct SaveServices {
    store::Connection& history;
    platform::LoginItem& login_item;
    ShortcutAdoption& shortcut;
    Clock& clock;
};

// The Preferences record the controls describe, or the first limit control's message (per
// clip, number of clips, history size, retention).
Result<store::Preferences> read_draft(const SettingsDraft& draft);

// Writes everything in one transaction: the preferences and, when it changed, the shortcut,
// then the login item, then the commit. Any failure leaves the stored settings, the
// shortcut in force and the login item as they were.
Result<store::Preferences> save_settings_draft(const SettingsDraft& draft, SaveServices services);

}  // namespace quill::settings
