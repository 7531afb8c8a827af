/*
 * Translates the status of the desktop's login item into the look of a switch, and carries a
 * switch change through to the item together with a settings commit. login_change names the
 * change, and apply_and_commit applies it through set_login_item before it commits the
 * transaction. The state that set_login_item hands back is what a failed commit restores.
 */
#include "settings/launch_at_login.h"

#include "settings/settings_texts.h"

namespace quill::settings {
namespace {

namespace status = platform::login_status;

// Relies on the known statuses being consecutive numbers from kNotRegistered to kNotFound.
bool known_status(int value) { return value >= status::kNotRegistered && value <= status::kNotFound; }

}  // namespace

// An item awaiting approval counts as on, so asking for on in that state makes no further call.
bool login_status_is_on(int value) { return value == status::kEnabled || value == status::kRequiresApproval; }

LoginSwitchLook login_switch_look(int value) {
    LoginSwitchLook look;
    look.on = login_status_is_on(value);
    // Without an installed copy there is nothing a login could start, so the switch cannot
    // be turned on either.
    look.enabled = known_status(value) && value != status::kNotFound;
    look.unavailable = !look.enabled;
    look.approval_button = value == status::kRequiresApproval;
    return look;
}

LoginChange login_change(bool shown_on, bool switch_on) {
    if (shown_on == switch_on) return LoginChange::None;
    return switch_on ? LoginChange::SwitchOn : LoginChange::SwitchOff;
}

Result<std::optional<bool>> set_login_item(platform::LoginItem& item, bool on) {
    int before = item.status();
    if (!known_status(before)) return fail(texts::kLoginItemNotFound);
    bool was_on = login_status_is_on(before);
    if (was_on == on) return std::optional<bool>{};

    Result<> called = on ? item.enable() : item.disable();
    // The status is read again because the outcome is judged by what the item reports, not by the
    // call's result alone.
    int after = item.status();
    bool took_effect = on ? login_status_is_on(after) : (after == status::kNotRegistered || after == status::kNotFound);
    if (took_effect) {
        // A change reported as failed that happened anyway is not undone blindly.
        if (!called) return std::optional<bool>{};
        return std::optional<bool>{was_on};
    }
    if (!called) return fail(Error(fill(texts::kCouldNotChangeLoginItem, {called.error().message()})));
    return fail(texts::kLoginItemUnconfirmed);
}

Result<> apply_and_commit(platform::LoginItem& item, LoginChange change, store::Transaction transaction) {
    std::optional<bool> rollback;
    if (change != LoginChange::None) {
        auto set = set_login_item(item, change == LoginChange::SwitchOn);
        // Dropping the transaction rolls the settings back.
        if (!set) return fail(set.error());
        rollback = *set;
    }
    auto committed = transaction.commit();
    if (committed) return {};
    // Empty when no change was asked for, the item was already in the wanted state, or the call
    // reported a failure; the item is then left as it is.
    if (rollback) {
        auto restored = set_login_item(item, *rollback);
        if (!restored) return fail(Error(fill(texts::kCouldNotRestoreLoginItem, {restored.error().message()})));
    }
    return fail(committed.error());
}

}  // namespace quill::settings
