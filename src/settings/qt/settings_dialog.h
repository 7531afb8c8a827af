#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>

#include "app/import_workflow.h"
#include "app/settings_window.h"
#include "core/clock.h"
#include "core/timer.h"
#include "platform/applications.h"
#include "platform/clipboard_access.h"
#include "platform/dialogs.h"
#include "platform/login_item.h"
#include "platform/paste_access.h"
#include "platform/paste_probe.h"
#include "settings/save_sequence.h"
#include "settings/qt/ignored_apps_editor.h"
#include "settings/qt/limit_control.h"
#include "settings/qt/permissions_tab.h"
#include "settings/qt/shortcut_recorder.h"
#include "settings/qt/toggle_switch.h"
#include "app/qt/design_frame.h"

namespace quill::settings::qt {

// What the settings window works with besides its inputs.
struct SettingsServices {
    platform::Dialogs& dialogs;
    Timers& timers;
    Clock& clock;
    platform::LoginItem& login_item;
    platform::Applications& applications;
    platform::ClipboardAccess& clipboard;
    platform::PasteAccess& paste;
    platform::PasteProbes& probes;
    // Absent until the import is built: its button is then not shown.
    app::ImportWorkflow* import = nullptr;
};

// The codes the window's modal loop ends with.
namespace response {
inline constexpr int kCancel = 0;
inline constexpr int kSave = 1;
inline constexpr int kImport = 10;
inline constexpr int kImportFromFolder = 11;
inline constexpr int kSaveAndRestart = 12;
// kImportFromManager + the place of the choice in the import menu.
inline constexpr int kImportFromManager = 20;
}  // namespace response

// The settings window of 496 × 366 with its five tabs. It only holds the edits; the
// window's runner saves them.
class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(const app::SettingsInputs& inputs, SettingsServices services, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // The controls as the save reads them; the login switch as a change against what it showed.
    settings::SettingsDraft draft() const;
    app::AppearanceSettings appearance() const;

    // The login switch and its button from the desktop's status.
    void show_login_status();
    bool login_switch_on() const { return login_switch_->isChecked(); }
    void set_login_switch(bool on) { login_switch_->setChecked(on); }

    void show_statistics();
    // After an import: the limits follow the stored ones the user has not overruled.
    void follow_stored_limits(const store::Preferences& stored);

    QTabWidget* tabs() const { return tabs_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* save_button() const { return save_; }
    ToggleSwitch* login_switch() const { return login_switch_; }
    QPushButton* approval_button() const { return approval_; }
    ShortcutRecorder* recorder() const { return recorder_; }
    QLabel* shortcut_unavailable() const { return unavailable_; }
    // Where only the compositor binds keys: the text that says how, in the recorder's place.
    QLabel* compositor_binding() const { return compositor_binding_; }
    QCheckBox* copy_only() const { return copy_only_; }
    QCheckBox* panel_at_bottom() const { return panel_at_bottom_; }
    QLabel* statistics() const { return statistics_; }
    LimitControl& limit(settings::Limit limit) const { return *limits_[static_cast<std::size_t>(limit)]; }
    QCheckBox* recognize_images() const { return recognize_; }
    QCheckBox* pause_recording() const { return pause_; }
    QToolButton* import_button() const { return import_; }
    QTableWidget* ignored_table() const { return ignored_table_; }
    QPushButton* add_apps() const { return add_apps_; }
    QPushButton* remove_app() const { return remove_app_; }
    IgnoredAppsEditor& ignored_apps() const { return *ignored_apps_; }
    PermissionsTab& permissions() const { return *permissions_; }
    QComboBox* language_popup() const { return language_; }
    QComboBox* theme_popup() const { return theme_; }

    // A save or an import asked for: handled while the window stays open (its alerts show over
    // it), which ends the window's loop itself once a save went through. Without it the loop
    // ends with the request's code.
    std::function<void(int code)> on_request;

protected:
    bool event(QEvent* event) override;

private:
    void request(int code);
    app::qt::DesignPage* add_tab(TextPair title);
    void show_desktop_binding(app::qt::DesignPage& page, const app::ShortcutKeeper& keeper);
    // What the desktop says of the shortcut in force: bound (as what), being asked, refused.
    void show_shortcut_standing(const app::ShortcutKeeper& keeper);
    void build_general(const app::SettingsInputs& inputs);
    void build_history(const app::SettingsInputs& inputs);
    void build_privacy(const app::SettingsInputs& inputs);
    void build_appearance(const app::SettingsInputs& inputs);

    SettingsServices services_;
    store::Connection* store_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    ToggleSwitch* login_switch_ = nullptr;
    QPushButton* approval_ = nullptr;
    bool login_shown_on_ = false;
    ShortcutRecorder* recorder_ = nullptr;
    app::ShortcutKeeper* keeper_ = nullptr;
    QLabel* unavailable_ = nullptr;
    QLabel* compositor_binding_ = nullptr;
    QCheckBox* copy_only_ = nullptr;
    QCheckBox* panel_at_bottom_ = nullptr;
    QLabel* statistics_ = nullptr;
    std::array<LimitControl*, 4> limits_{};
    store::Preferences stored_limits_;
    QCheckBox* recognize_ = nullptr;
    QCheckBox* pause_ = nullptr;
    QToolButton* import_ = nullptr;
    QTableWidget* ignored_table_ = nullptr;
    QPushButton* add_apps_ = nullptr;
    QPushButton* remove_app_ = nullptr;
    IgnoredAppsEditor* ignored_apps_ = nullptr;
    PermissionsTab* permissions_ = nullptr;
    QComboBox* language_ = nullptr;
    QComboBox* theme_ = nullptr;
};

}  // namespace quill::settings::qt
