/*
 * Builds the texts, states and buttons of three permission rows and their headline from what the
 * desktop services report. refresh may start a probe process and then fills the view through
 * update_rows; poll_probe is called repeatedly afterwards and fills it again once an answer is in.
 * Two waits share that polling: the desktop's own consent dialog, tracked by asking_, and the
 * probe, tracked by probe_ and its deadline. update_rows recomputes asking_ on each run, so the
 * view and the polling agree.
 */
#include "settings/permissions.h"

#include "settings/settings_texts.h"

namespace quill::settings {
namespace {

namespace status = platform::login_status;

// Starts with the button hidden and untitled; update_rows sets the titles and shows a button where
// one applies.
PermissionRow row(RowStatus row_status, TextPair text) { return {row_status, std::string(text.get()), false, {}}; }

bool needs_attention(const PermissionRow& row) { return row.status == RowStatus::Attention; }

}  // namespace

PermissionRow PermissionsPane::consent_row() {
    using platform::PasteConsent;
    bool persists = services_.paste.consent_persists();
    switch (services_.paste.consent()) {
        case PasteConsent::Granted: return row(RowStatus::Fine, persists ? texts::kAllowed : texts::kConsentGrantedThisSession);
        case PasteConsent::NotAsked:
            return row(RowStatus::Neutral, persists ? texts::kConsentAskedOnce : texts::kConsentAskedEachSession);
        // Besides giving the text, this marks the dialog as open, which keeps poll_probe going.
        case PasteConsent::Asking: asking_ = true; return row(RowStatus::Neutral, texts::kConsentAsking);
        case PasteConsent::Refused: return row(RowStatus::Attention, texts::kConsentRefused);
        case PasteConsent::NoAnswer: return row(RowStatus::Attention, texts::kConsentNoAnswer);
        case PasteConsent::Unavailable: break;
    }
    return row(RowStatus::Attention, texts::kNoWayToType);
}

void PermissionsPane::refresh(bool on_screen, PaneInputs inputs) {
    if (!on_screen) return;
    bool may_post = services_.paste.may_post_events();
    // Where the desktop asks, this process hears the answer itself: no probe process.
    bool asks = services_.paste.asks_consent();
    // One probe at a time, and none where its answer would not matter: when posting already works,
    // when copy-only needs no permission, or when the desktop asks the user itself.
    if (!may_post && !probe_ && !inputs.copy_only && !asks) {
        // A probe that cannot start leaves the row saying what is missing.
        if (auto started = services_.probes.start()) {
            probe_ = std::move(*started);
            probe_deadline_ = services_.clock.monotonic() + kProbeDeadline;
        }
    }
    update_rows(may_post, inputs);
}

void PermissionsPane::check_again(bool on_screen, PaneInputs inputs) {
    // The question goes out before the refresh, so the rows are built from the consent state that
    // follows it.
    if (on_screen && !inputs.copy_only && services_.paste.asks_consent() && services_.paste.may_ask_again())
        services_.paste.ask_again();
    refresh(on_screen, inputs);
}

bool PermissionsPane::poll_probe(bool on_screen, PaneInputs inputs) {
    // An open dialog is dealt with before the probe, so a probe's state and deadline are not
    // looked at during such a tick.
    if (asking_) {
        if (on_screen) update_rows(services_.paste.may_post_events(), inputs);
        // update_rows has just cleared asking_ and set it again if the dialog is still open, so
        // this tests the fresh state. Off screen the wait is given up.
        if (asking_ && on_screen) return true;
        asking_ = false;
        // A probe that is also present still needs ticks of its own.
        return probe_ != nullptr;
    }
    if (on_screen && probe_) {
        auto state = probe_->poll();
        // Keeps waiting only while the probe runs and its deadline is ahead. One still running
        // after the deadline counts as not granted.
        if (state == platform::PasteProbe::State::Running && services_.clock.monotonic() < probe_deadline_) return true;
        granted_after_probe_ = state == platform::PasteProbe::State::Granted;
    }
    // A probe left running is killed and reaped as it goes.
    probe_.reset();
    if (on_screen) update_rows(services_.paste.may_post_events(), inputs);
    return false;
}

bool PermissionsPane::auto_paste_button_restarts() {
    // Once this process may post events itself, an earlier grant seen by a probe no longer calls
    // for a restart.
    return granted_after_probe_ && !services_.paste.may_post_events();
}

void PermissionsPane::update_rows(bool may_post, PaneInputs inputs) {
    if (inputs.recording_paused)
        view_.clipboard = row(RowStatus::Neutral, texts::kRecordingPaused);
    else if (services_.clipboard.can_read_clipboard())
        view_.clipboard = row(RowStatus::Fine, texts::kClipboardAvailable);
    else
        view_.clipboard = row(RowStatus::Attention, texts::kNoDisplay);

    // Cleared first because consent_row is the one place that sets it, and it does not run in
    // copy-only mode.
    asking_ = false;
    if (inputs.copy_only)
        view_.auto_paste = row(RowStatus::Neutral, texts::kNotNeededCopyOnly);
    else if (services_.paste.asks_consent())
        view_.auto_paste = consent_row();
    else if (may_post)
        view_.auto_paste = row(RowStatus::Fine, texts::kAllowed);
    else if (granted_after_probe_)
        view_.auto_paste = row(RowStatus::Attention, texts::kGrantedRestart);
    else
        // The desktop has no setting that grants it: the X server has the extension or not.
        view_.auto_paste = row(RowStatus::Attention, texts::kNoXTest);
    // The attention test keeps the restart button away from copy-only mode and from a row that is
    // already fine, even if a probe saw a grant earlier.
    bool restart = view_.auto_paste.status == RowStatus::Attention && granted_after_probe_;
    view_.auto_paste.button_visible = restart;
    view_.auto_paste.button_title = std::string(restart ? texts::kSaveAndRestart.get() : texts::kManage.get());

    int login = services_.login_item.status();
    if (login == status::kEnabled) {
        view_.login = row(RowStatus::Fine, texts::kAllowed);
    } else if (login == status::kRequiresApproval) {
        view_.login = row(RowStatus::Attention, texts::kAwaitingApproval);
        // The button appears only when there is a settings location for it to lead to.
        view_.login.button_visible = services_.login_item.settings_location().has_value();
    } else if (login == status::kNotRegistered || login == status::kNotFound) {
        view_.login = row(RowStatus::Neutral, texts::kLaunchAtLoginOff);
    } else {
        view_.login = row(RowStatus::Attention, texts::kUnknownStatus);
    }
    view_.login.button_title = std::string(texts::kManage.get());
    view_.clipboard.button_title = std::string(texts::kManage.get());

    bool attention =
        needs_attention(view_.clipboard) || needs_attention(view_.auto_paste) || needs_attention(view_.login);
    view_.headline = std::string(attention ? texts::kPermissionsNeedAttention.get() : texts::kAllPermissions.get());
}

}  // namespace quill::settings
