#include "app/qt/session.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTimer>
#include <QUrl>
#include <iostream>

#include "app/claims.h"
#include "app/reopen_channel.h"
#include "core/text.h"
#include "platform/desktop/desktop.h"
#include "theme/color_pairs.h"
#include "app/qt/notified_hot_keys.h"
#include "app/qt/relaunch.h"

namespace quill::app::qt {
namespace {

// QApplication keeps references to these for its whole life.
int g_argc = 1;
char g_program[] = "quillstack";
char* g_argv[] = {g_program, nullptr};

}  // namespace

DesktopSession::DesktopSession(const app::StartRequest& request, const Environment& environment)
    : application_(std::make_unique<QApplication>(g_argc, g_argv)) {
    QApplication::setApplicationName(QStringLiteral("Quillstack"));
    QApplication::setDesktopFileName(QStringLiteral("app.quillstack.Quillstack"));
    // The application lives in the tray; closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    install_toolkit_translation();
    theme_ = std::make_unique<theme::qt::Theme>();
    tray_ = std::make_unique<TrayStatusItem>(
        [this](app::ActionCode code) { post(code); },
        [this] { return tray_ink(); });
    QObject::connect(theme_.get(), &theme::qt::Theme::desktop_changed, tray_.get(), [this] { tray_->redraw_icon(); });
    window_tracker_ = platform::desktop::open_window_tracker();
    windows_ = platform::desktop::open_window_system();
    reopen_socket_ = app::reopen_socket_path(environment, request.data_folder);
    watch_stop_signals();
}

DesktopSession::~DesktopSession() {
    reopen_server_.reset();
    stop_signals_.reset();
    if (stop_signal_fd_ >= 0) ::close(stop_signal_fd_);
    tray_.reset();
    theme_.reset();
}

void DesktopSession::install_toolkit_translation() {
    // Qt's own words (a file chooser's "Look in:", its buttons) follow the interface language.
    if (language() != Language::Ukrainian) return;
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    auto* translator = new QTranslator(application_.get());
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

void DesktopSession::watch_stop_signals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // The start sequence blocked them in every thread; here they arrive as a readable descriptor.
    stop_signal_fd_ = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stop_signal_fd_ < 0) return;
    stop_signals_ = std::make_unique<QSocketNotifier>(stop_signal_fd_, QSocketNotifier::Read);
    QObject::connect(stop_signals_.get(), &QSocketNotifier::activated, application_.get(), [this] {
        signalfd_siginfo info{};
        while (::read(stop_signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {}
        quit();
    });
}

QColor DesktopSession::tray_ink() const {
    // The tray's own text colour where it names one; else the text colour of the desktop's appearance.
    if (auto named = platform::desktop::tray_foreground()) return theme::qt::color(theme::ColorPair{*named, *named}, false);
    return theme::qt::color(theme::role::kPrimaryText, theme_->desktop_dark());
}

void DesktopSession::post(app::ActionCode code) {
    if (controller_ != nullptr) controller_->post_action(code);
}

platform::HotKeyServiceFactory DesktopSession::hot_keys() { return notified(platform::desktop::open_hot_keys); }
platform::HotKeyDesktop DesktopSession::hot_key_desktop() { return platform::desktop::hot_key_desktop(); }

app::UpdaterSlot DesktopSession::set_up_updater(app::Controller&) {
    auto configured =
        updates::qt::set_up_updater(updates::qt::configured_feed(), timers_, [this](app::ActionCode code) { post(code); });
    updater_ = std::move(configured.updater);
    return configured.slot;
}

app::AttachedWindows DesktopSession::attach(app::Controller& controller) {
    app::AttachedWindows windows{&missing_panel_, nullptr, nullptr, nullptr};
    if (open_areas) areas_ = open_areas(controller, *this, windows);
    // Without the windows their menu items say so.
    app::Dispatcher& dispatcher = controller.dispatcher();
    if (!dispatcher.handles(app::action::kSettings)) dispatcher.claim(app::claims::kMissingSettingsClaim, missing_windows_);
    if (!dispatcher.handles(app::action::kShowGuide)) dispatcher.claim(app::claims::kMissingGuideClaim, missing_windows_);
    return windows;
}

void DesktopSession::run(app::Controller& controller) {
    controller_ = &controller;
    if (reopen_socket_) {
        auto server = ReopenServer::listen(*reopen_socket_, [this] { post(app::action::kReopen); });
        // Without it a second launch gets the "already running" message; the application runs on.
        if (server)
            reopen_server_ = std::move(*server);
        else
            std::cerr << "Error: " << server.error().chain() << std::endl;
    }
    QTimer::singleShot(0, application_.get(), [this] { post(app::action::kLaunch); });
    QApplication::exec();
    reopen_server_.reset();
    areas_.reset();
    controller.dispatcher().remove(missing_windows_);
    controller_ = nullptr;
}

bool DesktopSession::modal_running() const { return QApplication::activeModalWidget() != nullptr; }

void DesktopSession::quit() { QCoreApplication::quit(); }

Result<> DesktopSession::relaunch(std::string_view option) {
    if (auto spawned = spawn_detached(own_executable(), option); !spawned) return spawned;
    quit();
    return {};
}

void DesktopSession::apply_theme(app::ThemeSetting setting) { theme_->apply(setting); }

std::optional<platform::FrontApp> DesktopSession::front_app() {
    if (!window_tracker_) return std::nullopt;
    auto app = window_tracker_->front_app();
    if (app && app->pid == ::getpid()) return std::nullopt;
    return app;
}

std::optional<platform::AppWindow> DesktopSession::front_window() {
    if (!windows_) return std::nullopt;
    auto window = windows_->active_window();
    if (window && window->pid == ::getpid()) return std::nullopt;
    return window;
}

void DesktopSession::give_back_focus(const platform::AppWindow& window) {
    // Once another application has the focus, the window manager has chosen; leave it.
    if (!windows_ || QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    if (windows_->is_alive(window)) (void)windows_->activate(window);
}

bool DesktopSession::open_url(std::string_view url) {
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
}

Result<std::unique_ptr<app::Session>> open_qt_session(const app::StartRequest& request, const Environment& environment,
                                                      DesktopSession::AreaWindows areas) {
    auto session = std::make_unique<DesktopSession>(request, environment);
    session->open_areas = std::move(areas);
    return std::unique_ptr<app::Session>(std::move(session));
}

}  // namespace quill::app::qt
