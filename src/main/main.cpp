#include <QApplication>
#include <QLoggingCategory>

#include <stdlib.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/reopen_channel.h"
#include "core/allocator.h"
#include "core/thread.h"
#include "main/area_windows.h"
#include "instance/startup.h"
#include "platform/desktop/desktop.h"
#include "app/qt/dialogs.h"
#include "app/qt/session.h"

namespace {

// What `quillstack --help` prints: the start options, as the manual page gives them.
constexpr std::string_view kUsage =
    "Usage: quillstack [OPTION]\n"
    "Clipboard history for the Linux desktop. Started again while it runs, it opens the running\n"
    "one's history panel.\n"
    "\n"
    "Only the first argument counts; any other starts Quillstack as if none had been given.\n"
    "  --login-item                      start in the tray and show no window (the autostart entry)\n"
    "  --check-paste-access              exit 0 when clips can be pasted by synthetic keys, else 1\n"
    "  --resume-after-language-change    used when Quillstack restarts itself\n"
    "  --resume-after-paste-grant        used when Quillstack restarts itself\n"
    "  --version                         print the version and exit\n"
    "  --help                            print this help and exit\n"
    "\n"
    "The history is read and changed from the command line with quillstack-cli.\n";

constexpr quill::TextPair kCouldNotOpen{"Couldn’t Open Quillstack", "Не вдалося запустити Quillstack"};
constexpr quill::TextPair kOk{"OK", "Гаразд"};

void show_start_failure(const quill::Error& error) {
    // Without a display the line on standard error is all a user can get.
    if (!quill::platform::desktop::display_reachable()) return;
    int argc = 1;
    char name[] = "quillstack";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    quill::platform::Alert alert;
    alert.message = kCouldNotOpen.get();
    alert.informative = error.message();
    alert.buttons = {std::string(kOk.get())};
    alert.style = quill::platform::AlertStyle::Warning;
    quill::app::qt::MessageDialogs().alert(alert);
}

}  // namespace

int main(int argc, char** argv) {
    quill::return_freed_memory();
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!arguments.empty() && arguments.front() == "--version") {
        std::cout << "quillstack " QUILLSTACK_VERSION "\n";
        return 0;
    }
    if (!arguments.empty() && arguments.front() == "--help") {
        std::cout << kUsage;
        return 0;
    }
    namespace desktop = quill::platform::desktop;
    quill::Environment environment = quill::process_environment();
    // Before the lock is taken: without a desktop there is nothing to record or show.
    bool probe = !arguments.empty() && arguments.front() == "--check-paste-access";
    if (!probe && !desktop::display_reachable()) {
        std::cerr << "Error: " << desktop::kNoDesktop.get() << '\n';
        return 1;
    }
    // Chosen here rather than guessed by Qt: X11 through Xwayland where it exists, else
    // Wayland. A platform named in the environment (offscreen in tests) stands.
    if (auto platform = desktop::qt_platform(); platform && !environment("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
        // Qt 6.4's tray icon asks the Wayland plugin for a signal only its X11 plugin has, and
        // says so at every start; our own connections are checked when compiling.
        if (*platform == "wayland")
            QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect.warning=false"));
    }
    // Without a home folder there is no defaults file; the language then follows the locale.
    auto user_defaults = desktop::open_user_defaults(environment);
    auto paste_access = desktop::open_paste_access(user_defaults ? user_defaults->get() : nullptr);
    quill::app::StartServices app_desktop;
    if (user_defaults) app_desktop.user_defaults = user_defaults->get();
    app_desktop.paste_access = paste_access.get();
    if (desktop::has_display(environment)) app_desktop.open_capture = desktop::open_capture_services;
    if (quill::platform::desktop::display_reachable())
        app_desktop.open_session = [&](const quill::app::StartRequest& request) {
            return quill::app::qt::open_qt_session(
                request, environment,
                [&](quill::app::Controller& controller, quill::app::qt::DesktopSession& session,
                    quill::app::AttachedWindows& windows) {
                    return quill::main::open_area_windows(controller, session, windows, *paste_access,
                                                            app_desktop.user_defaults);
                });
        };

    quill::main::StartupServices services;
    services.environment = environment;
    services.clock = &quill::system_clock();
    services.paste_access = paste_access.get();
    services.on_main_thread = quill::on_main_thread;
    services.start_controller = [&](const quill::app::StartRequest& request) {
        return quill::app::start(request, app_desktop);
    };
    services.ask_running_instance = [&](const std::filesystem::path& folder) {
        auto socket = quill::app::reopen_socket_path(environment, folder);
        return socket && quill::app::ask_to_reopen(*socket);
    };
    services.show_start_failure = show_start_failure;
    services.errors = &std::cerr;
    return quill::main::run(arguments, services);
}
