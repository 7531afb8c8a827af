#include <xcb/xcb.h>
#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/reopen_channel.h"
#include "core/thread.h"
#include "main/startup.h"
#include "platform/desktop/desktop.h"
#include "ui/session.h"

namespace {

constexpr quill::TextPair kCouldNotOpen{"Couldn’t Open Quillstack", "Не вдалося запустити Quillstack"};
constexpr quill::TextPair kOk{"OK", "Гаразд"};

// Qt aborts the process when it cannot reach the display, so it is asked only after a
// connection of our own has got through.
bool display_reachable() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

void show_start_failure(const quill::Error& error) {
    // Without a display the line on standard error is all a user can get.
    if (!display_reachable()) return;
    int argc = 1;
    char name[] = "quillstack";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle("Quillstack");
    box.setText(QString::fromUtf8(kCouldNotOpen.get().data(), static_cast<int>(kCouldNotOpen.get().size())));
    box.setInformativeText(QString::fromStdString(error.message()));
    QPushButton* ok =
        box.addButton(QString::fromUtf8(kOk.get().data(), static_cast<int>(kOk.get().size())), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.exec();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    namespace desktop = quill::platform::desktop;
    quill::Environment environment = quill::process_environment();
    auto paste_access = desktop::open_paste_access();
    // Without a home folder there is no defaults file; the language then follows the locale.
    auto user_defaults = desktop::open_user_defaults(environment);
    quill::app::StartServices app_desktop;
    if (user_defaults) app_desktop.user_defaults = user_defaults->get();
    app_desktop.paste_access = paste_access.get();
    if (desktop::has_display(environment)) app_desktop.open_capture = desktop::open_capture_services;
    if (display_reachable())
        app_desktop.open_session = [&](const quill::app::StartRequest& request) {
            return quill::ui::open_qt_session(request, environment);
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
