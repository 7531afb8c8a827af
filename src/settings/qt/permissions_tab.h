#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <memory>

#include "core/timer.h"
#include "settings/permissions.h"
#include "app/qt/design_frame.h"

namespace quill::settings::qt {

// The Permissions tab: a headline, "Check Again", and one row each for the clipboard,
// auto-paste and launch at login. It reads the other tabs' checkboxes as they stand.
class PermissionsTab final : public QObject {
    Q_OBJECT
public:
    PermissionsTab(app::qt::DesignPage& page, settings::PermissionServices services, Timers& timers,
                   const QCheckBox& copy_only, const QCheckBox& paused);
    ~PermissionsTab() override;

    // Asks again, when the tab is on screen.
    void refresh();
    // "Save and Restart": the window saves, then the application restarts.
    std::function<void()> on_save_and_restart;

    QLabel* headline() const { return headline_; }
    QPushButton* check_again() const { return check_again_; }
    struct Row {
        QLabel* icon;
        QLabel* title;
        QLabel* status;
        QPushButton* button;
    };
    const Row& clipboard_row() const { return rows_[0]; }
    const Row& auto_paste_row() const { return rows_[1]; }
    const Row& login_row() const { return rows_[2]; }
    bool probe_running() const { return pane_.probe_running(); }

private:
    bool on_screen() const;
    settings::PaneInputs inputs() const;
    // The "Check Again" button: asks the desktop again where it asks the user.
    void ask_again();
    void poll();
    void show_view();
    void show_row(Row& row, const settings::PermissionRow& model, std::string_view title);
    void button_pressed(int row);

    app::qt::DesignPage& page_;
    settings::PermissionsPane pane_;
    Timers& timers_;
    const QCheckBox& copy_only_;
    const QCheckBox& paused_;
    QLabel* headline_;
    QPushButton* check_again_;
    Row rows_[3];
    std::unique_ptr<Timer> probe_timer_;
};

}  // namespace quill::settings::qt
