#pragma once

#include <optional>

#include "core/error.h"
#include "platform/login_item.h"
#include "store/sqlite.h"

// Launch at login: the desktop's login item is the only record of the setting. A change is
// applied with the commit of the saved settings and undone when that commit fails.
namespace quill::settings {

// How the General tab's switch shows a status.
struct LoginSwitchLook {
    bool on = false;
    bool enabled = false;
    // No installed copy the login could start (or a status the desktop should not report):
    // the switch is disabled and says why.
    bool unavailable = false;
    bool approval_button = false;
};

LoginSwitchLook login_switch_look(int status);
bool login_status_is_on(int status);

enum class LoginChange { None, SwitchOn, SwitchOff };

// The change the user asked for: only a switch that differs from what it last showed.
LoginChange login_change(bool shown_on, bool switch_on);

// Brings the login item to `on`. Returns the state to go back to if what follows fails,
// or nothing when there is nothing to undo.
Result<std::optional<bool>> set_login_item(platform::LoginItem& item, bool on);

// Applies the change, then commits. A failed commit puts the login item back.
Result<> apply_and_commit(platform::LoginItem& item, LoginChange change, store::Transaction transaction);

}  // namespace quill::settings
