#include <QApplication>
#include <QMessageBox>
#include <xcb/xcb.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/thread.h"
#include "main/startup.h"
#include "platform/x11/xtest_paste_access.h"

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
    QPushButton* ok = box.addButton(QString::fromUtf8(kOk.get().data(), static_cast<int>(kOk.get().size())),
                                    QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.exec();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!arguments.empty() && arguments.front() == "--version") {
        std::cout << "quillstack " QUILLSTACK_VERSION "\n";
        return 0;
    }
    quill::platform::x11::XTestPasteAccess paste_access;
    quill::startup::StartupServices services;
    services.environment = quill::startup::process_environment();
    services.clock = &quill::system_clock();
    services.paste_access = &paste_access;
    services.on_main_thread = quill::on_main_thread;
    services.start_controller = quill::app::start;
    services.show_start_failure = show_start_failure;
    services.errors = &std::cerr;
    return quill::startup::run(arguments, services);
}
