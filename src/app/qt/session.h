#pragma once

#include <QApplication>
#include <QSocketNotifier>

#include <functional>
#include <memory>

#include "app/start.h"
#include "core/environment.h"
#include "platform/clipboard_reader.h"
#include "platform/windows.h"
#include "theme/qt/theme.h"
#include "app/qt/dialogs.h"
#include "app/qt/missing_windows.h"
#include "app/qt/timers.h"
#include "app/qt/reopen_server.h"
#include "app/qt/tray.h"
#include "updates/qt/feed_updater.h"

namespace quill::app::qt {

// The application on the Qt desktop: the QApplication (it stays when its last window
// closes), the theme, the tray, dialogs, timers, the shortcut's connection, the socket a
// second launch knocks on, and SIGINT and SIGTERM as a quit.
class DesktopSession final : public app::Session, public app::Desktop {
public:
    DesktopSession(const app::StartRequest& request, const Environment& environment);
    ~DesktopSession() override;
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // app::Session
    app::Desktop& desktop() override { return *this; }
    platform::Dialogs& dialogs() override { return dialogs_; }
    Timers& timers() override { return timers_; }
    app::StatusItem& status_item() override { return *tray_; }
    platform::HotKeyServiceFactory hot_keys() override;
    platform::HotKeyDesktop hot_key_desktop() override;
    app::UpdaterSlot set_up_updater(app::Controller& controller) override;
    app::AttachedWindows attach(app::Controller& controller) override;
    void run(app::Controller& controller) override;

    // app::Desktop
    bool modal_running() const override;
    void quit() override;
    Result<> relaunch(std::string_view option) override;
    void apply_theme(app::ThemeSetting theme) override;
    std::optional<platform::FrontApp> front_app() override;
    std::optional<platform::AppWindow> front_window() override;
    void give_back_focus(const platform::AppWindow& window) override;
    bool open_url(std::string_view url) override;

    theme::qt::Theme& theme() { return *theme_; }

    // The areas' windows (settings, guide, …), built by the process entry once the controller
    // exists: they claim their codes and fill in `windows`. What is returned lives until the
    // event loop ends, while the controller still does.
    using AreaWindows = std::function<std::shared_ptr<void>(app::Controller&, DesktopSession&, app::AttachedWindows&)>;
    AreaWindows open_areas;

private:
    void post(app::ActionCode code);
    QColor tray_ink() const;
    void install_toolkit_translation();
    void watch_stop_signals();

    std::unique_ptr<QApplication> application_;
    std::unique_ptr<theme::qt::Theme> theme_;
    MessageDialogs dialogs_;
    EventLoopTimers timers_;
    std::unique_ptr<TrayStatusItem> tray_;
    std::unique_ptr<platform::WindowTracker> window_tracker_;
    std::unique_ptr<platform::WindowSystem> windows_;
    std::optional<std::filesystem::path> reopen_socket_;
    std::unique_ptr<ReopenServer> reopen_server_;
    int stop_signal_fd_ = -1;
    std::unique_ptr<QSocketNotifier> stop_signals_;
    MissingPanel missing_panel_;
    MissingWindowActions missing_windows_;
    std::unique_ptr<updates::qt::FeedUpdater> updater_;
    app::Controller* controller_ = nullptr;
    std::shared_ptr<void> areas_;
};

// For the process entry: the session of a start, once the display is known to be reachable.
Result<std::unique_ptr<app::Session>> open_qt_session(const app::StartRequest& request, const Environment& environment,
                                                      DesktopSession::AreaWindows areas = {});

}  // namespace quill::app::qt
