#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "platform/clipboard_access.h"
#include "platform/login_item.h"
#include "platform/paste_access.h"
#include "platform/paste_probe.h"

// The Permissions tab: one row each for reading the clipboard, auto-paste and launch at
// login, and a headline over them. A running process learns of a fresh auto-paste grant
// only from a probe process, and then offers to save and restart.
namespace quill::settings {

enum class RowStatus { Fine, Neutral, Attention };

struct PermissionRow {
    RowStatus status = RowStatus::Neutral;
    std::string text;
    bool button_visible = false;
    std::string button_title;
};

struct PermissionsView {
    std::string headline;
    PermissionRow clipboard;
    PermissionRow auto_paste;
    PermissionRow login;
};

// The other tabs' checkboxes as they are now, saved or not.
struct PaneInputs {
    bool copy_only = false;
    bool recording_paused = false;
};

struct PermissionServices {
    platform::ClipboardAccess& clipboard;
    platform::PasteAccess& paste;
    platform::LoginItem& login_item;
    platform::PasteProbes& probes;
    Clock& clock;
};

inline constexpr std::chrono::seconds kProbeDeadline{3};
inline constexpr std::chrono::milliseconds kProbePollInterval{100};

class PermissionsPane {
public:
    explicit PermissionsPane(PermissionServices services) : services_(services) {}

    // Asks the desktop again and starts a probe where auto-paste is missing. Does nothing
    // while the pane is not on screen.
    void refresh(bool on_screen, PaneInputs inputs);
    // The probe timer's tick. Returns whether the timer should keep running.
    bool poll_probe(bool on_screen, PaneInputs inputs);
    // "Check Again": where the desktop asks the user and has no yes from them, asks again;
    // then refreshes.
    void check_again(bool on_screen, PaneInputs inputs);

    // A probe process, or the desktop's dialog, is under way: the timer watches for the answer.
    bool probe_running() const { return probe_ != nullptr || asking_; }
    bool granted_after_probe() const { return granted_after_probe_; }
    const PermissionsView& view() const { return view_; }

    // The auto-paste row's button saves and restarts when a probe saw the grant this process
    // cannot use yet.
    bool auto_paste_button_restarts();
    // Where the login row's button leads, when it is shown.
    std::optional<std::filesystem::path> login_settings() { return services_.login_item.settings_location(); }

private:
    void update_rows(bool may_post, PaneInputs inputs);
    PermissionRow consent_row();

    PermissionServices services_;
    PermissionsView view_;
    std::unique_ptr<platform::PasteProbe> probe_;
    std::chrono::steady_clock::time_point probe_deadline_{};
    bool granted_after_probe_ = false;
    bool asking_ = false;
};

}  // namespace quill::settings
